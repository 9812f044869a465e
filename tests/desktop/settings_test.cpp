/*
 * Tests the settings file from text to values and back, first on strings in memory and then on
 * real files in a temporary directory. The parsing tables feed text to ParseSettings and compare
 * the settings and the warning. The editing tables run EditSettings on a file's text and parse the
 * result again, so reader and writer are held to the same grammar. The later tests go through
 * WriteSettings and ReadSettings and look at what stays on disk: scratch files, links, FIFOs,
 * oversized files and a write cut short by a size limit.
 */
#include "desktop/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings/settings_table.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// One row of the parsing table. The whole Settings value is compared, so a row also proves that
// the keys it does not mention kept their defaults.
struct ParseCase {
  const char* name;
  std::string text;
  Settings want;
  const char* warning;  // a part of the one warning line, or "" for none
};

// Starts from the defaults, so a row spells out just what differs from them. The parameter is a
// plain function pointer, which a lambda converts to as long as it captures nothing.
Settings With(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

// Reading never gives up at a fault: a line that cannot be read costs its own key and a warning,
// and the good lines around it still count. A [keys] map is the exception, as it is judged as a
// whole.
TEST(Settings, ParsesEachKeyAndKeepsDefaultsForWhatItCannotRead) {
  const ParseCase cases[] = {
      {"empty file", "", Settings{}, ""},
      {"comments only", "# nothing\n; nor this\n[machine]\n", Settings{}, ""},
      {"every key",
       "[machine]\nvolume = 40\nfullscreen = yes\nwindow = 800x600+10+-20\nscale = integer\n"
       "colour = amber\npause-on-focus-loss = no\nadapter = hercules\n",
       With([](Settings& s) {
         s.volume = 40;
         s.fullscreen = true;
         // In +10+-20 the plus signs separate the parts and the minus belongs to the number, so x
         // is 10 and y is -20.
         s.window = WindowPlace{800, 600, 10, -20};
         s.scale = ScaleMode::Integer;
         s.colour = Phosphor::Amber;
         s.pauseOnFocusLoss = false;
         s.hercules = true;
       }),
       ""},
      {"a size without a place", "[machine]\nwindow = 1024x768\n", With([](Settings& s) {
         // Without a +x+y part the size alone is taken, and the last two members stay as empty
         // braces leave them.
         s.window = WindowPlace{1024, 768, {}, {}};
       }),
       ""},
      {"comments after values", "[machine]\nvolume = 30   # quieter\nscale = integer ; crisp\n",
       With([](Settings& s) {
         // Both # and ; end a value, and the blanks before them are dropped: "30   # quieter"
         // reads as 30.
         s.volume = 30;
         s.scale = ScaleMode::Integer;
       }),
       ""},
      {"volume out of range", "[machine]\nfullscreen = yes\nvolume = 101\n",
       With([](Settings& s) { s.fullscreen = true; }),
       "kaldreon: test.conf:3: '101' is not a value for volume"},
      {"a bad value keeps the rest", "[machine]\nvolume = loud\nadapter = hercules\n",
       With([](Settings& s) { s.hercules = true; }), "test.conf:2: 'loud' is not a value for volume"},
      {"unknown key", "[machine]\nvolume = 20\nturbo = yes\n", With([](Settings& s) { s.volume = 20; }),
       "test.conf:3: unknown key 'turbo'"},
      {"another section", "[video]\nvolume = 20\n", Settings{},
       "test.conf:2: only the [machine], [keys] and [pad] sections are read"},
      {"keys above the header", "volume = 20\n[machine]\nscale = integer\n", With([](Settings& s) {
         // A key before any header belongs to the machine section, and a [machine] header further
         // down carries on with the same settings.
         s.volume = 20;
         s.scale = ScaleMode::Integer;
       }),
       ""},
      {"indented lines are lines of their own", "[machine]\n  volume = 20\n\tfullscreen = yes\n",
       With([](Settings& s) {
         // Some ini dialects take an indented line as a continuation of the one above. Here that
         // would lose fullscreen or spoil volume.
         s.volume = 20;
         s.fullscreen = true;
       }),
       ""},
      {"windows line ends and a byte-order mark", "\xEF\xBB\xBF[machine]\r\nvolume = 20\r\n",
       With([](Settings& s) { s.volume = 20; }), ""},
      {"a long comment", "[machine]\nvolume = 20\n# " + std::string(300, 'x') + "\nadapter = hercules\n",
       With([](Settings& s) {
         // The 300 characters stand in front of the adapter line: a reader with a shorter line
         // buffer would take the rest of the comment for a new line.
         s.volume = 20;
         s.hercules = true;
       }),
       ""},
      {"a line of any length is read whole",
       "[machine]\nvolume = 20\nwindow = " + std::string(300, '1') + "\nadapter = hercules\n",
       With([](Settings& s) {
         s.volume = 20;
         s.hercules = true;
       }),
       "test.conf:3: '111"},
      {"white space of any kind opens a line of its own", "[machine]\nvolume = 20\n\r\v\ffullscreen = yes\n",
       With([](Settings& s) {
         // The \r, \v and \f stand before the key on the same line after the \n, and are skipped
         // like the space and tab above.
         s.volume = 20;
         s.fullscreen = true;
       }),
       ""},
      {"white space inside a section's brackets", "[ keys ]\nZ = Space\n",
       With([](Settings& s) { s.keys.keys[static_cast<std::size_t>(HostKey::Z)] = HostKey::Space; }), ""},
      {"a line without a key", "[machine]\n= 20\n", Settings{}, "test.conf:2: not a 'key = value' line"},
      {"a line that is no setting", "[machine]\nvolume = 20\nthis is not ini\nadapter = hercules\n",
       With([](Settings& s) {
         // The unreadable line stands between two good ones, so the row shows that both the line
         // before it and the line after it are kept.
         s.volume = 20;
         s.hercules = true;
       }),
       "test.conf:3: not a 'key = value' line"},
      {"the first of two faults", "[machine]\nvolume = -1\nscale = blurry\n", Settings{}, "test.conf:2:"},
      {"a window too small", "[machine]\nwindow = 10x10\n", Settings{}, "'10x10' is not a value for window"},
      // A place beyond the desktop's 16-bit coordinates would overflow the window's placement.
      {"a place near INT_MAX", "[machine]\nwindow = 800x600+2147483600+0\n", Settings{},
       "is not a value for window"},
      {"a place below the least", "[machine]\nwindow = 800x600+0+-32769\n", Settings{},
       "is not a value for window"},
      // A map that leaves a key the game needs without a key of the player's is refused whole (the
      // pad's map stands), named at the line that left it so.
      {"nothing sends Space", "[keys]\nZ = Enter\nSpace = none\n[pad]\nwest = Esc\n",
       With([](Settings& s) { ParsePadLine("west", "Esc", s.keys); }),
       "kaldreon: test.conf:3: Nothing would send Space; the default keys are used"},
      {"Esc sends another key", "[machine]\nvolume = 20\n[keys]\nEsc = Q\n",
       With([](Settings& s) { s.volume = 20; }), "test.conf:4: Nothing would send Esc"},
      {"a later line sends it again", "[keys]\nSpace = none\nZ = Space\n", With([](Settings& s) {
         // The map is judged once all its lines are read: after the first line nothing sends
         // Space, after the second Z does, so there is no warning.
         ParseKeyLine("Space", "none", s.keys);
         ParseKeyLine("Z", "Space", s.keys);
       }),
       ""},
      {"the farthest places", "[machine]\nwindow = 800x600+32767+-32768\n", With([](Settings& s) {
         // These are the two ends of the accepted range. One step below the lower end, -32769, is
         // refused in a row above.
         s.window = WindowPlace{800, 600, 32767, -32768};
       }),
       ""},
  };
  for (const ParseCase& c : cases) {
    // The second argument is the file name the warnings begin with, followed by the line number,
    // as in "test.conf:3:".
    const SettingsRead r = ParseSettings(c.text, "test.conf");
    EXPECT_EQ(r.settings, c.want) << c.name;
    // A row without a warning needs its own check: find("") succeeds on any string, so the search
    // below would let an unexpected warning pass.
    if (c.warning[0] == '\0') {
      EXPECT_EQ(r.warning, "") << c.name;
    } else {
      EXPECT_NE(r.warning.find(c.warning), std::string::npos) << c.name << ": " << r.warning;
      EXPECT_EQ(r.warning.find('\n'), std::string::npos) << c.name << ": one line";
    }
  }
}

// The writer changes the rows named and keeps every other line the player wrote; what it writes
// reads back as the settings it was given, with no warning.
TEST(Settings, AWriteChangesOnlyTheKeysNamedAndKeepsThePlayersLines) {
  // The comment the writer puts above a fullscreen line it adds. It is written out here, so a
  // change of its wording in the settings table has to be made here as well.
  const std::string fullscreenComment = "# Start in fullscreen: yes or no (F11 or Alt+Enter switches).";
  const struct {
    const char* name;
    std::string text;
    void (*change)(Settings&);
    // Naming a row is not the same as changing it: the rows named are the ones the writer may set,
    // while the values come from the settings passed along with them.
    std::vector<std::string_view> keys;  // the rows named
    std::string want;
  } cases[] = {
      {"a changed value keeps its line's comment",
       "# my settings\n[machine]\nvolume = 80   # quiet evenings\n\nfullscreen = no\n",
       [](Settings& s) { s.volume = 50; },
       {"volume"},
       "# my settings\n[machine]\nvolume = 50   # quiet evenings\n\nfullscreen = no\n"},
      {"a key the file lacks goes at the end of its section, with its comment",
       "[machine]\nvolume = 80\n\n",
       [](Settings& s) { s.fullscreen = true; },
       {"fullscreen"},
       "[machine]\nvolume = 80\n" + fullscreenComment + "\nfullscreen = yes\n\n"},
      {"keys above any header are the machine's",
       "volume = 80\n",
       [](Settings& s) { s.fullscreen = true; },
       {"fullscreen"},
       "volume = 80\n" + fullscreenComment + "\nfullscreen = yes\n"},
      {"a file of another section gets a machine section",
       "[video]\ngamma = 2\n",
       [](Settings& s) { s.fullscreen = true; },
       {"fullscreen"},
       "# [video]\n# gamma = 2\n[machine]\n" + fullscreenComment + "\nfullscreen = yes\n"},
      {"lines no setting reads become comments",
       "[machine]\nturbo = yes\nthis is no setting\nvolume = 80\n[video]\ngamma = 2\n",
       [](Settings& s) { s.volume = 50; },
       {"volume"},
       "[machine]\n# turbo = yes\n# this is no setting\nvolume = 50\n# [video]\n# gamma = 2\n"},
      {"a bad value gives way to the default, a good one stays as written",
       "[machine]\nscale = blurry\nfullscreen = true\nvolume=80\n",
       [](Settings& s) { s.volume = 50; },
       {"volume"},
       "[machine]\nscale = sharp\nfullscreen = true\nvolume=50\n"},
      {"windows line ends and a byte-order mark",
       "\xEF\xBB\xBF[machine]\r\nvolume = 80\r\n",
       [](Settings& s) {
         // The lines added for fullscreen must end in \r\n like the rest of the file, and the
         // byte-order mark must stay in front.
         s.volume = 50;
         s.fullscreen = true;
       },
       {"volume", "fullscreen"},
       "\xEF\xBB\xBF[machine]\r\nvolume = 50\r\n" + fullscreenComment + "\r\nfullscreen = yes\r\n"},
      {"every line of a key given twice",
       "[machine]\nvolume = 80\n  volume = 70\n",
       [](Settings& s) { s.volume = 50; },
       {"volume"},
       "[machine]\nvolume = 50\n  volume = 50\n"},
      {"a value said another way stays",
       "[machine]\nfullscreen = on\n",
       [](Settings& s) { s.fullscreen = true; },
       {"fullscreen"},
       "[machine]\nfullscreen = on\n"},
      {"a last line without its newline",
       "[machine]\nvolume = 80",
       [](Settings& s) { s.fullscreen = true; },
       {"fullscreen"},
       "[machine]\nvolume = 80\n" + fullscreenComment + "\nfullscreen = yes\n"},
      {"a key no longer set becomes a comment",
       "colour = amber ; mine\n",
       [](Settings& s) { s.colour.reset(); },
       {"colour"},
       "# colour = amber ; mine\n"},
      {"a window's place",
       "[machine]\nwindow = 800x600\n",
       [](Settings& s) {
         // A negative x is written behind its plus sign, +-5, the same form the reader accepts.
         s.window = WindowPlace{640, 480, -5, 9};
       },
       {"window"},
       "[machine]\nwindow = 640x480+-5+9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings start from what the text says, not from the defaults. For "scale = blurry" that
    // gives the default scale, which is why the expected output says "scale = sharp" although just
    // volume is named.
    Settings s = ParseSettings(c.text, "test.conf").settings;
    c.change(s);
    // A row's bit is its position in the table, found by subtracting the table's start from the
    // row's address. This holds only while FindSettingRow returns a pointer into the array
    // SettingRows gives. The null check has to come before the subtraction.
    SettingRowSet rows;
    for (const std::string_view key : c.keys) {
      const SettingRow* row = FindSettingRow("machine", key);
      ASSERT_NE(row, nullptr) << key;
      rows.set(static_cast<std::size_t>(row - SettingRows().data()));
    }
    const std::string out = EditSettings(c.text, s, rows);
    EXPECT_EQ(out, c.want);
    // The exact text is not enough: it must also parse to the settings asked for, and without a
    // warning, even where the input held lines that give one.
    const SettingsRead back = ParseSettings(out, "test.conf");
    EXPECT_EQ(back.settings, s);
    EXPECT_EQ(back.warning, "");
  }
  // Editing an empty text with all rows named must give the same bytes as FormatSettings, so the
  // two ways to make a new file cannot drift apart.
  Settings s;
  s.volume = 30;
  EXPECT_EQ(EditSettings("", s, kAllSettingRows), FormatSettings(s)) << "a new file";
}

// Files on which reader and writer once disagreed: each change must read back, without a warning,
// as the settings it wrote.
TEST(Settings, EveryEditReadsBackAsTheChangedSettings) {
  // These rows give no expected text, since the check is that the result reads back right,
  // wherever the writer chose to put its lines.
  const struct {
    const char* name;
    std::string text;
    void (*change)(Settings&);
  } cases[] = {
      {"a new machine section after a last [keys] that gains a key", "[keys]\nZ = Space\n",
       [](Settings& s) {
         // One edit adds in two places: volume needs a [machine] section the file lacks, and B
         // needs a line in the [keys] section already there. A line that landed under the wrong
         // header would not read back as its setting.
         s.volume = 30;
         s.keys.keys[static_cast<std::size_t>(HostKey::B)] = HostKey::Enter;
       }},
      {"a new machine section after a last [pad] and a key added above it",
       "[keys]\nZ = Space\n[pad]\nwest = P\n",
       [](Settings& s) {
         // Three sections change at once: fullscreen needs a new [machine], B goes into [keys] and
         // North into [pad], which follows it.
         s.fullscreen = true;
         s.keys.keys[static_cast<std::size_t>(HostKey::B)] = HostKey::Enter;
         s.keys.pad[static_cast<std::size_t>(PadButton::North)] = HostKey::S;
       }},
      {"lines opened by CR, VT and FF",
       "[machine]\nvolume = 20\n\rfullscreen = yes\n\vscale = integer\n\f adapter = cga\n",
       [](Settings& s) {
         // All three values on the oddly opened lines change. A writer that did not see those
         // lines as settings would leave the old values standing beside the new ones.
         s.fullscreen = false;
         s.scale = ScaleMode::Sharp;
         s.hercules = true;
       }},
      {"a line of 300 characters", "[machine]\nvolume = 20   # " + std::string(300, 'x') + "\n",
       [](Settings& s) { s.volume = 55; }},
      {"a section named with spaces inside its brackets", "[ keys ]\nZ = Space\n",
       [](Settings& s) { s.keys.keys[static_cast<std::size_t>(HostKey::X)] = HostKey::Enter; }},
      {"an empty value before a comment", "[machine]\nvolume = # quiet\n",
       [](Settings& s) { s.volume = 10; }},
      {"a [keys] map the game refused (nothing sends S), and the volume changed", "[keys]\nS = Z\n",
       [](Settings& s) { s.volume = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A warning at this point is not checked, because some of the texts are faulty on purpose. The
    // one after the edit must be empty.
    const SettingsRead before = ParseSettings(c.text, "test.conf");
    Settings s = before.settings;
    c.change(s);
    // The rows come from comparing the settings before and after. In the refused [keys] case that
    // names volume and not the keys, yet the line "S = Z" must not be left to be refused again, or
    // the last check fails.
    const std::string out = EditSettings(c.text, s, DifferingRows(before.settings, s));
    const SettingsRead back = ParseSettings(out, "test.conf");
    EXPECT_EQ(back.settings, s) << out;
    EXPECT_EQ(back.warning, "") << out;
  }
}

TEST(Settings, WhatIsWrittenReadsBackTheSame) {
  test::TempDir dir;
  // The directory "sub" does not exist yet, so the write has to create it as well as the file.
  const std::filesystem::path file = dir.path() / "sub" / "kaldreon.conf";
  EXPECT_EQ(ReadSettings(file).settings, Settings{});  // missing: defaults, no warning
  EXPECT_EQ(ReadSettings(file).warning, "");
  Settings s;
  // Zero is a real volume, the lowest one, and must not be mistaken for an unset value on the way
  // out or back.
  s.volume = 0;
  s.window = WindowPlace{1440, 1080, 5, 7};
  s.colour = Phosphor::Green;
  // WriteSettings returns nothing on success and a message on failure, so std::nullopt is the good
  // result.
  ASSERT_EQ(WriteSettings(file, s), std::nullopt);
  const SettingsRead back = ReadSettings(file);
  EXPECT_EQ(back.settings, s);
  EXPECT_EQ(back.warning, "");
  // Every key is in the written file with a comment above it.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  for (const char* key :
       {"volume", "fullscreen", "window", "scale", "colour", "pause-on-focus-loss", "adapter"})
    EXPECT_NE(text.str().find(key), std::string::npos) << key;
}

// A new file has every row of the table: its section, its comment, then its key with its value (or
// its example, commented out, while it is unset); it reads back as the settings it was made from.
TEST(Settings, ANewFileHasEveryRowWithItsComment) {
  // The first pass leaves window and colour unset, so their example lines are tested; the second
  // sets both, so their real values are.
  for (const bool set : {false, true}) {
    Settings s;
    if (set) {
      s.window = WindowPlace{800, 600, {}, {}};
      s.colour = Phosphor::Amber;
    }
    const std::string text = FormatSettings(s);
    for (const SettingRow& row : SettingRows()) {
      SCOPED_TRACE(std::string(row.key));
      SettingEntries entries;
      // The row writes its own key and value pairs into entries. None means the setting is unset,
      // and the file should then show the example instead.
      row.write(row, s, entries);
      const std::string section = "[" + std::string(row.section) + "]\n";
      const std::string comment = "# " + std::string(row.comment) + "\n";
      // An unset row is shown commented out: a key with its example value, or a map's example line.
      const std::string example = row.key.empty() ? std::string(row.example)
                                                  : std::string(row.key) + " = " + std::string(row.example);
      // A row may give several entries, as a map can. Just the first is looked for, because the
      // comment stands directly above that one.
      const std::string line =
          entries.empty() ? "# " + example + "\n" : entries[0].first + " = " + entries[0].second + "\n";
      // Comment and line are searched for as one string, so they must be neighbours in the file
      // and not merely both present.
      const auto at = text.find(comment + line);
      ASSERT_NE(at, std::string::npos) << text;
      // A missing section fails here too: find then returns npos, the largest value there is,
      // which is never less than at.
      EXPECT_LT(text.find(section), at);
    }
    const SettingsRead back = ParseSettings(text, "new.conf");
    EXPECT_EQ(back.settings, s);
    EXPECT_EQ(back.warning, "");
  }
}

// The old content must survive a write that breaks off part-way, and the directory must hold
// nothing but that file afterwards.
TEST(Settings, AFailedWriteLeavesTheOldFileWhole) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "kaldreon.conf";
  Settings old;
  old.volume = 70;
  ASSERT_EQ(WriteSettings(file, old), std::nullopt);
  // The expected bytes come from FormatSettings and not from reading the file, so this also pins
  // that a first write produces exactly that text.
  const std::string before = FormatSettings(old);

  // A file-size limit smaller than the new file stands for a disk that fills during the write.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write call fails with an error that WriteSettings can report.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Just the soft limit is lowered. The hard one stays, so the process can raise the limit again
  // without special rights.
  tiny.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  Settings changed;
  changed.volume = 10;
  const auto failure = WriteSettings(file, changed);
  // Limit and signal handler are put back before the first assertion on the result. An ASSERT that
  // fails leaves the function at once, and the 64-byte limit would then hold for the tests that
  // follow.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(failure.has_value());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), before);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "no scratch file is left behind";
}

// Players may keep the real file elsewhere and link to it. Renaming a new file over the link's own
// path would put a plain file in its place and leave the target with the old settings.
TEST(Settings, ALinkedFileStaysALink) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "dotfiles");
  const std::filesystem::path target = dir.path() / "dotfiles" / "kaldreon.conf";
  const std::filesystem::path link = dir.path() / "kaldreon.conf";
  dir.Write("dotfiles/kaldreon.conf", "[machine]\nvolume = 20\n");
  std::filesystem::create_symlink(target, link);
  Settings s;
  s.volume = 60;
  ASSERT_EQ(WriteSettings(link, s), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Read through the target's path, not the link's, to show that the new volume reached the real
  // file.
  EXPECT_EQ(ReadSettings(target).settings.volume, 60);
}

// Only a regular file is replaced: a link to a device or a FIFO, or one of those under the name
// itself, is left as it is and the write says why.
TEST(Settings, OnlyARegularFileIsEverReplaced) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.path() / "fifo", dir.path() / "to-fifo.conf");
  std::filesystem::create_symlink("/dev/null", dir.path() / "to-device.conf");
  // The three names cover a FIFO itself, a link to one and a link to a device. Opening a FIFO can
  // block until the other end is opened, so a write that did not look at the file's type first
  // could hang here.
  for (const char* name : {"fifo", "to-fifo.conf", "to-device.conf"}) {
    SCOPED_TRACE(name);
    const auto failure = WriteSettings(dir.path() / name, Settings{});
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("not a regular file"), std::string::npos) << *failure;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "fifo"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "to-device.conf"));
  // The full list of names shows that the refused writes left no scratch file and no new file
  // behind.
  EXPECT_EQ(test::Names(dir.path()), (std::vector<std::string>{"fifo", "to-device.conf", "to-fifo.conf"}));
}

