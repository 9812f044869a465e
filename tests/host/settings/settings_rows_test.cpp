// Every row of the settings table through the consumers that walk it besides the file and the
// command line: the browser tab's address options and kept lines, and the machine menu, whose
// change reaches the machine, the backend and the keeper (PlayerSettings). A new row is tested
// here by being in the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/settings_keeper.h"
#include "host/machine_menu.h"
#include "host/player_settings.h"
#include "host/settings/settings_table.h"
#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

std::string NameOf(const SettingRow& row) {
  return std::string(row.key.empty() ? row.section : row.key);
}

// Values a row takes on the tab: each of its words, the ends of its range, a map's entries.
std::vector<std::string> Samples(const SettingRow& row) {
  if (row.key.empty())
    return row.section == "keys" ? std::vector<std::string>{"Z=Space", "Q=none", "X=Esc"}
                                 : std::vector<std::string>{"west=Esc", "south=none"};
  std::vector<std::string> out(row.words.begin(), row.words.end());
  if (row.words.empty()) out = {std::to_string(row.min), std::to_string(row.max)};
  return out;
}

TEST(TabSettings, EveryRowIsKeptAndReadBackTheSameUnderItsOwnName) {
  for (const SettingRow& row : SettingRows()) {
    SCOPED_TRACE(NameOf(row));
    if (!row.tab) {
      Settings s;
      EXPECT_EQ(ReadTabSetting(NameOf(row), Samples(row).empty() ? "" : Samples(row).front(), s), "")
          << "a setting the tab has not is no option of its address";
      EXPECT_EQ(FormatTabSettings(s).find(NameOf(row) + "="), std::string::npos);
      continue;
    }
    for (const std::string& value : Samples(row)) {
      SCOPED_TRACE(value);
      Settings s;
      ASSERT_EQ(ReadTabSetting(NameOf(row), value, s), std::nullopt) << "the address's option";
      const std::string lines = FormatTabSettings(s);
      Settings back;
      std::string letGo;
      ReadTabSettings(lines, back, letGo);
      EXPECT_EQ(letGo, "");
      EXPECT_EQ(back, s) << "kept, read back, equal: " << lines;
    }
    Settings s;
    const auto wrong = ReadTabSetting(NameOf(row), row.key.empty() ? "Z" : "bogus", s);
    ASSERT_TRUE(wrong.has_value());
    EXPECT_NE(*wrong, "") << "a wrong value says what the row takes";
    EXPECT_EQ(s, Settings{}) << "and changes nothing";
  }
  Settings s;
  EXPECT_EQ(ReadTabSetting("turbo", "yes", s), "") << "no such setting";
  EXPECT_EQ(ReadTabSetting("adapter", "vga", s), "one of cga, hercules");
  EXPECT_EQ(ReadTabSetting("hercules", "maybe", s), "yes or no");
}

// The lines an earlier page kept, and the links people shared, under the names they had.
TEST(TabSettings, TheOlderNamesStillRead) {
  Settings want;
  want.volume = 30;
  want.scale = ScaleMode::Integer;
  want.colour = Phosphor::Amber;
  want.pauseOnFocusLoss = false;
  want.hercules = true;
  want.autoFire = true;
  ParseKeyLine("Z", "Esc", want.keys);
  ParsePadLine("south", "Enter", want.keys);
  Settings kept;
  std::string letGo;
  ReadTabSettings(
      "volume=30\ncolour=amber\nscale-mode=integer\npause-on-focus-loss=no\nhercules=yes\nauto-fire=yes\n"
      "key Z=Esc\npad south=Enter\nfps=90\nkey Q=Sapce\n",
      kept, letGo);
  EXPECT_EQ(kept, want);
  EXPECT_EQ(letGo, "fps=90: no such setting\nkey Q=Sapce: 'Sapce' is no key\n") << "let go, each named";

  const struct {
    const char* name;
    const char* value;
    bool hercules;
  } aliases[] = {{"hercules", "", true},
                 {"hercules", "1", true},
                 {"hercules", "no", false},
                 {"hercules", "off", false},
                 {"adapter", "hercules", true}};
  for (const auto& a : aliases) {
    Settings s;
    s.hercules = !a.hercules;
    EXPECT_EQ(ReadTabSetting(a.name, a.value, s), std::nullopt) << a.name << "=" << a.value;
    EXPECT_EQ(s.hercules, a.hercules) << a.name << "=" << a.value;
  }
}

