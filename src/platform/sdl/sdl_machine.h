// The machine in a real window: SDL2 video with crisp 4:3 scaling, audio, keyboard and mouse,
// and the real clock. The only code of the project that includes SDL.
//
// The picture is scaled in software (sharp: whole-factor blow-up, then a linear step down to the
// letterboxed 4:3 rectangle) straight into the window's pixels, redrawing only what changed, and
// handed over as one update per picture. That keeps a running game at a few per cent of a core
// even without a graphics card. Frames are paced on the machine clock, not on vertical sync.
#pragma once

#include <memory>

#include "platform/machine.h"
#include "platform/sdl/sdl_audio.h"

namespace kal {

class SdlMachine : public Machine {
 public:
  // Opens the window (and the audio device when there is one); throws std::runtime_error when
  // no window can be opened.
  explicit SdlMachine(const MachineOptions& options);
  ~SdlMachine() override;

  bool AudioOpen() const;
  AudioStats AudioStatistics() const;  // speaker changes to the sound device, for measurements

 protected:
  uint64_t ClockUs() const override;
  void Advance(uint64_t us) override;
  void WaitUntil(uint64_t us) override;
  void PollHost() override;
  void Present(bool frameEnd) override;
  void Idle() override;
  void OnSpeakerChange(const SpeakerChange& change) override;
  void OnStop() override;
  void ToggleFullscreen() override;

 private:
  struct Host;
  std::unique_ptr<Host> host_;

  void PresentNow();
  void Repaint();
  bool EnsureFramebuffer();
  bool PictureChanged() const;
  void Capture(bool on);
  void ReleaseAll();
  void PresentDue(uint64_t now);
  bool WaitForEvent(uint64_t deadline);
};

}  // namespace kal
