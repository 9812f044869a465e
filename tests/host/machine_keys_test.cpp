// The machine's own keys on the host's side: the volume chords and their steps, what the player
// changes reaching the settings keeper, and the notes in the title and their time. Driven on the
// headless machine with the real keeper; the stand-in below is the backend's title bar and sound
// device.
#include "host/machine_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/settings.h"
#include "desktop/settings_keeper.h"
#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

struct TitleBar final : MachineKeysHost {
  std::vector<std::string> notes;
  int deviceVolume = -1;
  int fullscreenSwitches = 0;
  void SwitchFullscreen() override { ++fullscreenSwitches; }
  void SetSoundVolume(int percent) override { deviceVolume = percent; }
  void ShowSettings() override {}
  void ShowNote(std::string_view text) override { notes.emplace_back(text); }
};

TEST(MachineKeys, TheVolumeChordsStepTheVolumeEverywhereAndAreNeverTheGames) {
  const struct {
    KeyChord chord;
    int before;
    bool taken;
    int after;
    const char* note;
  } cases[] = {
      {{'-', true, false}, 100, true, 90, "Kaldreon - volume 90%"},
      {{'-', true, false}, 5, true, 0, "Kaldreon - muted"},
      {{'+', true, false}, 95, true, 100, "Kaldreon - volume 100%"},
      {{'=', true, false}, 40, true, 50, "Kaldreon - volume 50%"},
      {{'0', true, false}, 70, true, 0, "Kaldreon - muted"},
      {{'0', false, false}, 70, false, 70, nullptr},  // the game's key
      {{'0', true, true}, 70, false, 70, nullptr},    // AltGr
      {{'1', true, false}, 70, false, 70, nullptr},
      {{'\0', true, false}, 70, false, 70, nullptr},
      {{'b', true, false}, 70, false, 70, nullptr},  // no online board: Ctrl+B is the game's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("label '") + c.chord.label + "' from " + std::to_string(c.before));
    test::TempDir dir;
    SettingsKeeper keeper(dir.path() / "kaldreon.conf", Settings{});
    HeadlessMachine m(MachineOptions{.keepSpeakerLog = false, .volume = c.before});
    TitleBar bar;
    PlayerSettings settings(m, bar, &keeper, SettingsOf(m.Options(), {}));
    MachineKeys keys(m, bar, settings);
    EXPECT_EQ(keys.KeyDown(c.chord, 1000), c.taken);
    EXPECT_EQ(m.Volume(), c.after);
    if (c.taken) {
      EXPECT_EQ(bar.deviceVolume, c.after);
      EXPECT_EQ(keeper.Kept().volume, c.after);
      ASSERT_EQ(bar.notes.size(), 1u);
      EXPECT_EQ(bar.notes[0], c.note);
    } else {
      EXPECT_EQ(bar.deviceVolume, -1);
      EXPECT_TRUE(bar.notes.empty());
      EXPECT_FALSE(keeper.Waiting());
    }
  }
}

TEST(MachineKeys, ANoteStaysItsTimeAndTheChangesReachTheFile) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon.conf";
  SettingsKeeper keeper(file, Settings{});
  HeadlessMachine m;
  TitleBar bar;
  PlayerSettings settings(m, bar, &keeper, SettingsOf(m.Options(), {}));
  MachineKeys keys(m, bar, settings);
  keys.KeyDown({'-', true, false}, 1000);
  keys.Tick(1000);  // the first change goes at once
  keys.Tick(1000 + MachineKeys::kVolumeNoteUs - 1);
  EXPECT_EQ(bar.notes.size(), 1u) << "the note stays its two seconds";
  keys.Tick(1000 + MachineKeys::kVolumeNoteUs);
  ASSERT_EQ(bar.notes.size(), 2u);
  EXPECT_EQ(bar.notes[1], "") << "then the plain title";
  keeper.Settle();
  EXPECT_EQ(ReadSettings(file).settings.volume, 90);

  keys.ScreenshotTaken("/pictures/kaldreon-001.png", true, 5000000);
  EXPECT_EQ(bar.notes.back(), "Kaldreon: screenshot saved to /pictures/kaldreon-001.png");
  keys.ForgetNote();  // the host wrote its own title over it
  keys.Tick(5000000 + MachineKeys::kScreenshotNoteUs);
  EXPECT_EQ(bar.notes.back(), "Kaldreon: screenshot saved to /pictures/kaldreon-001.png");

  keys.Do(MachineKey::Fullscreen, 6000000);
  EXPECT_EQ(bar.fullscreenSwitches, 1);
  keys.FullscreenSwitched(true);
  keys.Flush();
  keeper.Settle();
  EXPECT_TRUE(ReadSettings(file).settings.fullscreen);
}

}  // namespace
}  // namespace kal
