// The machine menu as the player drives it (entries, the key and pad pages, refusals) and as it is
// drawn over a picture: a panel in the middle, the rest of the picture untouched.
#include "host/machine_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/menu_overlay.h"
#include "machine/font.h"

namespace kal {
namespace {

using In = MenuInput;

// The row whose text starts with label, on the page shown.
int RowNamed(const MachineMenu& m, std::string_view label) {
  for (int i = 0; i < m.RowCount(); ++i)
    if (std::string_view(m.RowAt(i).text.data()).starts_with(label)) return i;
  // No row matches. Select turns this into a failure before its loop, which would otherwise wait
  // for a row that is never selected.
  return -1;
}

// Moves only with Down, so reaching a row above the current one relies on Down going round past
// the last row. The label is a prefix and the first match wins. A failed ASSERT here leaves this
// helper only, and the calling test carries on.
void Select(MachineMenu& m, std::string_view label) {
  const int row = RowNamed(m, label);
  ASSERT_GE(row, 0) << label;
  while (m.Selected() != row) m.Press(In::Down);
}

// The speed steps in tens between 100 and 60: Right faster, Left slower, both stopping at the
// ends, Enter stepping down and wrapping to full speed; while a recording runs it says the new
// speed waits for the next start. The Esc guard switches.
TEST(MachineMenu, TheSpeedStepsBetweenItsEndsAndTheEscGuardSwitches) {
  MachineMenu m;
  const struct {
    GameSpeed from;
    std::vector<In> inputs;
    GameSpeed to;
    const char* row;
  } cases[] = {
      {GameSpeed::Full, {In::Left}, GameSpeed::P90, "Speed         90%"},
      {GameSpeed::Full, {In::Right}, GameSpeed::Full, "Speed         100%"},
      {GameSpeed::P90,
       {In::Left, In::Left, In::Left, In::Left, In::Left},
       GameSpeed::P60,
       "Speed         60%"},
      {GameSpeed::P70, {In::Right}, GameSpeed::P80, "Speed         80%"},
      {GameSpeed::P70, {In::Choose}, GameSpeed::P60, "Speed         60%"},
      {GameSpeed::P60, {In::Choose}, GameSpeed::Full, "Speed         100%"},
  };
  for (const auto& c : cases) {
    Settings start;
    start.speed = c.from;
    m.Open(start);
    Select(m, "Speed");
    for (In in : c.inputs) EXPECT_EQ(m.Press(in), MenuAction::None);
    EXPECT_EQ(m.Choices().speed, c.to);
    EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), c.row);
    EXPECT_EQ(m.Note(), "");
  }
  m.Open(Settings{}, true);  // a recording is made or played
  Select(m, "Speed");
  m.Press(In::Left);
  EXPECT_EQ(m.Choices().speed, GameSpeed::P90) << "kept for the next start";
  EXPECT_EQ(m.Note(), "The speed changes at the next start");
  m.Press(In::Right);
  EXPECT_EQ(m.Note(), "") << "back at the speed the run has";

  m.Open(Settings{});
  Select(m, "Esc guard");
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Esc guard     yes");
  m.Press(In::Choose);
  EXPECT_FALSE(m.Choices().escGuard);
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Esc guard     no");
}

