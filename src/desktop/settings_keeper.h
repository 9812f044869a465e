// What the player changes in the window (fullscreen, the window's size and place, the volume, and
// everything the machine menu offers),
// kept in the settings file. It starts from what the file holds and changes only the keys the
// player changed, the rest of the file as it stands on the disk (EditSettings): options given on
// the command line for one run never reach the file, and a damaged file is left as it is until
// the player changes something (then the defaults stand for what could not be read). A missing
// file is made on the first change.
//
// Writes go through WriteSettings (whole or not at all) and come at most once a second however
// fast the changes come (a window dragged by its corner): the first change is written at once,
// the rest of a burst a second after the last write, and what is still waiting when the run ends
// goes at the machine's stop (Flush) and is on the disk before the keeper is gone. The writing
// itself is done by a thread of the keeper's own, started at the first write: flushing a file to
// a busy disk can take long enough to cost the game frames.
// Only the windowed machine has one; a headless run never writes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <thread>

#include "desktop/settings.h"
#include "host/window_options.h"

namespace kal {

class SettingsKeeper final : public PlayerChanges {
 public:
  static constexpr uint64_t kWriteEveryUs = 1000000;

  // onDisk: what ReadSettings gave for file. err: where a failed write is reported (once a run),
  // standard error when null.
  SettingsKeeper(std::filesystem::path file, const Settings& onDisk, std::ostream* err = nullptr);
  ~SettingsKeeper();  // flushes and waits for the file
  SettingsKeeper(const SettingsKeeper&) = delete;
  SettingsKeeper& operator=(const SettingsKeeper&) = delete;

  // The rows in which was and now differ are the player's changes; a value the file already holds
  // changes nothing.
  void Change(const Settings& was, const Settings& now) override;

  // Called often, with a steady clock: hands what changed to the writer once it may.
  void Tick(uint64_t nowUs) override;
  // Hands over what is still waiting, at once and without waiting for the disk (the machine's
  // stop may not wait); the destructor waits.
  void Flush() override;
  // Waits until the writer has written all it was handed (the destructor, tests that read the
  // file).
  void Settle();

  const Settings& Kept() const { return kept_; }
  bool Waiting() const { return waiting_; }  // changes not yet handed to the writer
  int Writes() const;                        // files written so far

 private:
  void Hand();
  void Write();  // the writer's thread

  std::filesystem::path file_;
  Settings kept_;
  Settings handedOver_;  // what the last hand-over held: the rows that differ from it changed
  std::ostream* err_;
  bool waiting_ = false;
  std::optional<uint64_t> lastHandUs_;

  // Shared with the writer, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Settings> handed_;  // the next to write
  SettingRowSet handedRows_;        // the rows it changes (and those of a write that failed)
  bool writing_ = false;
  bool stop_ = false;
  int writes_ = 0;
  bool reported_ = false;  // the writer's alone
  std::thread writer_;
};

}  // namespace kal
