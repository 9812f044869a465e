// The machine in a real window: SDL2 video with crisp 4:3 scaling, audio, keyboard and mouse,
// and the real clock. The only code of the project that includes SDL.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace kal {

class SdlMachine : public Machine {
 public:
  // Opens the window (and the audio device when there is one); throws std::runtime_error when
  // no window can be opened.
  explicit SdlMachine(const MachineOptions& options);
  ~SdlMachine() override;

 protected:
  uint64_t ClockUs() const override;
  void Advance(uint64_t us) override;
  void WaitUntil(uint64_t us) override;
  void PollHost() override;
  void Present(bool frameEnd) override;
  void Idle() override;
  void OnSpeakerChange(const SpeakerChange& change) override;
  void OnStop() override;

 private:
  struct Host;
  std::unique_ptr<Host> host_;
};

}  // namespace kal
