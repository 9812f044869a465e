// The machine's menu: what the player may change about the machine from inside the window or the
// browser tab, driven by keys, the mouse or a pad. Plain data and rules, no drawing and no device:
// the host opens it (F1, a pad's Back, a long right click, the page's button), hands it the
// player's input, takes the choices it ends up with and draws it (menu_overlay.h) over the picture.
// While it is open the PC stands still, as it does while the window is in the background.
//
// The main page: Resume, then every setting the settings table offers to the menu, in the table's
// order, each with its label, its value in the row's own words (a number with a bar of tenths of
// its range) and stepped through them, the key and pad maps as pages of their own; then Send game
// to board (the game just played, to the online board where one is set), Letters, Send Esc and
// Quit. The Keys page gives each PC key the game uses the player's keys that send it
// (Enter, then a key, adds one; Del puts the row back to its own key); the Pad page gives each pad
// button a PC key. A map that would leave a key the game needs without any key of the player's is
// refused, and the note says why.
// The Letters page types for a player without a keyboard (a pad, a touch screen): A to Z, the
// digits, a space, a rub-out and Enter, picked with the cursor or a tap; what is picked shows at
// its top, and Enter closes the menu and has the host type it, Enter last, as the PC's own keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/settings/settings.h"

namespace kal {

struct SettingRow;

// The player's input as the menu takes it: the host turns keys, pad buttons and the wheel into
// these (cursor keys and the D-pad move, Enter and south choose, Esc, F1 and east go back).
enum class MenuInput : uint8_t { Up, Down, Left, Right, Choose, Back, Clear };
// The keys that drive the menu, for every backend: the cursor keys (and the keypad's), Tab down,
// Enter and Space choose, Esc and Backspace back, Del clears. None for any other key.
std::optional<MenuInput> MenuInputOf(HostKey key);

// What the host is to do after an input, beyond taking the choices over.
enum class MenuAction : uint8_t { None, Close, SendEsc, Quit, Type, SendGame };

enum class MenuPage : uint8_t { Main, Keys, Pad, Letters };

class MachineMenu {
 public:
  static constexpr int kMaxRows = 16;
  static constexpr std::size_t kText = 48;      // a row's text, its end included
  static constexpr std::size_t kMaxTyped = 32;  // the Letters page's keys, Enter included

  struct Row {
    std::array<char, kText> text{};  // the label and its value
    int bar = -1;                    // 0..10: a bar of that many tenths after the text; -1: none
  };

  // recording: a recording is made or played, which keeps the speed it started with; a new one
  // waits for the next start, and the menu says so.
  void Open(const Settings& now, bool recording = false);
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

  MenuAction Press(MenuInput input);
  // Waiting for the player's key to send the chosen PC key (Keys page): the host hands the next
  // key of the keyboard to TakeKey instead of Press; Esc and F1 cancel.
  bool Capturing() const { return capturing_; }
  MenuAction TakeKey(HostKey player);
  // The mouse: a row pointed at is chosen, a click on it chooses it as Enter does; on a number's
  // bar (onBar: 0..1 across the bar, negative elsewhere) it sets the number where it falls; on the
  // Letters page column (the character the click fell on, MenuLayout::ColumnAt) picks the letter.
  void Point(int row);
  MenuAction Click(int row, double onBar, int column = -1);
  // What Type asks the host to type: the PC's keys in order, Enter last.
  std::span<const HostKey> Typed() const { return {typed_.data(), typedCount_}; }

  const Settings& Choices() const { return choices_; }
  MenuPage Page() const { return page_; }
  std::string_view Title() const;  // "Paused", or the page's name under it
  int RowCount() const { return rowCount_; }
  const Row& RowAt(int i) const { return rows_[static_cast<std::size_t>(i)]; }
  int Selected() const { return selected_; }
  std::string_view Note() const { return note_.data(); }  // why a change was refused, and such

 private:
  void Build();
  void SetNote(std::string_view text);
  MenuAction ChooseMain(int selected, int step);
  void StepSetting(const SettingRow& row, int step);
  void ChooseKeyRow(int row, bool clear);
  void ChoosePadRow(int row, int step);
  MenuAction ChooseLetter();
  bool Accept(const KeyMap& map);

  bool open_ = false;
  bool capturing_ = false;
  MenuPage page_ = MenuPage::Main;
  int selected_ = 0;
  int mainSelected_ = 0;
  Settings choices_;
  Settings atOpen_;
  bool recording_ = false;
  // The main page: each row's entry (an action, or the place of its setting in the table).
  std::array<int, kMaxRows> entries_{};
  int mainRows_ = 0;
  std::array<Row, kMaxRows> rows_{};
  int rowCount_ = 0;
  std::array<char, kText * 2> note_{};
  int letterColumn_ = 0;
  std::array<HostKey, kMaxTyped> typed_{};
  std::size_t typedCount_ = 0;
};

}  // namespace kal
