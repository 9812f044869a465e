#include "machine/settings_keeper.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace kal {

SettingsKeeper::SettingsKeeper(std::filesystem::path file, const Settings& onDisk, std::ostream* err)
    : file_(std::move(file)), kept_(onDisk), err_(err) {}

SettingsKeeper::~SettingsKeeper() {
  Flush();
}

void SettingsKeeper::SetVolume(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (kept_.volume == percent) return;
  kept_.volume = percent;
  waiting_ = true;
}

void SettingsKeeper::SetFullscreen(bool on) {
  if (kept_.fullscreen == on) return;
  kept_.fullscreen = on;
  waiting_ = true;
}

void SettingsKeeper::SetWindow(const WindowPlace& place) {
  if (kept_.window == place) return;
  kept_.window = place;
  waiting_ = true;
}

void SettingsKeeper::Tick(uint64_t nowUs) {
  if (!waiting_) return;
  if (lastWriteUs_ && nowUs < *lastWriteUs_ + kWriteEveryUs && nowUs >= *lastWriteUs_) return;
  lastWriteUs_ = nowUs;
  Write();
}

void SettingsKeeper::Flush() {
  if (waiting_) Write();
}

// A failed write is reported once a run and tried again at the next change: a full disk must
// not fill the terminal once a second.
void SettingsKeeper::Write() {
  waiting_ = false;
  if (file_.empty()) return;
  const auto failure = WriteSettings(file_, kept_);
  if (!failure) {
    ++writes_;
    return;
  }
  if (reported_) return;
  reported_ = true;
  (err_ != nullptr ? *err_ : std::cerr) << "kaldreon: the settings could not be saved: " << *failure << "\n";
}

}  // namespace kal
