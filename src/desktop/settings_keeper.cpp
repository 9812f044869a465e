#include "desktop/settings_keeper.h"

#include <iostream>
#include <string>
#include <utility>

#include "host/settings/settings_table.h"
#include "machine/exit_status.h"

namespace kal {

SettingsKeeper::SettingsKeeper(std::filesystem::path file, const Settings& onDisk, std::ostream* err)
    : file_(std::move(file)), kept_(onDisk), handedOver_(onDisk), err_(err) {}

SettingsKeeper::~SettingsKeeper() {
  Flush();
  Settle();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void SettingsKeeper::Change(const Settings& was, const Settings& now) {
  if (TakeChangedRows(was, now, kept_)) waiting_ = true;
}

void SettingsKeeper::Tick(uint64_t nowUs) {
  if (!waiting_) return;
  if (lastHandUs_ && nowUs < *lastHandUs_ + kWriteEveryUs && nowUs >= *lastHandUs_) return;
  lastHandUs_ = nowUs;
  Hand();
}

void SettingsKeeper::Flush() {
  if (waiting_) Hand();
}

void SettingsKeeper::Settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !handed_ && !writing_; });
}

int SettingsKeeper::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// A newer state handed over before the writer took the last replaces it: only the latest counts.
void SettingsKeeper::Hand() {
  waiting_ = false;
  if (file_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    handed_ = kept_;
    handedRows_ |= DifferingRows(handedOver_, kept_);
  }
  handedOver_ = kept_;
  if (!writer_.joinable()) writer_ = std::thread([this] { Write(); });
  changed_.notify_all();
}

// A failed write is reported once a run and tried again at the next change: a full disk must
// not fill the terminal once a second.
void SettingsKeeper::Write() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || handed_; });
    if (!handed_) return;  // stopped, nothing left
    const Settings s = *handed_;
    const SettingRowSet rows = handedRows_;
    handed_.reset();
    handedRows_.reset();
    writing_ = true;
    lock.unlock();
    const auto failure = WriteSettings(file_, s, rows);
    if (failure && !reported_) {
      reported_ = true;
      const std::string line =
          std::string(kProgramName) + ": the settings could not be saved: " + *failure + "\n";
      (err_ != nullptr ? *err_ : std::cerr) << line;
    }
    lock.lock();
    writing_ = false;
    if (failure) handedRows_ |= rows;  // still to be written
    if (!failure) ++writes_;
    changed_.notify_all();
  }
}

}  // namespace kal