// A write killed half-way leaves its scratch file; the next write takes it away once it is older
// than any write in progress could be, and leaves a fresh one (another run's, being written).
// The player's own files beside it, whatever their names, are never taken for scratch files.
TEST(Settings, StaleScratchFilesGoAtTheNextWrite) {
  test::TempDir dir;
  // The names come close to a scratch file's in different ways: some lack the
  // "kaldreon-unfinished" marker, and the last has it but ends in dots where the real ones have
  // letters and digits. The Xy34Zw name with the marker matches fully and is spared for its age
  // alone.
  const std::vector<std::string> kept = {"kaldreon.conf.Xy34Zw", "kaldreon.conf.backup",
                                         "kaldreon.conf.notes", "kaldreon.conf.kaldreon-unfinished-Xy34Zw",
                                         "kaldreon.conf.kaldreon-unfinished-a.b.c."};
  for (const std::string& name : kept) dir.Write(name, "the player's");
  dir.Write("kaldreon.conf.kaldreon-unfinished-Ab12Cd", "killed");
  // Five minutes stands for older than any write in progress. The times are set after the files
  // are written, since writing makes them new again.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  // The player's files are made just as old as the dead scratch file, so it must be their names
  // that save them.
  for (const std::string& name : kept)
    if (name != "kaldreon.conf.kaldreon-unfinished-Xy34Zw")  // that one is being written now
      std::filesystem::last_write_time(dir.path() / name, old);
  std::filesystem::last_write_time(dir.path() / "kaldreon.conf.kaldreon-unfinished-Ab12Cd", old);
  ASSERT_EQ(WriteSettings(dir.path() / "kaldreon.conf", Settings{}), std::nullopt);
  std::vector<std::string> want = kept;
  want.push_back("kaldreon.conf");
  // The lists are compared element by element, so the expected names have to be in sorted order
  // too.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(test::Names(dir.path()), want);
}

