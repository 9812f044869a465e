/*
 * Turns the player's settings into text and back by walking one constant table, whose rows hold a
 * setting's section, names and help together with four functions: read, write, same and take. A
 * lookup by section and key, or by a tab's name, picks the row. The row's read then reaches the
 * ReadValue overload for its field's type, and its write goes back through WriteValue into key and
 * value entries. The two map rows hand their lines to the key map's own parser and formatter
 * instead. A row's position in the table is also its bit in a SettingRowSet.
 */
#include "host/settings/settings_table.h"

#include <charconv>
#include <optional>
#include <type_traits>

namespace kal {

// from_chars skips no spaces and takes no leading plus, so "-5" is read while "+5" and " 5" are
// refused, as is a number too large for an int. The check on p refuses trailing text, but "12x"
// has already put 12 into out by then: a caller must not use out after false.
bool ParseInt(std::string_view text, int& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty();
}

// WxH, or WxH+X+Y (X and Y may be negative: -X as in X11 geometry is not taken, +-X is).
bool ParseWindow(const std::string& v, WindowPlace& out) {
  // For "1280x960+10+-20" the x is at 4 and the first plus at 8, so the width is "1280" and the
  // height the three characters "960". In "640x480-5-5" there is no plus, the height's text is
  // "480-5-5", and ParseInt refuses it.
  const auto x = v.find('x');
  if (x == std::string::npos) return false;
  const auto plus = v.find('+', x);
  // Filled in piece by piece and copied to out only at the very end, so a refused text leaves the
  // caller's place as it was.
  WindowPlace w;
  if (!ParseInt(std::string_view(v).substr(0, x), w.w)) return false;
  const std::string_view h =
      std::string_view(v).substr(x + 1, plus == std::string::npos ? std::string::npos : plus - x - 1);
  if (!ParseInt(h, w.h)) return false;
  // The bounds themselves are taken: 64x48 and 16384x16384 pass, 63x48 does not.
  if (w.w < 64 || w.h < 48 || w.w > 16384 || w.h > 16384) return false;
  if (plus != std::string::npos) {
    // The place needs both numbers. With the pluses at 8 and 11, "1280x960+10+-20" gives 10 and
    // -20; "1280x960+10" has no second plus and is refused whole, not read as a bare size.
    const auto plus2 = v.find('+', plus + 1);
    if (plus2 == std::string::npos) return false;
    int px = 0, py = 0;
    if (!ParseInt(std::string_view(v).substr(plus + 1, plus2 - plus - 1), px)) return false;
    if (!ParseInt(std::string_view(v).substr(plus2 + 1), py)) return false;
    // A desktop's coordinates are 16-bit: a place beyond them is no place, and a larger one would
    // overflow the window's arithmetic.
    if (px < kWindowPlaceMin || px > kWindowPlaceMax || py < kWindowPlaceMin || py > kWindowPlaceMax)
      return false;
    // Set together or not at all: a bare WxH leaves both unset, which WriteValue takes as a size
    // without a place.
    w.x = px;
    w.y = py;
  }
  out = w;
  return true;
}

namespace {

// Rows are recognised as yes-or-no rows by the address of this array, not by its words. A row with
// its own copy of the two words would lose the other spellings in ReadValue and the short answer
// in WhatItTakes.
constexpr std::string_view kYesNo[] = {"no", "yes"};
constexpr std::string_view kScaleModes[] = {"sharp", "integer"};        // ScaleMode's order
constexpr std::string_view kPhosphors[] = {"white", "green", "amber"};  // Phosphor's order
// A bool's words stand in the order false, true: "hercules" is second because the field it sets is
// Settings::hercules.
constexpr std::string_view kAdapters[] = {"cga", "hercules"};

// How a value of each kind of field is read and written.
bool ReadValue(const SettingRow& row, std::string_view v, int& out) {
  // Read into a local first, since ParseInt may write its result before it refuses the text, and a
  // number outside the row's range must not reach out either. For the volume row "100" is taken
  // and "101" is not.
  int n = 0;
  if (!ParseInt(v, n) || n < row.min || n > row.max) return false;
  out = n;
  return true;
}
std::string WriteValue(const SettingRow&, int v) {
  return std::to_string(v);
}

bool ReadValue(const SettingRow& row, std::string_view v, bool& out) {
  // A bool field's row must have at least two words, as both are looked at without a check of the
  // size.
  if (v == row.words[0] || v == row.words[1]) {
    out = v == row.words[1];
    return true;
  }
  // A hand-written file may say it the other ways people say yes and no.
  if (row.words.data() != kYesNo) return false;
  // Only reached for rows that use kYesNo: "on" is good for fullscreen, but the adapter row takes
  // nothing besides "cga" and "hercules".
  if (v == "true" || v == "on" || v == "1") {
    out = true;
  } else if (v == "false" || v == "off" || v == "0") {
    out = false;
  } else {
    return false;
  }
  return true;
}
std::string WriteValue(const SettingRow& row, bool b) {
  return std::string(row.words[b ? 1 : 0]);
}

// The position of the word is the enumerator's value, so a row's words must follow the enum's
// order, counted from zero. Reordering one without the other would silently change what a kept
// word means.
template <typename E>
requires std::is_enum_v<E>
bool ReadValue(const SettingRow& row, std::string_view v, E& out) {
  for (std::size_t i = 0; i < row.words.size(); ++i) {
    if (v == row.words[i]) {
      out = static_cast<E>(i);
      return true;
    }
  }
  return false;
}
template <typename E>
requires std::is_enum_v<E> std::string WriteValue(const SettingRow& row, E e) {
  // Indexes the words with no check: an enumerator added to the type needs its word in the row
  // too.
  return std::string(row.words[static_cast<std::size_t>(e)]);
}

// An address of the online board: http:// or https://, then printable characters with no space,
// quote or '#' (which would start a comment in the file); nothing else is ever sent anywhere.
bool ReadValue(const SettingRow&, std::string_view v, std::string& out) {
  // The 256 characters count the whole address, scheme included.
  if (!(v.starts_with("http://") || v.starts_with("https://")) || v.size() > 256) return false;
  const std::string_view rest = v.substr(v.find("//") + 2);
  if (rest.empty() || rest.front() == '/') return false;
  // Bytes outside ASCII fall out here whether char is signed or not: they are either negative,
  // hence below the space, or above '~'.
  for (const char c : v)
    if (c <= ' ' || c > '~' || c == '"' || c == '\'' || c == '#' || c == '\\') return false;
  out = std::string(v);
  return true;
}
std::string WriteValue(const SettingRow&, const std::string& v) {
  return v;
}

bool ReadValue(const SettingRow&, std::string_view v, WindowPlace& out) {
  return ParseWindow(std::string(v), out);
}
std::string WriteValue(const SettingRow&, const WindowPlace& w) {
  std::string text = std::to_string(w.w) + "x" + std::to_string(w.h);
  // A negative coordinate comes out as "+-20", the one form ParseWindow reads back. With either
  // coordinate unset only the size is written.
  if (w.x && w.y) text.append("+").append(std::to_string(*w.x)).append("+").append(std::to_string(*w.y));
  return text;
}

// Reads the plain value inside an optional. A refused text leaves the optional as it was, and no
// text can unset it. It has to stand after the other overloads, because the call within finds only
// the ones declared above it.
template <typename T>
bool ReadValue(const SettingRow& row, std::string_view v, std::optional<T>& out) {
  T value{};
  if (!ReadValue(row, v, value)) return false;
  out = value;
  return true;
}

// Lets WriteField tell at compile time whether a field can be unset.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The row's four operations on one field of Settings.
template <auto Field>
bool ReadField(const SettingRow& row, std::string_view, std::string_view value, Settings& s, std::string&) {
  // Works on a copy and stores it only when the text was taken, so a refusal leaves the settings
  // unchanged. The reason string stays untouched too; ReadTabSetting then puts WhatItTakes in its
  // place.
  auto v = s.*Field;
  if (!ReadValue(row, value, v)) return false;
  s.*Field = v;
  return true;
}
template <auto Field>
void WriteField(const SettingRow& row, const Settings& s, SettingEntries& out) {
  const auto& v = s.*Field;
  // An unset optional gives no entry at all, which keeps "unset" apart from any value it could
  // have.
  if constexpr (IsOptional<std::remove_cvref_t<decltype(v)>>::value) {
    if (v) out.emplace_back(std::string(row.key), WriteValue(row, *v));
  } else {
    out.emplace_back(std::string(row.key), WriteValue(row, v));
  }
}
template <auto Field>
bool SameField(const Settings& a, const Settings& b) {
  return a.*Field == b.*Field;
}
// Copies an optional with its unset state, so this is also the way a setting goes back to unset,
// which reading a text cannot do.
template <auto Field>
void TakeField(const Settings& from, Settings& to) {
  to.*Field = from.*Field;
}

// The player's maps, a section each: every key of the section is an entry (PLAYERKEY = PCKEY,
// BUTTON = PCKEY), read and written by the map's own lines (machine/key_map.h).
bool ReadKeyEntry(const SettingRow&, std::string_view key, std::string_view value, Settings& s,
                  std::string& why) {
  // The parser writes straight into the settings' map and returns the fault's text, or nothing
  // when the line was taken.
  const auto fault = ParseKeyLine(key, value, s.keys);
  if (fault) why = *fault;
  return !fault;
}
bool ReadPadEntry(const SettingRow&, std::string_view key, std::string_view value, Settings& s,
                  std::string& why) {
  const auto fault = ParsePadLine(key, value, s.keys);
  if (fault) why = *fault;
  return !fault;
}
// "A = B\n" lines as the map writes them, as entries.
void Entries(const std::string& lines, SettingEntries& out) {
  // Each line must hold " = " and end in a newline, as the arithmetic rests on both. For "Z =
  // Space\n" eq is 1 and end is 9: the key is "Z", the value the five characters from 4, and the
  // next line starts at 10.
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t eq = lines.find(" = ", at), end = lines.find('\n', at);
    out.emplace_back(lines.substr(at, eq - at), lines.substr(eq + 3, end - eq - 3));
    at = end + 1;
  }
}
void WriteKeyEntries(const SettingRow&, const Settings& s, SettingEntries& out) {
  Entries(FormatKeyLines(s.keys), out);
}
void WritePadEntries(const SettingRow&, const Settings& s, SettingEntries& out) {
  Entries(FormatPadLines(s.keys), out);
}
// The two maps live in one KeyMap but are two rows, so each row compares and takes only its own
// half. Using the whole KeyMap here would let a change to the pad carry the keys along.
bool SameKeys(const Settings& a, const Settings& b) {
  return a.keys.keys == b.keys.keys;
}
bool SamePad(const Settings& a, const Settings& b) {
  return a.keys.pad == b.keys.pad;
}
void TakeKeys(const Settings& from, Settings& to) {
  to.keys.keys = from.keys.keys;
}
void TakePad(const Settings& from, Settings& to) {
  to.keys.pad = from.keys.pad;
}

// Ties a row's texts to its field by filling in the four functions for it. A row written without
// this helper, as the two map rows are, must name all four itself, since they are called without a
// check.
template <auto Field>
constexpr SettingRow Row(SettingRow row) {
  row.read = ReadField<Field>;
  row.write = WriteField<Field>;
  row.same = SameField<Field>;
  row.take = TakeField<Field>;
  return row;
}

// The settings, in the order a new file lists them.
constexpr SettingRow kRows[] = {
    Row<&Settings::volume>({
        .section = "machine",
        .key = "volume",
        .comment = "Sound volume, 0 (silent) to 100. In the window: Ctrl+Minus, Ctrl+Plus, Ctrl+0 mutes.",
        .min = 0,
        .max = 100,
        .option = "--volume",
        .metavar = "N",
        .help = "sound volume, 0 to 100 (default 100); a --wav recording hears it too",
        .group = OptionGroup::Sound,
        .menu = {.label = "Volume"},
    }),
    Row<&Settings::fullscreen>({
        .section = "machine",
        .key = "fullscreen",
        .comment = "Start in fullscreen: yes or no (F11 or Alt+Enter switches).",
        .words = kYesNo,
        .switches = {{{"--fullscreen", "yes", "start in fullscreen"},
                      {"--windowed", "no", "start in a window"}}},
        .group = OptionGroup::Window,
        .menu = {.label = "Fullscreen"},
        .tab = false,
    }),
    Row<&Settings::window>({
        .section = "machine",
        .key = "window",
        .comment = "The window's size and place: WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y.",
        .example = "1280x960",
        .group = OptionGroup::Window,
        .tab = false,
    }),
    Row<&Settings::scale>({
        .section = "machine",
        .key = "scale",
        .comment = "Scaling: sharp (the 4:3 shape, crisp edges) or integer (whole multiples only).",
        .words = kScaleModes,
        .option = "--scale-mode",
        .metavar = "MODE",
        .help = "sharp (the default: the 4:3 shape, crisp pixels, a blended seam where a factor is not "
                "whole) or integer (whole multiples on each axis, centred on black)",
        .group = OptionGroup::Window,
        .menu = {.label = "Scale"},
        .tabAlias = "scale-mode",
    }),
    Row<&Settings::colour>({
        .section = "machine",
        .key = "colour",
        .comment = "The phosphor: white, green or amber (unset: white on CGA, green on Hercules).",
        .example = "white",
        .words = kPhosphors,
        .option = "--colour",
        .metavar = "PHOSPHOR",
        .help = "the phosphor of the window's foreground: white, green or amber (default white for CGA, "
                "green for Hercules); screenshots stay black and white",
        .group = OptionGroup::Window,
        .menu = {.label = "Colour"},
    }),
    Row<&Settings::pauseOnFocusLoss>({
        .section = "machine",
        .key = "pause-on-focus-loss",
        .comment = "Stand still while the window is in the background: yes or no.",
        .words = kYesNo,
        .switches = {{{"--no-pause-on-focus-loss", "no",
                       "keep the PC running while the window is unfocused or minimised"}}},
        .group = OptionGroup::Window,
        .menu = {.label = "Pause on focus loss"},
    }),
    Row<&Settings::earlyFrames>({
        .section = "machine",
        .key = "early-frames",
        .comment = "A key starts the next frame at once, at most half a frame early: yes, or no for "
                   "the fixed grid.",
        .words = kYesNo,
        .switches = {{{"--no-early-frames", "no",
                       "keep every frame on the fixed grid of the frame rate, even when a key comes"}}},
        .group = OptionGroup::Window,
    }),
    Row<&Settings::hercules>({
        .section = "machine",
        .key = "adapter",
        .comment = "The adapter: cga (640x200) or hercules (720x348).",
        .words = kAdapters,
        .switches = {{{"--hercules", "hercules", "emulate a Hercules monochrome adapter (720x348)"},
                      {"--cga", "cga", "emulate the colour adapter (640x200, the default)"}}},
        .group = OptionGroup::Game,
        .menu = {.label = "Adapter", .note = "The adapter changes at the next start"},
        .tabAlias = "hercules",
        .tabAliasWords = kYesNo,
    }),
    Row<&Settings::autoFire>({
        .section = "machine",
        .key = "auto-fire",
        .comment = "While fire is held, fire as fast as the game takes shots: yes or no.",
        .words = kYesNo,
        .switches = {{{"--auto-fire", "yes", "while fire is held, fire as fast as the game takes shots"},
                      {"--no-auto-fire", "no", "one shot for each press of fire (the default)"}}},
        .group = OptionGroup::Input,
        .menu = {.label = "Auto-fire"},
    }),
    Row<&Settings::speed>({
        .section = "machine",
        .key = "speed",
        .comment = "The game's speed in percent of its pace: 100, 90, 80, 70 or 60.",
        .words = kGameSpeedWords,
        .option = "--speed",
        .metavar = "PERCENT",
        .help = "the game's speed: 100 (the default), 90, 80, 70 or 60 percent of its pace, for more "
                "time to react; --fps, when given, names the frame rate instead",
        .group = OptionGroup::Game,
        .menu = {.label = "Speed",
                 .note = "The speed changes at the next start",
                 .noteWhileRecording = true,
                 .unit = "%",
                 .descending = true},
    }),
    Row<&Settings::escGuard>({
        .section = "machine",
        .key = "esc-guard",
        .comment = "Hold back a first Esc until a second within two seconds confirms it: yes or no.",
        .words = kYesNo,
        .switches = {{{"--no-esc-guard", "no", "let the first Esc give up the game (or quit) at once"}}},
        .group = OptionGroup::Input,
        .menu = {.label = "Esc guard"},
    }),
    Row<&Settings::board>({
        .section = "machine",
        .key = "board",
        .comment = "The online board your games may be sent to (after each game you are asked): "
                   "an http:// or https:// address.",
        .example = "http://127.0.0.1:8080",
        .option = "--board",
        .metavar = "URL",
        .help = "the online board that --submit and the offer after each game send to (default: none)",
        .group = OptionGroup::Game,
        .tab = false,  // the page's own address option for its visit, never a kept setting
    }),
    {
        .section = "keys",
        .comment = "Your keys: KEY = PCKEY, the PC key a key of yours sends (script key names, or none).",
        .example = "Z = Space",
        .option = "--keys",
        .metavar = "KEY=PCKEY",
        .help = "for this run, a key of yours sends that PC key (none: nothing), as the [keys] section's "
                "lines do; again for each key, the file's map left aside",
        .group = OptionGroup::Input,
        .menu = {.label = "Keys...", .kind = MenuKind::KeysPage},
        .tabAlias = "key",
        .read = ReadKeyEntry,
        .write = WriteKeyEntries,
        .same = SameKeys,
        .take = TakeKeys,
    },
    {
        .section = "pad",
        .comment = "Pad buttons (south east west north start lshoulder rshoulder) = PCKEY, or none.",
        .example = "west = Esc",
        .option = "--pad",
        .metavar = "BUTTON=PCKEY",
        .help = "for this run, a pad button sends that PC key (none: nothing), as the [pad] section's "
                "lines do; again for each button, the file's map left aside",
        .group = OptionGroup::Input,
        .menu = {.label = "Pad buttons...", .kind = MenuKind::PadPage},
        .read = ReadPadEntry,
        .write = WritePadEntries,
        .same = SamePad,
        .take = TakePad,
    },
};
// DifferingRows sets one bit for each row by its index, so the set must be at least as large as
// the table.
static_assert(std::size(kRows) <= SettingRowSet().size(), "a write names its rows in a SettingRowSet");

}  // namespace

