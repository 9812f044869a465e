// Time: the waits (DelayMs, the frame deadline), when the machine next wakes by itself, and the
// presentation of the shown page: at every frame's end, and at most at the display's rate while
// the game waits or polls. Also the screenshot of the last picture shown.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"
#include "machine/record/four_by_three.h"
#include "machine/record/png_file.h"

namespace kal {

namespace {

// A busy wait keeps its first few polls awake: a frame's own few mouse questions never rest (a
// frame of play asks up to four times, with cheat mode's skip; a rest or a present in the middle
// of a frame would show half of it and cost a wake-up).
constexpr int kIdleAfterPolls = 5;

}  // namespace

uint64_t Machine::Impl::WakeTime(uint64_t target) const {
  uint64_t wake = std::min(target, nextTickUs);
  if (scriptNext < script.size()) wake = std::min(wake, script[scriptNext].timeUs);
  if (scriptLoaded && scriptTimeout) wake = std::min(wake, scriptEndUs);
  wake = std::min(wake, replayNextUs);
  // A change held back by the display rate is shown as soon as the rate allows.
  if (presentedOnce && machine.surface_.ChangeCount() != shownChanges)
    wake = std::min(wake, lastPresentUs + kBusyPresentUs);
  return wake;
}

uint64_t MachineHost::NextWakeUs() const {
  return impl_->WakeTime(UINT64_MAX);
}

void Machine::Impl::WaitTo(uint64_t target, bool present) {
  if (inInterrupt) {  // no waiting inside a handler: the time just passes
    machine.WaitUntil(target);
    return;
  }
  idlePolls = 0;
  for (;;) {
    WaitingService();
    const uint64_t now = machine.ClockUs();
    if (now >= target) return;
    if (present) PresentIfChanged();
    machine.WaitUntil(std::max(WakeTime(target), now + 1));
  }
}

void Machine::Impl::WaitForFrame(uint64_t target, uint64_t earliest) {
  idlePolls = 0;
  if (replaying) {
    // The recording says where the player's input started the frame; the host's input never
    // does (a replayed game hears none of it).
    const uint64_t end = std::min(target, ReplayedEarlyStart(target, earliest));
    for (;;) {
      WaitingService();
      const uint64_t now = machine.ClockUs();
      if (now >= end) return;
      machine.WaitUntil(std::max(WakeTime(end), now + 1));
    }
  }
  for (;;) {
    WaitingService();
    const uint64_t now = machine.ClockUs();
    if (now >= target || (playerInput && now >= earliest)) return;
    machine.WaitUntilOrInput(std::max(WakeTime(playerInput ? earliest : target), now + 1));
  }
}

void Machine::Impl::PollFoundNothing() {
  if (++idlePolls < kIdleAfterPolls) return;
  PresentIfChanged();
  machine.Idle();
}

// A shot can only see this picture if it comes before the next one is shown, and the game shows
// a new picture at every frame and within a frame of any change while it waits or polls: a shot
// more than a second away will see a later picture.
bool Machine::Impl::ShotNear(uint64_t now) const {
  constexpr uint64_t kShotHorizonUs = 1000000;
  for (std::size_t i = scriptNext; i < script.size() && script[i].timeUs <= now + kShotHorizonUs; ++i) {
    const ScriptAction& a = script[i];
    if (a.kind == ScriptAction::Kind::Shot ||
        (a.kind == ScriptAction::Kind::KeyDown && a.key == HostKey::F12))
      return true;
  }
  return false;
}

void Machine::Impl::Snapshot() {
  const Surface& gfx = machine.surface_;
  shownChanges = gfx.ChangeCount();
  shownWidth = gfx.IsOpen() ? gfx.Width() : 0;
  shownHeight = gfx.IsOpen() ? gfx.Height() : 0;
  shownKept = !shotsFromScriptOnly || ShotNear(machine.ClockUs());
  if (!shownKept) return;  // the page stays the picture until the game draws again
  const auto pixels = gfx.ShownPixels();
  shown.assign(pixels.begin(), pixels.end());
}

void Machine::Impl::PresentIfChanged() {
  if (machine.surface_.ChangeCount() == shownChanges) return;
  const uint64_t now = machine.ClockUs();
  if (presentedOnce && now < lastPresentUs + kBusyPresentUs) return;
  presentedOnce = true;
  lastPresentUs = now;
  Snapshot();
  machine.Present(false);
}

void Machine::EndFrame() {
  Impl& s = *impl_;
  if (!s.started) s.Start();
  if (surface_.ChangeCount() != s.shownChanges) s.Snapshot();
  Present(true);
  s.presentedOnce = true;
  s.lastPresentUs = ClockUs();
  ++s.frames;
  if (s.recorder || s.replaying) s.NoteFrame();
  s.AutoFire();
  // Frames fall on a fixed grid of the frame rate; a late frame waits for the next grid point.
  // With early frames, a change of the player's input (since the frame began) starts the next
  // frame as soon as it comes, but never more than half a frame before its grid point. The frames
  // after it come back to the grid a sixteenth of a frame at a time rather than in one long wait,
  // so no interval is much longer than a frame; every frame still starts within half a frame of
  // its grid point, so the rate over any second stays the grid's. A recording keeps where each
  // early frame started, and its replay starts the frame there, whatever the replaying machine's
  // own setting: a replay without early starts keeps the grid, as its recording did.
  const uint64_t now = ClockUs();
  const auto fps = static_cast<uint64_t>(s.options.fps);
  // After a new frame rate the grid starts where the last frame ended, which an early frame may
  // not have reached yet.
  const uint64_t since = now > s.frameEpochUs ? now - s.frameEpochUs : 0;
  uint64_t k = since * fps / 1000000 + 1;
  while (s.frameEpochUs + k * 1000000 / fps <= now) ++k;
  k = std::max(k, s.frameSlot + 1);  // an early frame has taken its grid point already
  s.frameSlot = k;
  const uint64_t due = s.frameEpochUs + k * 1000000 / fps;
  s.lastFrameEndUs = due;
  if ((s.earlyFrames || s.replaying) && !s.inInterrupt) {
    const uint64_t payback = 1000000 / fps / 16;
    const uint64_t lead = std::min(due, s.frameLeadUs - std::min(s.frameLeadUs, payback));
    s.WaitForFrame(due - lead, due - std::min(due, 500000 / fps));
    const uint64_t start = ClockUs();
    if (start < due - lead) s.NoteEarlyStart(start);
    s.frameLeadUs = start < due ? due - start : 0;
  } else {
    s.WaitTo(due, false);
  }
  s.playerInput = false;
  s.frameStartUs = ClockUs();
}

bool MachineHost::FrameRateFixed() const {
  return impl_->recorder || impl_->replaying;
}

bool MachineHost::SetFrameRate(int fps) {
  Impl& s = *impl_;
  if (fps < 1 || fps > kMaxFrameRate) return false;
  if (fps == s.options.fps) return true;
  // A recording or a replay runs at the rate its recording names from its first frame to its last.
  if (FrameRateFixed()) return false;
  s.options.fps = fps;
  // The new grid starts where the last frame ended, so the frame now running ends one new period on.
  s.frameEpochUs = s.lastFrameEndUs;
  s.frameSlot = 0;
  s.frameLeadUs = 0;
  return true;
}

void MachineHost::SetEarlyFrames(bool on) {
  impl_->earlyFrames = on;
}

void Machine::DelayMs(uint16_t ms) {
  Impl& s = *impl_;
  if (!s.started) s.Start();
  s.WaitTo(ClockUs() + uint64_t{ms} * 1000, true);
}

uint64_t MachineHost::NowUs() const {
  return ClockUs();
}

uint64_t MachineHost::TickCount() const {
  return impl_->ticks;
}

uint64_t MachineHost::FrameCount() const {
  return impl_->frames;
}

bool Machine::Impl::WriteScreenshot(const std::filesystem::path& file, CaptureMode mode) const {
  if (shownWidth > 0 && shownKept) return WritePagePng(file, shown, shownWidth, shownHeight, mode);
  const Surface& gfx = machine.surface_;
  if (!gfx.IsOpen()) return false;
  return WritePagePng(file, gfx.ShownPixels(), gfx.Width(), gfx.Height(), mode);
}

void Machine::Impl::SaveScreenshot() {
  const Surface& gfx = machine.surface_;
  const bool kept = shownWidth > 0 && shownKept;
  const std::span<const uint8_t> page = kept ? std::span<const uint8_t>(shown) : gfx.ShownPixels();
  const int w = kept ? shownWidth : gfx.Width(), h = kept ? shownHeight : gfx.Height();
  if (!kept && !gfx.IsOpen()) return;  // nothing was ever shown
  const std::filesystem::path& dir = options.picturesDir;
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  for (int n = 1; n < 1000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "kaldreon-%03d.png", n);
    const std::filesystem::path file = dir.empty() ? std::filesystem::path(name) : dir / name;
    // Any name taken is passed over, a link too (one leading nowhere included): a screenshot is a
    // new file, written checked, and says "could not be saved" when it was not.
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) continue;
    const bool saved = WriteGreyPng(file, FourByThree(page, w, h, ScreenshotHeight(w, h)), CaptureMode::New);
    if (!saved) Err() << kProgramName << ": could not write " << file.string() << "\n";
    machine.OnScreenshot(file.string(), saved);
    return;
  }
}

bool MachineHost::WriteScreenshot(const std::filesystem::path& file) const {
  return impl_->WriteScreenshot(file, CaptureMode::Replace);
}

void MachineHost::SaveScreenshot() {
  impl_->SaveScreenshot();
}

void MachineHost::SetShotsFromScriptOnly(bool on) {
  impl_->shotsFromScriptOnly = on;
}

}  // namespace kal