// A file the game cannot read whole, or one a write would make too large to read, is left as it
// is: the write says so and the player's lines stay.
TEST(Settings, AFileThatCannotBeReadWholeIsNeverReplaced) {
  test::TempDir dir;
  // The valid volume line at the top is there on purpose: a reader that stopped at the limit would
  // find good settings and might let the write cut off the rest.
  const std::string huge = "[machine]\nvolume = 20\n# " + std::string(kSettingsMaxBytes + 4096, 'x') + "\n";
  // Just under the limit, but every line is one the writer would keep as a comment ("# ").
  std::string nearly = "[machine]\n";
  while (nearly.size() + 8 < kSettingsMaxBytes) nearly += "turbo\n";
  // With a limit of 16,384 bytes, the loop stops after 2,728 lines of 6 bytes: 10 + 16,368 =
  // 16,378, which can still be read. Putting "# " before each line adds 5,456 bytes and takes the
  // result to about 21,800, over the limit.
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"huge.conf", huge, "cannot be read whole (it is larger than the 16 KB it may be)"},
      {"nearly.conf", nearly, "with the changes it would be larger than the 16 KB it may be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.text);
    Settings s;
    s.volume = 40;
    const auto failure = WriteSettings(dir.path() / c.name, s);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find(c.says), std::string::npos) << *failure;
    // Both refusals must also tell the player what becomes of the change: it holds for this run
    // but is not saved.
    EXPECT_NE(failure->find("the changes count for this run only"), std::string::npos) << *failure;
    // Binary mode, so the comparison is byte for byte with no line ends translated.
    std::ifstream in(dir.path() / c.name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.text);
  }
  EXPECT_EQ(test::Names(dir.path()), (std::vector<std::string>{"huge.conf", "nearly.conf"}));
}