// A group added to the enum needs a case here, or its name comes out empty.
std::string_view OptionGroupName(OptionGroup g) {
  switch (g) {
    case OptionGroup::Game:
      return "Game";
    case OptionGroup::Window:
      return "Window";
    case OptionGroup::Sound:
      return "Sound";
    case OptionGroup::Input:
      return "Input and recording";
    case OptionGroup::Settings:
      return "Settings file";
    case OptionGroup::Information:
      return "Information";
  }
  return "";
}

// The table lasts as long as the program, so this span and the row pointers handed out by
// FindSettingRow never go stale.
std::span<const SettingRow> SettingRows() {
  return kRows;
}

bool KnownSettingsSection(std::string_view section) {
  if (section.empty()) return true;  // the top of the file, before any header
  for (const SettingRow& row : kRows)
    if (row.section == section) return true;
  return false;
}

// A row without a key answers for every key of its section: "keys" with "Z" finds the map's row,
// and whether Z is a key at all is left to that row's read. In "machine" the key must match
// exactly, or the result is null.
const SettingRow* FindSettingRow(std::string_view section, std::string_view key) {
  if (section.empty()) section = "machine";
  for (const SettingRow& row : kRows)
    if (row.section == section && (row.key == key || row.key.empty())) return &row;
  return nullptr;
}