TEST(MachineMenu, EachEntryChangesItsChoiceAndTheActionsComeBack) {
  MachineMenu m;
  Settings start;
  start.volume = 50;
  start.colour = Phosphor::White;  // the menu opens on the colour shown
  m.Open(start);
  ASSERT_TRUE(m.IsOpen());
  EXPECT_EQ(m.Title(), "Paused");
  // The settings in the table's order, each with its value in the row's own words; then the
  // page's own actions.
  const std::vector<std::string> labels = {"Resume",
                                           "Volume         50",
                                           "Fullscreen    no",
                                           "Scale         sharp",
                                           "Colour        white",
                                           "Pause on focus loss yes",
                                           "Adapter       cga",
                                           "Auto-fire     no",
                                           "Speed         100%",
                                           "Esc guard     yes",
                                           "Keys...",
                                           "Pad buttons...",
                                           "Send game to board",
                                           "Letters",
                                           "Send Esc",
                                           "Quit"};
  ASSERT_EQ(m.RowCount(), static_cast<int>(labels.size()));
  for (std::size_t i = 0; i < labels.size(); ++i)
    EXPECT_TRUE(std::string_view(m.RowAt(int(i)).text.data()).starts_with(labels[i])) << i;

  const struct {
    const char* entry;
    std::vector<In> inputs;
    int volume;
    ScaleMode scale;
    Phosphor colour;
    bool fullscreen, pause, autoFire, hercules;
  } cases[] = {
      {"Volume", {In::Right}, 60, ScaleMode::Sharp, Phosphor::White, false, true, false, false},
      {"Volume",
       {In::Right, In::Right, In::Right, In::Right, In::Right, In::Right},
       100,
       ScaleMode::Sharp,
       Phosphor::White,
       false,
       true,
       false,
       false},
      {"Volume", {In::Choose}, 60, ScaleMode::Sharp, Phosphor::White, false, true, false, false},
      {"Volume",
       {In::Right, In::Right, In::Right, In::Right, In::Right, In::Choose},
       0,
       ScaleMode::Sharp,
       Phosphor::White,
       false,
       true,
       false,
       false},
      {"Volume", {In::Left, In::Left}, 30, ScaleMode::Sharp, Phosphor::White, false, true, false, false},
      {"Scale", {In::Choose}, 50, ScaleMode::Integer, Phosphor::White, false, true, false, false},
      {"Colour", {In::Right}, 50, ScaleMode::Sharp, Phosphor::Green, false, true, false, false},
      {"Colour", {In::Choose, In::Choose}, 50, ScaleMode::Sharp, Phosphor::Amber, false, true, false, false},
      {"Colour", {In::Left}, 50, ScaleMode::Sharp, Phosphor::Amber, false, true, false, false},
      {"Fullscreen", {In::Choose}, 50, ScaleMode::Sharp, Phosphor::White, true, true, false, false},
      {"Pause", {In::Choose}, 50, ScaleMode::Sharp, Phosphor::White, false, false, false, false},
      {"Auto-fire", {In::Right}, 50, ScaleMode::Sharp, Phosphor::White, false, true, true, false},
      {"Adapter", {In::Choose}, 50, ScaleMode::Sharp, Phosphor::White, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    m.Open(start);
    Select(m, c.entry);
    for (In in : c.inputs) EXPECT_EQ(m.Press(in), MenuAction::None);
    const Settings& got = m.Choices();
    EXPECT_EQ(got.volume, c.volume);
    EXPECT_EQ(got.scale, c.scale);
    EXPECT_EQ(got.colour, c.colour);
    EXPECT_EQ(got.fullscreen, c.fullscreen);
    EXPECT_EQ(got.pauseOnFocusLoss, c.pause);
    EXPECT_EQ(got.autoFire, c.autoFire);
    EXPECT_EQ(got.hercules, c.hercules);
  }
  m.Open(start);
  Select(m, "Volume");
  m.Press(In::Right);
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Volume         60");
  EXPECT_EQ(m.RowAt(m.Selected()).bar, 6) << "a bar of six tenths";
  Select(m, "Adapter");
  m.Press(In::Choose);
  EXPECT_EQ(m.Note(), "The adapter changes at the next start");
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Adapter       hercules");

  const struct {
    const char* entry;
    In input;
    MenuAction action;
  } actions[] = {
      {"Resume", In::Choose, MenuAction::Close},     {"Send game to board", In::Choose, MenuAction::SendGame},
      {"Send Esc", In::Choose, MenuAction::SendEsc}, {"Quit", In::Choose, MenuAction::Quit},
      {"Scale", In::Back, MenuAction::Close},        {"Quit", In::Right, MenuAction::None}};
  for (const auto& a : actions) {
    SCOPED_TRACE(a.entry);
    m.Open(start);
    Select(m, a.entry);
    EXPECT_EQ(m.Press(a.input), a.action);
  }
  m.Open(start);
  m.Press(In::Up);
  EXPECT_EQ(m.Selected(), m.RowCount() - 1) << "Up from the top goes round to Quit";
}

TEST(MachineMenu, TheKeysPageAddsKeysAndRefusesAMapTheGameCannotBePlayedWith) {
  MachineMenu m;
  m.Open(Settings{});
  Select(m, "Keys");
  m.Press(In::Choose);
  ASSERT_EQ(m.Page(), MenuPage::Keys);
  EXPECT_EQ(m.Title(), "Paused - Keys");
  Select(m, "Space");
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Space  <- Space");
  m.Press(In::Choose);
  ASSERT_TRUE(m.Capturing());
  m.TakeKey(HostKey::Z);
  EXPECT_FALSE(m.Capturing());
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::Z), HostKey::Space);
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Space  <- Space Z");

  m.Press(In::Choose);
  m.TakeKey(HostKey::S);  // S would send Space: nothing would send S
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::S), HostKey::S);
  EXPECT_EQ(m.Note(), "Nothing would send S: not changed");

  m.Press(In::Choose);
  m.TakeKey(HostKey::Esc);
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::Esc), HostKey::Esc) << "Esc cancels";
  m.Press(In::Choose);
  m.TakeKey(HostKey::F11);
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::F11), HostKey::F11) << "the machine's keys are not taken";

  Select(m, "Enter");
  m.Press(In::Choose);
  m.TakeKey(HostKey::Space);  // Space to Enter: Z still sends Space, so it may
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::Space), HostKey::Enter);
  Select(m, "Space");
  m.Press(In::Clear);
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::Space), HostKey::Space) << "Del: the row as it was";
  EXPECT_EQ(m.Choices().keys.PcKeyOf(HostKey::Z), HostKey::Z);
  EXPECT_TRUE(m.Choices().keys == KeyMap{});

  Select(m, "Back");
  m.Press(In::Choose);
  EXPECT_EQ(m.Page(), MenuPage::Main);
  EXPECT_STREQ(m.RowAt(m.Selected()).text.data(), "Keys...") << "back where it left";
}