// The backend's side of a change, as the window and the tab have it: a fullscreen switch tells
// how it went, as the window's does.
struct Backend final : SettingsHost {
  PlayerSettings* settings = nullptr;
  int fullscreenSwitches = 0, shows = 0, deviceVolume = -1;
  void SwitchFullscreen() override {
    ++fullscreenSwitches;
    Settings s = settings->Now();
    s.fullscreen = !s.fullscreen;
    settings->Changed(s);
  }
  void SetSoundVolume(int percent) override { deviceVolume = percent; }
  void ShowSettings() override { ++shows; }
};

int RowNamed(const MachineMenu& m, std::string_view label) {
  for (int i = 0; i < m.RowCount(); ++i)
    if (std::string_view(m.RowAt(i).text.data()).starts_with(label)) return i;
  return -1;
}

// Each row the menu offers: shown with its label and value, changed by Right, and the change taken
// by the machine, the backend and the keeper, the other rows as they were.
TEST(MenuSettings, EveryRowIsShownChangedAndTaken) {
  for (std::size_t i = 0; i < SettingRows().size(); ++i) {
    const SettingRow& row = SettingRows()[i];
    if (row.menu.label.empty()) continue;
    SCOPED_TRACE(std::string(row.menu.label));
    test::TempDir dir;
    SettingsKeeper keeper(dir.path() / "kaldreon.conf", Settings{});
    HeadlessMachine machine(MachineOptions{.keepSpeakerLog = false});
    Backend backend;
    PlayerSettings settings(machine, backend, &keeper, SettingsOf(machine.Options(), {}));
    backend.settings = &settings;
    MachineMenu menu;
    menu.Open(settings.ForMenu());
    const int at = RowNamed(menu, row.menu.label);
    ASSERT_GE(at, 0) << "shown";
    while (menu.Selected() != at) menu.Press(MenuInput::Down);
    if (row.menu.kind != MenuKind::Value) {
      menu.Press(MenuInput::Choose);
      EXPECT_EQ(menu.Title(), row.menu.kind == MenuKind::KeysPage ? "Paused - Keys" : "Paused - Pad buttons");
      continue;
    }
    const std::string shown = menu.RowAt(at).text.data();
    EXPECT_NE(shown.find(SettingText(row, menu.Choices())), std::string::npos) << shown;
    const Settings before = menu.Choices();
    // A number, and words that run from the most to the least (the speed), start at their top.
    menu.Press(row.words.empty() || row.menu.descending ? MenuInput::Left : MenuInput::Right);
    const Settings& chosen = menu.Choices();
    EXPECT_FALSE(row.same(before, chosen)) << "changed";
    for (const SettingRow& other : SettingRows())
      if (&other != &row) {
        EXPECT_TRUE(other.same(before, chosen)) << other.key << " stays";
      }
    EXPECT_NE(std::string(menu.RowAt(at).text.data()), shown) << "and shown changed";

    settings.Change(chosen);
    EXPECT_TRUE(row.same(keeper.Kept(), chosen)) << "the keeper keeps it";
    EXPECT_EQ(DifferingRows(keeper.Kept(), Settings{}).count(), 1u) << "and only it";
    EXPECT_TRUE(row.same(settings.Now(), chosen)) << "the run has it";
    EXPECT_EQ(machine.Volume(), chosen.volume);
    EXPECT_EQ(machine.AutoFire(), chosen.autoFire);
    EXPECT_EQ(machine.Options().fps, FrameRateAt(chosen.speed));
    EXPECT_EQ(backend.shows, chosen.scale != before.scale || chosen.colour != before.colour ||
                                     chosen.escGuard != before.escGuard
                                 ? 1
                                 : 0);
    EXPECT_EQ(backend.fullscreenSwitches, chosen.fullscreen != before.fullscreen ? 1 : 0);
    EXPECT_EQ(backend.deviceVolume, chosen.volume != before.volume ? chosen.volume : -1);
  }
}

}  // namespace
}  // namespace kal