// For a map row the text carries its own key and is cut at the first '=': "Z=Esc" becomes "Z" and
// "Esc", with any spaces passed on as they are. On false, why may still be empty for a row that
// has a key.
bool ReadSettingText(const SettingRow& row, std::string_view text, Settings& s, std::string& why) {
  if (!row.key.empty()) return row.read(row, row.key, text, s, why);
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    why = std::string(row.metavar).append(", not ").append(text);
    return false;
  }
  return row.read(row, text.substr(0, eq), text.substr(eq + 1), s, why);
}

// Empty both for a map row, which has no single value, and for an optional that is unset.
std::string SettingText(const SettingRow& row, const Settings& s) {
  if (row.key.empty()) return {};
  SettingEntries entries;
  row.write(row, s, entries);
  return entries.empty() ? std::string() : entries.front().second;
}

// Carries over only what changed between was and now, leaving the rest of kept alone. If the
// volume goes from 100 to 80 while kept has 50 and another scale, kept gets 80 and holds on to its
// scale. The result tells whether kept itself changed: had it been at 80 already, the answer is
// false.
bool TakeChangedRows(const Settings& was, const Settings& now, Settings& kept) {
  const SettingRowSet changed = DifferingRows(was, now);
  const Settings before = kept;
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (changed[i]) kRows[i].take(now, kept);
  return !(kept == before);
}

