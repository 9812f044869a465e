#include "host/player_settings.h"

#include "host/game_speed.h"
#include "host/phosphor.h"
#include "machine/machine_host.h"

namespace kal {

namespace {

// Each setting beside the option it is for the run, once for both directions.
template <typename S, typename O, typename W, typename Copy>
void Pair(S& s, O& o, W& w, Copy copy) {
  copy(s.volume, o.volume);
  copy(s.hercules, o.hercules);
  copy(s.keys, o.keys);
  copy(s.autoFire, o.autoFire);
  copy(s.fullscreen, w.fullscreen);
  copy(s.window, w.window);
  copy(s.scale, w.scaleMode);
  copy(s.colour, w.colour);
  copy(s.pauseOnFocusLoss, w.pauseOnFocusLoss);
  copy(s.earlyFrames, w.earlyFrames);
  copy(s.escGuard, w.escGuard);
  copy(s.speed, w.speed);
}

}  // namespace

void ApplySettings(const Settings& run, MachineOptions& options, WindowOptions& window) {
  Pair(run, options, window, [](const auto& setting, auto& option) { option = setting; });
  options.fps = FrameRateAt(run.speed);
}

Settings SettingsOf(const MachineOptions& options, const WindowOptions& window) {
  Settings s;
  Pair(s, options, window, [](auto& setting, const auto& option) { setting = option; });
  return s;
}

PlayerSettings::PlayerSettings(MachineHost& machine, SettingsHost& host, PlayerChanges* keep,
                               const Settings& start)
    : machine_(machine), host_(host), keep_(keep), now_(start) {}

Phosphor PlayerSettings::Colour() const {
  return ChosenPhosphor(now_.colour, machine_.Options().hercules);
}

Settings PlayerSettings::ForMenu() const {
  Settings s = now_;
  s.colour = Colour();
  return s;
}

void PlayerSettings::Change(Settings to) {
  if (!now_.colour && to.colour == Colour()) to.colour.reset();
  const Settings was = now_;
  now_ = to;  // first: a backend's hook that tells of its own change sees the new value
  if (to.volume != was.volume) {
    machine_.SetVolume(to.volume);
    now_.volume = machine_.Volume();
    host_.SetSoundVolume(now_.volume);
  }
  if (to.autoFire != was.autoFire) machine_.SetAutoFire(to.autoFire);
  if (!(to.keys == was.keys)) machine_.SetKeyMap(to.keys);
  // Refused by the machine while a recording is made or played: the speed is kept for the next
  // start, and the run goes on at the rate it started with.
  if (to.speed != was.speed) machine_.SetFrameRate(FrameRateAt(to.speed));
  if (to.scale != was.scale || to.colour != was.colour || to.escGuard != was.escGuard) host_.ShowSettings();
  if (to.fullscreen != was.fullscreen) {
    now_.fullscreen = was.fullscreen;  // the backend's switch tells how it went (Changed)
    host_.SwitchFullscreen();
  }
  if (keep_ != nullptr) keep_->Change(was, now_);
}

void PlayerSettings::Changed(const Settings& to) {
  const Settings was = now_;
  now_ = to;
  if (keep_ != nullptr) keep_->Change(was, now_);
}

void PlayerSettings::Tick(uint64_t nowUs) {
  if (keep_ != nullptr) keep_->Tick(nowUs);
}

void PlayerSettings::Flush() {
  if (keep_ != nullptr) keep_->Flush();
}

}  // namespace kal
