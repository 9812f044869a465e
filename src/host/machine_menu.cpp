#include "host/machine_menu.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "host/volume_keys.h"

namespace kal {

namespace {

enum Entry : int {
  kResume,
  kVolume,
  kScale,
  kColour,
  kFullscreen,
  kPause,
  kSpeed,
  kEscGuard,
  kKeys,
  kPad,
  kAutoFire,
  kAdapter,
  kLetters,
  kSendEsc,
  kQuit,
  kEntries
};

// The PC keys the game listens to, in the order the Keys page lists them.
constexpr HostKey kGameKeys[] = {HostKey::Left,  HostKey::Right, HostKey::Up,   HostKey::Down,  HostKey::Home,
                                 HostKey::PgUp,  HostKey::End,   HostKey::PgDn, HostKey::Space, HostKey::Esc,
                                 HostKey::Enter, HostKey::P,     HostKey::S};
constexpr int kGameKeyCount = static_cast<int>(std::size(kGameKeys));
// What a pad button may send, in the order Left and Right step through them (none first).
constexpr HostKey kPadChoices[] = {HostKey::Space, HostKey::Enter, HostKey::Esc, HostKey::P,    HostKey::S,
                                   HostKey::Left,  HostKey::Right, HostKey::Up,  HostKey::Down, HostKey::Home,
                                   HostKey::PgUp,  HostKey::End,   HostKey::PgDn};
constexpr int kPadChoiceCount = static_cast<int>(std::size(kPadChoices));

// The Letters page: what is picked so far, four rows of nine characters, then a space, a rub-out,
// Enter and Back. A cell is three characters wide, the picked one in brackets.
constexpr const char* kLetterRows[] = {"ABCDEFGHI", "JKLMNOPQR", "STUVWXYZ0", "123456789"};
constexpr int kLetterRowCount = static_cast<int>(std::size(kLetterRows));
constexpr int kLetterCells = 9;
constexpr int kCellWidth = 3;
enum LetterRow : int {
  kTypedRow,
  kFirstLetterRow,
  kSpaceRow = kFirstLetterRow + kLetterRowCount,
  kRubOutRow,
  kEnterRow,
  kLettersBackRow
};

HostKey KeyOfCharacter(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<HostKey>(static_cast<int>(HostKey::A) + (c - 'A'));
  return static_cast<HostKey>(static_cast<int>(HostKey::N0) + (c - '0'));
}

char CharacterOfKey(HostKey k) {
  const int n = static_cast<int>(k);
  if (n >= static_cast<int>(HostKey::A) && n <= static_cast<int>(HostKey::Z))
    return static_cast<char>('A' + (n - static_cast<int>(HostKey::A)));
  if (n >= static_cast<int>(HostKey::N0) && n <= static_cast<int>(HostKey::N9))
    return static_cast<char>('0' + (n - static_cast<int>(HostKey::N0)));
  return k == HostKey::Backspace ? '<' : ' ';  // a rub-out of what the game has already
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}

const char* ColourName(Phosphor p) {
  switch (p) {
    case Phosphor::Green:
      return "green";
    case Phosphor::Amber:
      return "amber";
    case Phosphor::White:
      break;
  }
  return "white";
}

// A row's text, cut to the row. Marked as printf's kind, so every call's format is checked.
template <std::size_t N>
[[gnu::format(printf, 2, 3)]] void Put(std::array<char, N>& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(out.data(), N, format, args);
  va_end(args);
}

int Wrap(int value, int count) {
  return ((value % count) + count) % count;
}

}  // namespace

std::optional<MenuInput> MenuInputOf(HostKey key) {
  switch (key) {
    case HostKey::Up:
    case HostKey::KP8:
      return MenuInput::Up;
    case HostKey::Down:
    case HostKey::KP2:
    case HostKey::Tab:
      return MenuInput::Down;
    case HostKey::Left:
    case HostKey::KP4:
      return MenuInput::Left;
    case HostKey::Right:
    case HostKey::KP6:
      return MenuInput::Right;
    case HostKey::Enter:
    case HostKey::Space:
      return MenuInput::Choose;
    case HostKey::Esc:
    case HostKey::Backspace:
      return MenuInput::Back;
    case HostKey::Del:
      return MenuInput::Clear;
    default:
      return std::nullopt;
  }
}

void MachineMenu::Open(const MenuChoices& now) {
  open_ = true;
  capturing_ = false;
  page_ = MenuPage::Main;
  selected_ = mainSelected_ = kResume;
  choices_ = now;
  herculesAtOpen_ = now.hercules;
  letterColumn_ = 0;
  typedCount_ = 0;
  SetNote("");
  Build();
}

std::string_view MachineMenu::Title() const {
  switch (page_) {
    case MenuPage::Keys:
      return "Paused - Keys";
    case MenuPage::Pad:
      return "Paused - Pad buttons";
    case MenuPage::Letters:
      return "Paused - Letters";
    case MenuPage::Main:
      break;
  }
  return "Paused";
}

void MachineMenu::SetNote(std::string_view text) {
  const std::size_t n = std::min(text.size(), note_.size() - 1);
  std::copy_n(text.data(), n, note_.data());
  note_[n] = '\0';
}

// The rows' texts from the choices: made again after every change, never while a frame is drawn.
void MachineMenu::Build() {
  const MenuChoices& c = choices_;
  if (page_ == MenuPage::Main) {
    rowCount_ = kEntries;
    for (Row& r : rows_) r.bar = -1;
    Put(rows_[kResume].text, "Resume");
    Put(rows_[kVolume].text, "Volume        %3d", c.volume);
    rows_[kVolume].bar = c.volume / kVolumeStep;
    Put(rows_[kScale].text, "Scale         %s", c.scale == ScaleMode::Integer ? "integer" : "sharp");
    Put(rows_[kColour].text, "Colour        %s", ColourName(c.colour));
    Put(rows_[kFullscreen].text, "Fullscreen    %s", OnOff(c.fullscreen));
    Put(rows_[kPause].text, "Pause on focus loss  %s", OnOff(c.pauseOnFocusLoss));
    Put(rows_[kKeys].text, "Keys...");
    Put(rows_[kPad].text, "Pad buttons...");
    Put(rows_[kAutoFire].text, "Auto-fire     %s", OnOff(c.autoFire));
    Put(rows_[kSpeed].text, "Speed         %d%%", SpeedPercent(c.speed));
    Put(rows_[kEscGuard].text, "Esc guard     %s", OnOff(c.escGuard));
    Put(rows_[kAdapter].text, "Adapter       %s", c.hercules ? "Hercules" : "CGA");
    Put(rows_[kLetters].text, "Letters for a name...");
    Put(rows_[kSendEsc].text, "Send Esc");
    Put(rows_[kQuit].text, "Quit");
    return;
  }
  if (page_ == MenuPage::Letters) {
    rowCount_ = kLettersBackRow + 1;
    for (Row& r : rows_) r.bar = -1;
    std::array<char, kMaxTyped + 1> typed{};
    for (std::size_t i = 0; i < typedCount_; ++i) typed[i] = CharacterOfKey(typed_[i]);
    Put(rows_[kTypedRow].text, "Name: %s_", typed.data());
    for (int row = 0; row < kLetterRowCount; ++row) {
      Row& r = rows_[static_cast<std::size_t>(kFirstLetterRow + row)];
      const bool here = selected_ == kFirstLetterRow + row;
      for (int i = 0; i < kLetterCells; ++i) {
        const bool lit = here && i == letterColumn_;
        char* cell = r.text.data() + i * kCellWidth;
        cell[0] = lit ? '[' : ' ';
        cell[1] = kLetterRows[row][i];
        cell[2] = lit ? ']' : ' ';
      }
      r.text[kLetterCells * kCellWidth] = '\0';
    }
    Put(rows_[kSpaceRow].text, "Space");
    Put(rows_[kRubOutRow].text, "Rub out");
    Put(rows_[kEnterRow].text, "Enter: type it");
    Put(rows_[kLettersBackRow].text, "Back");
    return;
  }
  if (page_ == MenuPage::Keys) {
    rowCount_ = kGameKeyCount + 1;
    for (int i = 0; i < kGameKeyCount; ++i) {
      Row& r = rows_[static_cast<std::size_t>(i)];
      r.bar = -1;
      const HostKey pc = kGameKeys[i];
      int at = std::snprintf(r.text.data(), kText, "%-6s <-", HostKeyInfoOf(pc).name.data());
      int shown = 0;
      for (std::size_t k = 0; k < kHostKeys && at < static_cast<int>(kText) - 1; ++k) {
        if (c.keys.keys[k] != pc) continue;
        const std::string_view name = HostKeyInfoOf(static_cast<HostKey>(k)).name;
        at += std::snprintf(r.text.data() + at, kText - static_cast<std::size_t>(at), " %.*s",
                            static_cast<int>(name.size()), name.data());
        ++shown;
      }
      if (shown == 0) std::snprintf(r.text.data() + at, kText - static_cast<std::size_t>(at), " nothing");
      if (capturing_ && i == selected_)
        Put(r.text, "%-6s <- press a key (Esc: cancel)", HostKeyInfoOf(pc).name.data());
    }
  } else {
    rowCount_ = static_cast<int>(kPadButtons) + 1;
    for (std::size_t b = 0; b < kPadButtons; ++b) {
      Row& r = rows_[b];
      r.bar = -1;
      const std::string_view name = PadButtonName(static_cast<PadButton>(b));
      const std::string_view pc = PcKeyName(c.keys.pad[b]);
      Put(r.text, "%-10.*s %.*s", static_cast<int>(name.size()), name.data(), static_cast<int>(pc.size()),
          pc.data());
    }
  }
  Row& back = rows_[static_cast<std::size_t>(rowCount_ - 1)];
  back.bar = -1;
  Put(back.text, "Back");
}

bool MachineMenu::Accept(const KeyMap& map) {
  if (const std::optional<HostKey> missing = MissingNeededKey(map)) {
    SetNote(WhyRefused(*missing) + ": not changed");
    return false;
  }
  choices_.keys = map;
  SetNote("");
  return true;
}

MenuAction MachineMenu::ChooseMain(int entry, int step) {
  MenuChoices& c = choices_;
  const bool choose = step == 0;
  SetNote("");
  switch (entry) {
    case kResume:
      if (choose) return MenuAction::Close;
      break;
    case kVolume:
      // Enter alone steps up and wraps from full to silent; Left and Right stop at the ends.
      c.volume = choose ? (c.volume >= 100 ? 0 : c.volume / kVolumeStep * kVolumeStep + kVolumeStep)
                        : std::clamp(c.volume / kVolumeStep * kVolumeStep + step * kVolumeStep, 0, 100);
      break;
    case kScale:
      c.scale = c.scale == ScaleMode::Sharp ? ScaleMode::Integer : ScaleMode::Sharp;
      break;
    case kColour:
      c.colour = static_cast<Phosphor>(Wrap(static_cast<int>(c.colour) + (step < 0 ? -1 : 1), 3));
      break;
    case kFullscreen:
      c.fullscreen = !c.fullscreen;
      break;
    case kPause:
      c.pauseOnFocusLoss = !c.pauseOnFocusLoss;
      break;
    case kKeys:
    case kPad:
    case kLetters:
      if (!choose && step < 0) break;
      page_ = entry == kKeys ? MenuPage::Keys : entry == kPad ? MenuPage::Pad : MenuPage::Letters;
      mainSelected_ = entry;
      selected_ = entry == kLetters ? kFirstLetterRow : 0;
      break;
    case kAutoFire:
      c.autoFire = !c.autoFire;
      break;
    case kSpeed: {
      // Right is faster, Left slower, both stopping at the ends; Enter alone steps down and wraps
      // from the slowest to full speed.
      const int at = static_cast<int>(c.speed), last = static_cast<int>(kGameSpeedPercents.size()) - 1;
      c.speed = static_cast<GameSpeed>(choose ? (at >= last ? 0 : at + 1) : std::clamp(at - step, 0, last));
      if (c.speedFixed) SetNote("The speed changes at the next start");
      break;
    }
    case kEscGuard:
      c.escGuard = !c.escGuard;
      break;
    case kAdapter:
      c.hercules = !c.hercules;
      if (c.hercules != herculesAtOpen_) SetNote("The adapter changes at the next start");
      break;
    case kSendEsc:
      if (choose) return MenuAction::SendEsc;
      break;
    case kQuit:
      if (choose) return MenuAction::Quit;
      break;
    default:
      break;
  }
  Build();
  return MenuAction::None;
}

void MachineMenu::ChooseKeyRow(int row, bool clear) {
  if (!clear) {
    capturing_ = true;
    SetNote("");
    Build();
    return;
  }
  // The row as the plain machine has it: its own key sends it, and the keys that sent it besides
  // are themselves again.
  const HostKey pc = kGameKeys[row];
  KeyMap map = choices_.keys;
  for (std::size_t k = 0; k < kHostKeys; ++k)
    if (map.keys[k] == pc) map.keys[k] = static_cast<HostKey>(k);
  map.keys[static_cast<std::size_t>(pc)] = pc;
  Accept(map);
  Build();
}

void MachineMenu::ChoosePadRow(int row, int step) {
  std::optional<HostKey>& slot = choices_.keys.pad[static_cast<std::size_t>(row)];
  int at = -1;  // none
  for (int i = 0; i < kPadChoiceCount; ++i)
    if (slot == kPadChoices[i]) at = i;
  at = Wrap(at + 1 + (step < 0 ? -1 : 1), kPadChoiceCount + 1) - 1;
  slot = at < 0 ? std::nullopt : std::optional<HostKey>(kPadChoices[at]);
  Build();
}

// The picked key joins the name; Rub out takes the last one back (or, with none picked, rubs out
// what the game has already); Enter hands the host the keys to type.
MenuAction MachineMenu::ChooseLetter() {
  const auto add = [&](HostKey k) {
    if (typedCount_ < kMaxTyped - 1) typed_[typedCount_++] = k;
  };
  if (selected_ >= kFirstLetterRow && selected_ < kSpaceRow) {
    add(KeyOfCharacter(kLetterRows[selected_ - kFirstLetterRow][letterColumn_]));
  } else if (selected_ == kSpaceRow) {
    add(HostKey::Space);
  } else if (selected_ == kRubOutRow) {
    if (typedCount_ > 0 && typed_[typedCount_ - 1] != HostKey::Backspace) {
      --typedCount_;
    } else {
      add(HostKey::Backspace);
    }
  } else if (selected_ == kEnterRow) {
    typed_[typedCount_++] = HostKey::Enter;
    return MenuAction::Type;
  }
  Build();
  return MenuAction::None;
}

MenuAction MachineMenu::TakeKey(HostKey player) {
  if (!capturing_) return MenuAction::None;
  capturing_ = false;
  if (player != HostKey::Esc && !IsMachineKey(player)) {
    KeyMap map = choices_.keys;
    map.keys[static_cast<std::size_t>(player)] = kGameKeys[selected_];
    Accept(map);
  }
  Build();
  return MenuAction::None;
}

MenuAction MachineMenu::Press(MenuInput input) {
  if (!open_) return MenuAction::None;
  if (capturing_) {
    if (input == MenuInput::Back) TakeKey(HostKey::Esc);
    return MenuAction::None;
  }
  const int last = rowCount_ - 1;
  const bool onBack = page_ != MenuPage::Main && selected_ == last;
  if (page_ == MenuPage::Letters && !onBack) {
    const bool onLetters = selected_ >= kFirstLetterRow && selected_ < kSpaceRow;
    if (onLetters && (input == MenuInput::Left || input == MenuInput::Right)) {
      letterColumn_ = Wrap(letterColumn_ + (input == MenuInput::Left ? -1 : 1), kLetterCells);
      Build();
      return MenuAction::None;
    }
    if (input == MenuInput::Choose) return ChooseLetter();
    if (input == MenuInput::Clear) {
      const int was = selected_;
      selected_ = kRubOutRow;
      const MenuAction a = ChooseLetter();
      selected_ = was;
      Build();
      return a;
    }
  }
  switch (input) {
    case MenuInput::Up:
      selected_ = Wrap(selected_ - 1, rowCount_);
      if (page_ == MenuPage::Letters) Build();
      return MenuAction::None;
    case MenuInput::Down:
      selected_ = Wrap(selected_ + 1, rowCount_);
      if (page_ == MenuPage::Letters) Build();
      return MenuAction::None;
    case MenuInput::Back:
      if (page_ == MenuPage::Main) return MenuAction::Close;
      break;  // to the main page
    case MenuInput::Left:
    case MenuInput::Right:
    case MenuInput::Choose: {
      const int step = input == MenuInput::Left ? -1 : input == MenuInput::Right ? 1 : 0;
      if (page_ == MenuPage::Main) return ChooseMain(selected_, step);
      if (onBack) {
        if (input != MenuInput::Choose) return MenuAction::None;
        break;
      }
      if (page_ == MenuPage::Keys) {
        if (input == MenuInput::Choose) ChooseKeyRow(selected_, false);
      } else {
        ChoosePadRow(selected_, step == 0 ? 1 : step);
      }
      return MenuAction::None;
    }
    case MenuInput::Clear:
      if (page_ == MenuPage::Keys && !onBack) ChooseKeyRow(selected_, true);
      return MenuAction::None;
  }
  page_ = MenuPage::Main;
  selected_ = mainSelected_;
  SetNote("");
  Build();
  return MenuAction::None;
}

void MachineMenu::Point(int row) {
  if (!open_ || capturing_ || row < 0 || row >= rowCount_ || row == selected_) return;
  selected_ = row;
  if (page_ == MenuPage::Letters) Build();
}

MenuAction MachineMenu::Click(int row, double onBar, int column) {
  if (!open_ || row < 0 || row >= rowCount_) return MenuAction::None;
  if (capturing_) return MenuAction::None;
  selected_ = row;
  if (page_ == MenuPage::Letters && row >= kFirstLetterRow && row < kSpaceRow) {
    if (column < 0 || column >= kLetterCells * kCellWidth) return MenuAction::None;
    letterColumn_ = column / kCellWidth;
  }
  if (rows_[static_cast<std::size_t>(row)].bar >= 0 && onBar >= 0) {
    const double across = std::min(onBar, 1.0);
    choices_.volume = std::clamp(static_cast<int>(across * 10.0 + 0.5), 0, 10) * kVolumeStep;
    Build();
    return MenuAction::None;
  }
  return Press(MenuInput::Choose);
}

}  // namespace kal