std::string WhatItTakes(const SettingRow& row) {
  // The range stands in for a list of words: the volume row gives "a number from 0 to 100", the
  // colour row below "one of white, green, amber".
  if (row.words.empty())
    return std::string("a number from ")
        .append(std::to_string(row.min))
        .append(" to ")
        .append(std::to_string(row.max));
  if (row.words.data() == kYesNo) return "yes or no";
  std::string words = "one of ";
  for (std::size_t i = 0; i < row.words.size(); ++i) words.append(i == 0 ? "" : ", ").append(row.words[i]);
  return words;
}

namespace {

// The row a tab's NAME names, by its own name or its older one.
const SettingRow* FindTabRow(std::string_view name, bool& byAlias) {
  for (const SettingRow& row : kRows) {
    if (!row.tab) continue;
    const std::string_view own = row.key.empty() ? row.section : row.key;
    // Set anew for each row, so on return it speaks of the row that was found. The test for an
    // empty alias keeps an empty name from matching a row that has none.
    byAlias = name == row.tabAlias && !row.tabAlias.empty();
    if (name == own || byAlias) return &row;
  }
  return nullptr;
}

}  // namespace

// Three answers in one: nullopt when the value was taken, an empty string when no row has that
// name, and otherwise what is wrong with the value. ReadTabSettings tells the last two apart by
// the emptiness.
std::optional<std::string> ReadTabSetting(std::string_view name, std::string_view value, Settings& s) {
  bool byAlias = false;
  const SettingRow* row = FindTabRow(name, byAlias);
  if (row == nullptr) return std::string();
  std::string why;
  if (row->key.empty()) {
    if (ReadSettingText(*row, value, s, why)) return std::nullopt;
    return why;
  }
  std::string word(value);
  // Only an alias with words of its own needs translating. "scale-mode" has none, so its value
  // goes to the row as it is.
  if (byAlias && !row->tabAliasWords.empty()) {
    // The older name's own words, by their place among the row's: hercules=yes is the second.
    SettingRow asAlias = *row;
    // The copy makes the bool reader judge by the alias's words, and since these are kYesNo,
    // "hercules=on" works as well. The position found then picks the row's own word: yes is 1, and
    // word 1 of the adapter row is "hercules".
    asAlias.words = row->tabAliasWords;
    bool on = false;
    if (!ReadValue(asAlias, value.empty() ? std::string_view("yes") : value, on))  // alone: yes
      return WhatItTakes(asAlias);
    word = std::string(row->words[on ? 1 : 0]);
  }
  // The row reads the translated word like any other, so an alias passes the same checks as the
  // setting's present name.
  if (row->read(*row, row->key, word, s, why)) return std::nullopt;
  return why.empty() ? WhatItTakes(*row) : why;
}