// Unlike a missing file, which gives the defaults silently, a file that is there but cannot be
// read gives the defaults with a warning.
TEST(Settings, AnUnreadableFileWarnsAndGivesTheDefaults) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "kaldreon.conf");  // a directory stands in its place
  ASSERT_EQ(mkfifo((dir.path() / "fifo.conf").c_str(), 0600), 0);   // read, it would wait for ever
  {
    // The braces around this stream close it, and so flush it, before the file is read below.
    std::ofstream huge(dir.path() / "huge.conf");
    // The x's alone fill the limit, and the lines before them push the file over it.
    huge << "[machine]\nvolume = 20\n# " << std::string(kSettingsMaxBytes, 'x') << "\n";
  }
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"kaldreon.conf", "kaldreon.conf: cannot be read (it is not a regular file)"},
      {"fifo.conf", "fifo.conf: cannot be read (it is not a regular file)"},
      {"huge.conf", "huge.conf: cannot be read (it is larger than the 16 KB it may be)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRead r = ReadSettings(dir.path() / c.name);
    // For huge.conf this means that the volume = 20 at its top must not come through: a file too
    // large is refused whole, not read up to the limit.
    EXPECT_EQ(r.settings, Settings{});
    EXPECT_NE(r.warning.find(c.says), std::string::npos) << r.warning;
  }
}

}  // namespace
}  // namespace kal