TEST(MachineMenu, ThePadPageStepsEachButtonThroughThePcKeys) {
  MachineMenu m;
  m.Open(Settings{});
  Select(m, "Pad buttons");
  m.Press(In::Choose);
  ASSERT_EQ(m.Page(), MenuPage::Pad);
  EXPECT_STREQ(m.RowAt(0).text.data(), "south      Space");
  m.Press(In::Right);
  EXPECT_EQ(m.Choices().keys.PcKeyOf(PadButton::South), HostKey::Enter);
  m.Press(In::Left);
  m.Press(In::Left);
  EXPECT_EQ(m.Choices().keys.PcKeyOf(PadButton::South), std::nullopt) << "none comes before the keys";
  m.Press(In::Left);
  EXPECT_EQ(m.Choices().keys.PcKeyOf(PadButton::South), HostKey::PgDn) << "and round";
  EXPECT_EQ(m.Press(In::Back), MenuAction::None);
  EXPECT_EQ(m.Page(), MenuPage::Main);
  EXPECT_EQ(m.Press(In::Back), MenuAction::Close);
}

// A picture of stripes under the menu; what the menu drew is read back pixel by pixel.
// One rule for which keys drive the menu, in the window and the tab alike.
TEST(MachineMenu, TheKeysThatDriveIt) {
  // An empty result means the key does not drive the menu. Tab counts as Down, and the keypad's 8
  // and 6 act as arrows.
  const struct {
    HostKey key;
    std::optional<MenuInput> in;
  } cases[] = {
      {HostKey::Up, In::Up},          {HostKey::KP8, In::Up},       {HostKey::Tab, In::Down},
      {HostKey::KP6, In::Right},      {HostKey::Enter, In::Choose}, {HostKey::Space, In::Choose},
      {HostKey::Backspace, In::Back}, {HostKey::Esc, In::Back},     {HostKey::Del, In::Clear},
      {HostKey::Z, std::nullopt},     {HostKey::F1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(HostKeyInfoOf(c.key).name);
    EXPECT_EQ(MenuInputOf(c.key), c.in);
  }
}

TEST(MenuOverlay, APanelInTheMiddleOverThePictureInTheFontWithTheBarAndTheLitRow) {
  constexpr int kW = 1280, kH = 960;
  constexpr uint32_t kFg = 0x33FF33, kBg = 0x000000, kStripe = 0x123456;
  std::vector<uint32_t> fb(std::size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) fb[std::size_t(y) * kW + x] = (x / 7) % 2 ? kStripe : kBg;
  const std::vector<uint32_t> picture = fb;
  MachineMenu m;
  Settings c;
  c.volume = 70;
  m.Open(c);
  m.Press(In::Down);  // Volume lit
  const MenuLayout l = LayOutMenu(m, kW, kH);
  EXPECT_EQ(l.scale, 3);
  const view::Rect drawn = DrawMenu(m, l, fb.data(), kW * 4, kFg, kBg);
  EXPECT_EQ(drawn, l.panel);
  EXPECT_EQ(l.panel.x * 2 + l.panel.w, kW) << "centred across";
  EXPECT_EQ(l.panel.y * 2 + l.panel.h, kH) << "and down";
  const auto at = [&](int x, int y) { return fb[std::size_t(y) * kW + x]; };
  int outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool in =
          x >= l.panel.x && x < l.panel.x + l.panel.w && y >= l.panel.y && y < l.panel.y + l.panel.h;
      if (!in && at(x, y) != picture[std::size_t(y) * kW + x]) ++outside;
    }
  EXPECT_EQ(outside, 0) << "the picture around the panel is untouched";

  // "Paused" in the font, each font pixel a 3x3 block, on the panel's black.
  const int titleY = l.rowsY - 2 * l.rowH + 2 * l.scale;
  for (int ch = 0; ch < 6; ++ch) {
    const Glyph& g = GlyphOf(static_cast<unsigned char>("Paused"[ch]));
    for (int gy = 0; gy < kGlyphSize; ++gy)
      for (int gx = 0; gx < kGlyphSize; ++gx) {
        const bool lit = (g[std::size_t(gy)] & (0x80 >> gx)) != 0;
        const int x = l.textX + (ch * kGlyphSize + gx) * l.scale + 1, y = titleY + gy * l.scale + 1;
        ASSERT_EQ(at(x, y), lit ? kFg : kBg) << "character " << ch << " at " << gx << "," << gy;
      }
  }
  // The lit row: foreground behind, the text in black; the bar's seven full cells and three empty.
  const int rowY = l.rowsY + l.rowH + 2 * l.scale;
  EXPECT_EQ(at(l.textX - l.scale, rowY), kFg);
  int full = 0;
  for (int cell = 0; cell < 10; ++cell) {
    const int cx = l.barX + cell * kGlyphSize * l.scale + kGlyphSize * l.scale / 2;
    full += at(cx, rowY + kGlyphSize * l.scale / 2) == kBg;  // a full cell is inked in black on the lit row
  }
  EXPECT_EQ(full, 7);
  EXPECT_EQ(l.RowAt(l.textX, rowY), 1);
  EXPECT_EQ(l.RowAt(l.panel.x - 1, rowY), -1);
  EXPECT_NEAR(l.OnBar(l.barX + l.barW / 2 - 1), 0.5, 0.01);
  EXPECT_LT(l.OnBar(l.barX - 1), 0);

  // A window smaller than the panel at one to one: it is cut to the window, never past it.
  std::vector<uint32_t> small(320 * 240, kStripe);
  const MenuLayout ls = LayOutMenu(m, 320, 240);
  EXPECT_EQ(ls.scale, 1);
  EXPECT_EQ(DrawMenu(m, ls, small.data(), 320 * 4, kFg, kBg), (view::Rect{0, 0, 320, 240}));
}