// Lists the present names only; the aliases are still read but not offered.
std::string TabSettingNames() {
  std::string names;
  for (const SettingRow& row : kRows)
    if (row.tab) names.append(names.empty() ? "" : ", ").append(row.key.empty() ? row.section : row.key);
  return names;
}

// Writes what ReadTabSettings reads back: "volume=80" for a plain row, "keys=Z=Space" for a map's
// entry, with the section in front. An unset optional gives no line.
std::string FormatTabSettings(const Settings& s) {
  std::string lines;
  for (const SettingRow& row : kRows) {
    if (!row.tab) continue;
    SettingEntries entries;
    row.write(row, s, entries);
    for (const auto& [key, value] : entries) {
      if (row.key.empty())
        lines.append(row.section).append("=").append(key).append("=").append(value).append("\n");
      else
        lines.append(key).append("=").append(value).append("\n");
    }
  }
  return lines;
}

void ReadTabSettings(std::string_view lines, Settings& s, std::string& letGo) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    // Cuts the line off before anything can skip it, so the loop always moves on; a last line
    // without a newline takes all that is left. The line itself is a view into the caller's text
    // and stays valid.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.empty()) continue;
    // An older page kept a map's entries as "key Z=Esc" and "pad south=Space".
    const std::size_t space = line.find(' '), eq = line.find('=');
    // The name ends at whichever comes first, and a missing one counts as npos, the largest value.
    // "key Z=Esc" is cut at the space, 3, and "keys=Z=Esc" at the first '=', 4; both leave "Z=Esc"
    // as the value. A line with neither is refused, so "hercules" needs at least its '=' here.
    const std::size_t cut = space < eq ? space : eq;
    const auto why = cut == std::string_view::npos
                         ? std::optional<std::string>("not NAME=VALUE")
                         : ReadTabSetting(line.substr(0, cut), line.substr(cut + 1), s);
    // A refused line is noted and the rest are still read, so one bad entry does not cost the
    // player the others. The notes are added to whatever letGo already holds.
    if (why) letGo.append(line).append(": ").append(why->empty() ? "no such setting" : *why).append("\n");
  }
}

// Bit i stands for row i of the table, the same order that SettingRows gives and TakeChangedRows
// walks.
SettingRowSet DifferingRows(const Settings& a, const Settings& b) {
  SettingRowSet differ;
  for (std::size_t i = 0; i < std::size(kRows); ++i) differ[i] = !kRows[i].same(a, b);
  return differ;
}

}  // namespace kal
