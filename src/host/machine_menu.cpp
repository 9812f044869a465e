/*
 * Runs the pause menu as a small state machine over a private copy of the settings. Open takes the
 * copy and lays out the main page; Press, Point, Click and TakeKey then move the selection, change
 * the copy or switch pages, and Build writes the rows' texts again from the result. What the menu
 * cannot do itself, such as quitting or typing a name, is returned as a MenuAction for the caller.
 * While a key is being captured, the selection is frozen and the next key has to come in through
 * TakeKey.
 */
#include "host/machine_menu.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

#include "host/settings/settings_table.h"
#include "host/volume_keys.h"

namespace kal {

namespace {

// The main page's entries that are no setting; a setting's entry is its place in the table.
enum Entry : int { kResume = -1, kSendGame = -2, kLetters = -3, kSendEsc = -4, kQuit = -5 };
// A number's steps: a tenth of its range.
constexpr int kSteps = 10;

// The PC keys the game listens to, in the order the Keys page lists them.
constexpr HostKey kGameKeys[] = {HostKey::Left,  HostKey::Right, HostKey::Up,   HostKey::Down,  HostKey::Home,
                                 HostKey::PgUp,  HostKey::End,   HostKey::PgDn, HostKey::Space, HostKey::Esc,
                                 HostKey::Enter, HostKey::P,     HostKey::S};
// Row i of the Keys page stands for kGameKeys[i], and the row after the last one is Back.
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
// Row numbers on the Letters page: the typed name is 0, the letters 1 to 4, then space 5, rub-out
// 6, Enter 7 and Back 8. A new row of letters moves the later ones by itself.
enum LetterRow : int {
  kTypedRow,
  kFirstLetterRow,
  kSpaceRow = kFirstLetterRow + kLetterRowCount,
  kRubOutRow,
  kEnterRow,
  kLettersBackRow
};

// Takes only capitals and digits, and relies on HostKey numbering A to Z and N0 to N9 without
// gaps: 'C' becomes A + 2.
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

// A row's text, cut to the row. Marked as printf's kind, so every call's format is checked.
template <std::size_t N>
[[gnu::format(printf, 2, 3)]] void Put(std::array<char, N>& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // vsnprintf writes no more than N bytes, the terminator included, so a long name is cut instead
  // of running past the row.
  std::vsnprintf(out.data(), N, format, args);
  va_end(args);
}

int Wrap(int value, int count) {
  // The remainder of a negative number is negative in C++, hence the second step: -1 of 5 gives
  // -1, then 4. The count must be above 0.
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

void MachineMenu::Open(const Settings& now, bool recording) {
  open_ = true;
  capturing_ = false;
  page_ = MenuPage::Main;
  // atOpen_ stays as it is until the next Open, so that ChooseMain can tell whether a setting
  // really differs from when the menu opened.
  choices_ = atOpen_ = now;
  recording_ = recording;
  rowCount_ = 0;
  entries_[static_cast<std::size_t>(rowCount_++)] = kResume;
  const auto rows = SettingRows();
  // Stops four rows short of kMaxRows to leave room for the four fixed entries below. A setting
  // without a menu label gets no row. The table index is stored because skipped settings make row
  // and index differ.
  for (std::size_t i = 0; i < rows.size() && rowCount_ < kMaxRows - 4; ++i)
    if (!rows[i].menu.label.empty()) entries_[static_cast<std::size_t>(rowCount_++)] = static_cast<int>(i);
  entries_[static_cast<std::size_t>(rowCount_++)] = kSendGame;
  entries_[static_cast<std::size_t>(rowCount_++)] = kLetters;
  entries_[static_cast<std::size_t>(rowCount_++)] = kSendEsc;
  entries_[static_cast<std::size_t>(rowCount_++)] = kQuit;
  // Kept apart because the other pages overwrite rowCount_; Build restores it when the main page
  // returns.
  mainRows_ = rowCount_;
  selected_ = mainSelected_ = 0;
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
  // Cut to leave one character for the terminator.
  const std::size_t n = std::min(text.size(), note_.size() - 1);
  std::copy_n(text.data(), n, note_.data());
  note_[n] = '\0';
}

// The rows' texts from the choices: made again after every change, never while a frame is drawn.
void MachineMenu::Build() {
  // The main and Letters pages finish in their own branches and return; the Keys and Pad pages run
  // on to the shared Back row at the end. Each page sets rowCount_, which bounds what Press, Point
  // and Click accept.
  const Settings& c = choices_;
  if (page_ == MenuPage::Main) {
    rowCount_ = mainRows_;
    const auto table = SettingRows();
    for (int i = 0; i < rowCount_; ++i) {
      Row& r = rows_[static_cast<std::size_t>(i)];
      // -1 means no bar. Click takes a row with a bar for a number to be set by position, so a
      // value left over from another page must not survive.
      r.bar = -1;
      const int entry = entries_[static_cast<std::size_t>(i)];
      // The fixed entries are negative and table indexes are not, so the sign alone tells them
      // apart.
      if (entry < 0) {
        Put(r.text, "%s",
            entry == kResume     ? "Resume"
            : entry == kSendGame ? "Send game to board"
            : entry == kLetters  ? "Letters for a name..."
            : entry == kSendEsc  ? "Send Esc"
                                 : "Quit");
        continue;
      }
      const SettingRow& row = table[static_cast<std::size_t>(entry)];
      const std::string_view label = row.menu.label;
      if (row.menu.kind != MenuKind::Value) {
        Put(r.text, "%.*s", static_cast<int>(label.size()), label.data());
        continue;
      }
      const std::string value = SettingText(row, c);
      if (row.words.empty()) {
        // A number: right-aligned under the others, and a bar of tenths of its range.
        int n = 0;
        ParseInt(value, n);
        Put(r.text, "%-13.*s %3d", static_cast<int>(label.size()), label.data(), n);
        // In a range of 0 to 100, 75 fills 7 tenths, as the division rounds down. The test keeps a
        // range without width from dividing by zero.
        if (row.max > row.min) r.bar = (n - row.min) * kSteps / (row.max - row.min);
      } else {
        const std::string_view unit = row.menu.unit;
        Put(r.text, "%-13.*s %s%.*s", static_cast<int>(label.size()), label.data(), value.c_str(),
            static_cast<int>(unit.size()), unit.data());
      }
    }
    return;
  }
  if (page_ == MenuPage::Letters) {
    rowCount_ = kLettersBackRow + 1;
    for (Row& r : rows_) r.bar = -1;
    // One character longer than the most keys that can be typed and filled with zeros, so it
    // always ends in a terminator.
    std::array<char, kMaxTyped + 1> typed{};
    for (std::size_t i = 0; i < typedCount_; ++i) typed[i] = CharacterOfKey(typed_[i]);
    Put(rows_[kTypedRow].text, "Name: %s_", typed.data());
    for (int row = 0; row < kLetterRowCount; ++row) {
      Row& r = rows_[static_cast<std::size_t>(kFirstLetterRow + row)];
      const bool here = selected_ == kFirstLetterRow + row;
      for (int i = 0; i < kLetterCells; ++i) {
        const bool lit = here && i == letterColumn_;
        // Cell i starts at column 3 * i, the same layout Click divides by to find the letter. Nine
        // cells take 27 characters, so the row's text needs room for 28 with the terminator.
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
      // snprintf returns the length the text would have had uncut, so `at` can pass the end of the
      // row. The loop's condition checks it before the next append, where the space left would
      // otherwise wrap round to a huge unsigned number.
      int at = std::snprintf(r.text.data(), kText, "%-6s <-", HostKeyInfoOf(pc).name.data());
      int shown = 0;
      for (std::size_t k = 0; k < kHostKeys && at < static_cast<int>(kText) - 1; ++k) {
        // The map runs from the player's key to the PC key, so a row is found by searching it
        // backwards; several keys may send the same one, and all that fit are listed.
        if (c.keys.keys[k] != pc) continue;
        const std::string_view name = HostKeyInfoOf(static_cast<HostKey>(k)).name;
        at += std::snprintf(r.text.data() + at, kText - static_cast<std::size_t>(at), " %.*s",
                            static_cast<int>(name.size()), name.data());
        ++shown;
      }
      if (shown == 0) std::snprintf(r.text.data() + at, kText - static_cast<std::size_t>(at), " nothing");
      // Overwrites the list just made; the Build that follows the capture brings it back.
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
  // Works on the caller's candidate map, so a refusal leaves choices_ untouched and only the note
  // tells of it.
  if (const std::optional<HostKey> missing = MissingNeededKey(map)) {
    SetNote(WhyRefused(*missing) + ": not changed");
    return false;
  }
  choices_.keys = map;
  SetNote("");
  return true;
}

// A setting's next value: a word's the next (or the one before) round the row's words, a number's
// the next tenth of its range (Enter alone goes up and wraps from the top to the bottom; Left and
// Right stop at the ends). Words that run from the most to the least (the speed) are a scale of
// their own: Right goes toward the first and Left toward the last, both stopping at the ends, and
// Enter alone steps toward the last and wraps to the first.
void MachineMenu::StepSetting(const SettingRow& row, int step) {
  const std::string value = SettingText(row, choices_);
  if (row.words.empty()) {
    // At least 1, since a range narrower than ten would give a step of 0 and a division by zero
    // below.
    const int unit = std::max(1, (row.max - row.min) / kSteps);
    int n = row.min;
    ParseInt(value, n);
    const int on = row.min + (n - row.min) / unit * unit;  // on a step, rounded down
    // With a range of 0 to 100 and a value of 75, `on` is 70: Enter and Right give 80, Left gives
    // 60. Enter at 100 goes back to 0.
    n = step == 0 ? (n >= row.max ? row.min : std::min(on + unit, row.max))
                  : std::clamp(on + step * unit, row.min, row.max);
    ReadSetting(row, row.key, std::to_string(n), choices_);
    return;
  }
  const int count = static_cast<int>(row.words.size());
  // Stays -1 when the value is none of the row's words; any step then lands on the first word.
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (row.words[static_cast<std::size_t>(i)] == value) at = i;
  // With four descending words and the third chosen (index 2), Right gives 1, Left gives 3, and
  // Enter gives 3 and then 0. Other words go round in both directions, and Enter counts as Right.
  if (row.menu.descending)
    at = at < 0 ? 0 : step == 0 ? Wrap(at + 1, count) : std::clamp(at - step, 0, count - 1);
  else
    at = at < 0 ? 0 : Wrap(at + (step < 0 ? -1 : 1), count);
  ReadSetting(row, row.key, row.words[static_cast<std::size_t>(at)], choices_);
}

MenuAction MachineMenu::ChooseMain(int selected, int step) {
  // A step of 0 is Enter, -1 Left and 1 Right. The fixed actions want Enter; an entry that opens a
  // page also opens on Right.
  const bool choose = step == 0;
  SetNote("");
  const int entry = entries_[static_cast<std::size_t>(selected)];
  switch (entry) {
    case kResume:
      return choose ? MenuAction::Close : MenuAction::None;
    case kLetters:
      if (!choose && step < 0) return MenuAction::None;
      page_ = MenuPage::Letters;
      // Remembered so that leaving the page puts the selection back on the entry that opened it.
      // The typed keys and the letter column are not reset here, so they outlast a visit to the
      // main page until the next Open.
      mainSelected_ = selected;
      selected_ = kFirstLetterRow;
      Build();
      return MenuAction::None;
    case kSendGame:
      return choose ? MenuAction::SendGame : MenuAction::None;
    case kSendEsc:
      return choose ? MenuAction::SendEsc : MenuAction::None;
    case kQuit:
      return choose ? MenuAction::Quit : MenuAction::None;
    default:
      break;
  }
  // The switch has dealt with every negative entry, so this one is a valid place in the table.
  const SettingRow& row = SettingRows()[static_cast<std::size_t>(entry)];
  if (row.menu.kind != MenuKind::Value) {
    if (!choose && step < 0) return MenuAction::None;
    page_ = row.menu.kind == MenuKind::KeysPage ? MenuPage::Keys : MenuPage::Pad;
    mainSelected_ = selected;
    selected_ = 0;
  } else {
    StepSetting(row, step);
    // The note belongs to a value that differs from the one at opening: stepping back to that
    // value leaves the note cleared. Some notes matter only while a recording runs.
    if (!row.menu.note.empty() && !row.same(choices_, atOpen_) &&
        (!row.menu.noteWhileRecording || recording_))
      SetNote(row.menu.note);
  }
  Build();
  return MenuAction::None;
}

void MachineMenu::ChooseKeyRow(int row, bool clear) {
  if (!clear) {
    // Only arms the capture; the mapping changes when TakeKey gets the key.
    capturing_ = true;
    SetNote("");
    Build();
    return;
  }
  // The row as the plain machine has it: its own key sends it, and the keys that sent it besides
  // are themselves again.
  const HostKey pc = kGameKeys[row];
  // If A and P both send P, clearing P's row makes A send A again. Keys that send something else
  // are left alone.
  KeyMap map = choices_.keys;
  for (std::size_t k = 0; k < kHostKeys; ++k)
    if (map.keys[k] == pc) map.keys[k] = static_cast<HostKey>(k);
  // Set separately because the loop touches only keys that send pc, and pc's own key may have been
  // given another job.
  map.keys[static_cast<std::size_t>(pc)] = pc;
  Accept(map);
  Build();
}

void MachineMenu::ChoosePadRow(int row, int step) {
  std::optional<HostKey>& slot = choices_.keys.pad[static_cast<std::size_t>(row)];
  int at = -1;  // none
  for (int i = 0; i < kPadChoiceCount; ++i)
    if (slot == kPadChoices[i]) at = i;
  // The shift by one makes none position 0 of a ring of 14. From none, Left gives 0 - 1, which
  // wraps to 13 and so to index 12, the last choice; Right from there comes round to none.
  at = Wrap(at + 1 + (step < 0 ? -1 : 1), kPadChoiceCount + 1) - 1;
  slot = at < 0 ? std::nullopt : std::optional<HostKey>(kPadChoices[at]);
  Build();
}

// The picked key joins the name; Rub out takes the last one back (or, with none picked, rubs out
// what the game has already); Enter hands the host the keys to type.
MenuAction MachineMenu::ChooseLetter() {
  const auto add = [&](HostKey k) {
    // Stops one short of kMaxTyped, leaving a place for the Enter that ends the name; further
    // letters are dropped silently.
    if (typedCount_ < kMaxTyped - 1) typed_[typedCount_++] = k;
  };
  if (selected_ >= kFirstLetterRow && selected_ < kSpaceRow) {
    add(KeyOfCharacter(kLetterRows[selected_ - kFirstLetterRow][letterColumn_]));
  } else if (selected_ == kSpaceRow) {
    add(HostKey::Space);
  } else if (selected_ == kRubOutRow) {
    // After A and B, two rub-outs empty the name, and a third adds a Backspace for the game. A
    // Backspace is not taken back by another rub-out: each further one adds to them.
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
  // Cleared first, so one key ends the capture whether it is taken, refused or a cancel.
  capturing_ = false;
  if (player != HostKey::Esc && !IsMachineKey(player)) {
    KeyMap map = choices_.keys;
    // Replaces whatever this key sent before, while other keys that send the same PC key keep
    // doing so. Accept refuses the map if that leaves a needed key without a sender.
    map.keys[static_cast<std::size_t>(player)] = kGameKeys[selected_];
    Accept(map);
  }
  Build();
  return MenuAction::None;
}

MenuAction MachineMenu::Press(MenuInput input) {
  if (!open_) return MenuAction::None;
  if (capturing_) {
    // Cancels by way of TakeKey, which also redraws the row. Other inputs are ignored, as the key
    // itself has to arrive through TakeKey.
    if (input == MenuInput::Back) TakeKey(HostKey::Esc);
    return MenuAction::None;
  }
  const int last = rowCount_ - 1;
  // The last row is Back on each page except the main one, where it is Quit.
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
      // Del borrows the rub-out row for one call. The selection is then restored and the rows
      // built again, because ChooseLetter has just drawn them without the brackets of the real
      // selection.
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
      // Only the Letters page carries the selection in its text, as brackets; the other pages'
      // texts stay the same when it moves.
      if (page_ == MenuPage::Letters) Build();
      return MenuAction::None;
    case MenuInput::Down:
      selected_ = Wrap(selected_ + 1, rowCount_);
      if (page_ == MenuPage::Letters) Build();
      return MenuAction::None;
    case MenuInput::Back:
      // Back closes the menu from the main page; elsewhere it leaves the switch for the shared
      // return to the main page, as Enter on the Back row does.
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
  // The selection must not move during a capture, since TakeKey uses it to find the PC key being
  // set.
  if (!open_ || capturing_ || row < 0 || row >= rowCount_ || row == selected_) return;
  selected_ = row;
  if (page_ == MenuPage::Letters) Build();
}

MenuAction MachineMenu::Click(int row, double onBar, int column) {
  if (!open_ || row < 0 || row >= rowCount_) return MenuAction::None;
  if (capturing_) return MenuAction::None;
  selected_ = row;
  if (page_ == MenuPage::Letters && row >= kFirstLetterRow && row < kSpaceRow) {
    // The column counts characters, not cells: 13 falls in cell 4, which is E in the first row.
    // Anything outside the 27 characters picks no letter.
    if (column < 0 || column >= kLetterCells * kCellWidth) return MenuAction::None;
    letterColumn_ = column / kCellWidth;
  }
  // A negative onBar means the click was not on the bar. Only numbers on the main page have a bar,
  // so the entry looked up here is a table index.
  if (rows_[static_cast<std::size_t>(row)].bar >= 0 && onBar >= 0) {
    const SettingRow& s = SettingRows()[static_cast<std::size_t>(entries_[static_cast<std::size_t>(row)])];
    const double across = std::min(onBar, 1.0);
    // Rounds to the nearest tenth: in a range of 0 to 100, 0.34 across gives 30 and 0.36 gives 40.
    const int tenths = std::clamp(static_cast<int>(across * kSteps + 0.5), 0, kSteps);
    ReadSetting(s, s.key, std::to_string(s.min + tenths * (s.max - s.min) / kSteps), choices_);
    Build();
    return MenuAction::None;
  }
  // Any other click acts as Enter on the row just selected.
  return Press(MenuInput::Choose);
}

}  // namespace kal