// The Letters page types for a pad or a touch screen: the cursor or a tap picks a character,
// what is picked shows on the page, Rub out takes the last back (or, with none, rubs out the
// game's), and Enter hands the host the PC's keys, Enter last.
TEST(MachineMenu, TheLettersPagePicksANameAndHandsItOverAsThePcsKeys) {
  MachineMenu m;
  m.Open(Settings{});
  Select(m, "Letters");
  m.Press(In::Choose);
  ASSERT_EQ(m.Page(), MenuPage::Letters);
  EXPECT_EQ(m.Title(), "Paused - Letters");
  const auto name = [&] { return std::string(m.RowAt(0).text.data()); };
  m.Press(In::Clear);   // nothing picked: a rub-out for the game
  m.Press(In::Choose);  // A
  m.Press(In::Left);    // wraps to I
  m.Press(In::Choose);
  m.Press(In::Down);
  m.Press(In::Down);  // S..0, the column kept: 0
  m.Press(In::Choose);
  EXPECT_EQ(name(), "Name: <AI0_") << "the rub-out shows as <";
  EXPECT_TRUE(std::string_view(m.RowAt(3).text.data()).find("[0]") != std::string_view::npos)
      << m.RowAt(3).text.data();
  m.Press(In::Clear);  // the 0 taken back
  EXPECT_EQ(name(), "Name: <AI_");
  // A tap on the second row's third cell (its text's columns 6 to 8) picks L.
  EXPECT_EQ(m.Click(2, -1, 7), MenuAction::None);
  EXPECT_EQ(m.Click(2, -1, 40), MenuAction::None) << "right of the cells: nothing";
  EXPECT_EQ(m.Click(RowNamed(m, "Space"), -1), MenuAction::None);
  EXPECT_EQ(name(), "Name: <AIL _");
  EXPECT_EQ(m.Click(RowNamed(m, "Enter"), -1), MenuAction::Type);
  const std::vector<HostKey> typed(m.Typed().begin(), m.Typed().end());
  EXPECT_EQ(typed, (std::vector<HostKey>{HostKey::Backspace, HostKey::A, HostKey::I, HostKey::L,
                                         HostKey::Space, HostKey::Enter}));
  // Back leads to the main page; a menu opened again starts with nothing picked.
  m.Open(Settings{});
  Select(m, "Letters");
  m.Press(In::Choose);
  EXPECT_EQ(name(), "Name: _");
  Select(m, "Back");
  m.Press(In::Choose);
  EXPECT_EQ(m.Page(), MenuPage::Main);
}

}  // namespace
}  // namespace kal
