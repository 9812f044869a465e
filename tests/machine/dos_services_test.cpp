/*
 * Exercises the machine's number parsing, file lookup and text and byte files on a temporary
 * directory, and the way a failure ends the program. A file is opened into a handle, used through
 * it and closed; text that replaces an existing file takes its place only at the close. A stop
 * travels as a ProgramStop exception with the exit code. On a failure the stop handler runs first,
 * then the report goes to the error stream, and only then does the exception reach the caller. The
 * fixture catches it, so one machine can go through many failures.
 */
#include "machine/dos_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

TEST(TextToInteger, AcceptsOnlyWholeNumbers) {
  // Hex digits may fill all 32 bits, so $FFFFFFFF is -1. A decimal's magnitude may not pass
  // 2147483647, so even -2147483648 gives 0. Blanks may lead but not follow, and the sign comes
  // before the $. The result alone does not tell a bad text from a real zero.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"3", 3},
      {" 12", 12},
      {"   -7", -7},
      {"+7", 7},
      {"-7", -7},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$7fffffff", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"0000000000012", 12},
      {"65536", 65536},
      {"70000", 70000},
      // Not numbers: each gives 0.
      {"", 0},
      {" ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"12 ", 0},
      {"1 2", 0},
      {"12a", 0},
      {"\t12", 0},
      {"+-1", 0},
      {"$-1", 0},
      {"$1G", 0},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"99999999999999999999", 0},
      {"$100000000", 0},
      {"0x10", 0},
      {"1e3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(FindGameFile, MatchesWithoutCaseAndKeepsInsideTheDirectory) {
  test::TempDir dir;
  dir.Write("KALDREON.DAT", "x");
  std::filesystem::path found;
  EXPECT_EQ(FindGameFile(dir.path(), "kaldreon.dat", true, found), 0);
  EXPECT_EQ(found.filename(), "KALDREON.DAT");
  EXPECT_EQ(FindGameFile(dir.path(), "KALDREON.DAT", true, found), 0);
  EXPECT_EQ(FindGameFile(dir.path(), "missing.txt", true, found), 2);
  // With false the file need not exist: the lookup succeeds and hands back the path under the name
  // as given.
  EXPECT_EQ(FindGameFile(dir.path(), "new.txt", false, found), 0);
  EXPECT_EQ(found.filename(), "new.txt");
  // Path separators of both kinds, a parent directory and a drive letter give 3, even where the
  // last part names an existing file. The empty name below counts as not found, 2.
  for (const char* bad :
       {"../KALDREON.DAT", "sub/KALDREON.DAT", "sub\\x", "..", "C:KALDREON.DAT", "/etc/passwd"})
    EXPECT_EQ(FindGameFile(dir.path(), bad, true, found), 3) << bad;
  EXPECT_EQ(FindGameFile(dir.path(), "", true, found), 2);
}

// A machine on a temporary game directory whose error stream the test reads.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : m(MachineOptions{.dataDir = dir.path(), .err = &err}) {}

  // Runs f and returns the stop's exit code, or -1 when it did not stop.
  template <typename F>
  int StopCode(F f) {
    // Only ProgramStop is caught; another exception would still fail the test. No case here uses
    // -1 as an exit code, so it can stand for a normal return.
    try {
      f();
    } catch (const ProgramStop& s) {
      return s.code;
    }
    return -1;
  }

  // The caller says how many lines to read, since nothing here asks for the end of the file. Reads
  // past the end show up as empty strings.
  std::vector<std::string> ReadLines(std::string_view bytes, int count) {
    dir.Write("T.TXT", bytes);
    TextFile f;
    m.OpenText(f, "t.txt");
    std::vector<std::string> out;
    Text line;
    for (int i = 0; i < count; ++i) {
      m.ReadLine(f, line);
      out.emplace_back(line.view());
    }
    m.CloseText(f);
    return out;
  }

  // The directory and the stream must be declared before m: members are built in this order, and
  // m's options take the path of one and the address of the other. They are also destroyed after
  // it.
  test::TempDir dir;
  std::ostringstream err;
  HeadlessMachine m;
};

TEST_F(FilesTest, ReadLineKeepsDosLineRules) {
  using Lines = std::vector<std::string>;
  const std::string longLine(300, 'a');
  // Empty strings at the end of a list are reads past the last line. In "a\r\n\nb\r\n" the CR ends
  // "a" and takes one LF with it, so the second LF opens the next line as "\nb". The Ctrl-Z bytes
  // are split over two literals because a following "c" would be read as another hex digit.
  const struct {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF ends each line", "one\r\ntwo\r\n", {"one", "two", "", ""}},
      {"a CR alone ends a line", "one\rtwo", {"one", "two", ""}},
      {"only one LF after the CR is taken", "a\r\n\nb\r\n", {"a", "\nb", ""}},
      {"an LF alone is part of the line", "a\nb\r\n", {"a\nb", ""}},
      {"the last line needs no end", "last", {"last", "", ""}},
      {"Ctrl-Z ends the text",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b", "", ""}},
      {"Ctrl-Z at a line start", "a\r\n\x1a", {"a", "", ""}},
      {"empty lines", "\r\n\r\nx", {"", "", "x", ""}},
      {"an empty file", "", {"", ""}},
      {"past 255 the rest of the line is skipped", longLine + "\r\nnext", {std::string(255, 'a'), "next"}},
      {"exactly 255", std::string(255, 'b') + "\r\n", {std::string(255, 'b'), ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.lines.size())), c.lines);
  }
  EXPECT_EQ(err.str(), "") << "reading past the end of a text file is no error";
}

// A default-constructed iterator is the end, so this counts every entry. Two names differing only
// in case, or a scratch file left behind, would raise the count.
std::size_t FileCount(const test::TempDir& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST_F(FilesTest, WriteLineEndsWithCrLfAndCreateTextReplacesAnExistingFileInOneStep) {
  dir.Write("kaldreon.sco", "old\r\n");
  TextFile f;
  m.CreateText(f, "KALDREON.SCO");  // matched in either case
  m.WriteLine(f, "Ada");
  m.WriteLine(f, "");
  EXPECT_EQ(dir.Read("kaldreon.sco"), "old\r\n") << "the old content stands until the new is whole";
  m.WriteLine(f, "120");
  m.CloseText(f);
  EXPECT_EQ(f.slot, -1);
  EXPECT_EQ(dir.Read("kaldreon.sco"), "Ada\r\n\r\n120\r\n");
  EXPECT_EQ(FileCount(dir), 1u) << "replaced, not doubled, and no scratch file left";

  m.CreateText(f, "kaldreon.SCO");  // emptied
  m.CloseText(f);
  EXPECT_EQ(dir.Read("kaldreon.sco"), "");
  m.CreateText(f, "NEW.TXT");  // made
  m.WriteLine(f, "x");
  m.CloseText(f);
  EXPECT_EQ(dir.Read("NEW.TXT"), "x\r\n");
  EXPECT_EQ(FileCount(dir), 2u);
}

TEST_F(FilesTest, ByteFilesReadSeekAndStopAtTheEnd) {
  // The length is passed because the third byte is zero and would otherwise end the string after
  // two bytes.
  dir.Write("kaldreon.spr", std::string("\x42\x4d\x00\xff", 4));
  ByteFile f;
  m.OpenBytes(f, "KALDREON.SPR");
  EXPECT_EQ(m.ReadByte(f), 0x42);
  EXPECT_EQ(m.ReadByte(f), 0x4d);
  m.SeekByte(f, 3);
  EXPECT_EQ(m.ReadByte(f), 0xff);
  m.SeekByte(f, 0);
  EXPECT_EQ(m.ReadByte(f), 0x42);
  // Seeking to 4, the file's length, is allowed; it is the read from there that stops with 100.
  m.SeekByte(f, 4);
  EXPECT_EQ(StopCode([&] { m.ReadByte(f); }), 100);
  EXPECT_EQ(err.str(), "Runtime error 100 at ReadByte KALDREON.SPR.\n");
}

void CountStop(void* n) {
  ++*static_cast<int*>(n);
}

TEST_F(FilesTest, EveryFailureStopsWithItsCodeAndPlace) {
  dir.Write("short.dat", "x");
  dir.Write("OLD.TXT", "old\r\n");
  dir.Write("KEPT.TXT", "kept\r\n");
  std::filesystem::permissions(dir.path() / "KEPT.TXT", std::filesystem::perms(0444));
  std::filesystem::create_directory(dir.path() / "FOLDER");
  ASSERT_EQ(mkfifo((dir.path() / "PIPE").c_str(), 0644), 0);
  // Opened for both reading and writing, the descriptor gives the FIFO a reader and a writer at
  // once, and it has to stay open until all the cases have run.
  const int pipeEnd = open((dir.path() / "PIPE").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(pipeEnd, 0);
  // The link lies inside the directory and has a plain name, so the lookup has no reason to refuse
  // it; what it leads to decides, and the code is 5 rather than 3.
  std::filesystem::create_symlink("/dev/null", dir.path() / "NULL.SPR");
  int stops = 0;
  m.SetStopHandler(Handler{CountStop, &stops});
  TextFile t;
  ByteFile b;
  const struct {
    const char* what;
    std::function<void()> run;
    int code;
    const char* report;
  } cases[] = {
      {"missing file", [&] { m.OpenText(t, "KALDREON.LV9"); }, 2,
       "Runtime error 002 at OpenText KALDREON.LV9.\n"},
      {"missing bytes", [&] { m.OpenBytes(b, "kaldreon.spr"); }, 2,
       "Runtime error 002 at OpenBytes kaldreon.spr.\n"},
      {"a name that leaves the directory", [&] { m.OpenText(t, "../KALDREON.DAT"); }, 3,
       "Runtime error 003 at OpenText ../KALDREON.DAT.\n"},
      {"creating outside", [&] { m.CreateText(t, "x/KALDREON.SCO"); }, 3,
       "Runtime error 003 at CreateText x/KALDREON.SCO.\n"},
      {"a directory is no file", [&] { m.OpenText(t, "folder"); }, 5,
       "Runtime error 005 at OpenText folder.\n"},
      // A FIFO never blocks the open (its other end is held open here, so that it could not
      // block the test either), and a device is no file.
      {"reading a FIFO", [&] { m.OpenText(t, "pipe"); }, 5, "Runtime error 005 at OpenText pipe.\n"},
      {"writing a FIFO", [&] { m.CreateText(t, "PIPE"); }, 5, "Runtime error 005 at CreateText PIPE.\n"},
      {"reading a device", [&] { m.OpenBytes(b, "NULL.SPR"); }, 5,
       "Runtime error 005 at OpenBytes NULL.SPR.\n"},
      // Read-only is the file's mode, whoever runs the program.
      {"a read-only file is not replaced", [&] { m.CreateText(t, "KEPT.TXT"); }, 5,
       "Runtime error 005 at CreateText KEPT.TXT.\n"},
      {"read past the end",
       [&] {
         // The file holds one byte: the first read succeeds and the second finds the end.
         m.OpenBytes(b, "SHORT.DAT");
         m.ReadByte(b);
         m.ReadByte(b);
       },
       100, "Runtime error 100 at ReadByte SHORT.DAT.\n"},
      {"disk full",
       [&] {
         // Line ends count against the limit: 8 characters and CR LF use up all 10 bytes, so even
         // the empty line's 2 bytes no longer fit.
         m.SetDiskFree(10);
         m.CreateText(t, "KALDREON.SCO");
         m.WriteLine(t, "12345678");  // 10 bytes with CR LF: fits exactly
         m.WriteLine(t, "");
       },
       101, "Runtime error 101 at WriteLine KALDREON.SCO.\n"},
      {"disk full over an existing file",
       [&] {
         m.SetDiskFree(10);
         m.CreateText(t, "OLD.TXT");
         m.WriteLine(t, "12345678");
         m.WriteLine(t, "");
       },
       101, "Runtime error 101 at WriteLine OLD.TXT.\n"},
  };
  int expectedStops = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    err.str("");
    EXPECT_EQ(StopCode(c.run), c.code);
    EXPECT_EQ(err.str(), c.report);
    EXPECT_EQ(stops, ++expectedStops) << "the game's clean-up runs before the report";
    // The cases share both handles and the machine, so the handles and the disk limit are reset
    // here; otherwise one case's failure would reach into the next.
    t = TextFile{};
    b = ByteFile{};
    m.SetDiskFree(std::nullopt);
  }
  close(pipeEnd);
  // A file that did not exist before keeps the lines written ahead of the failure. Where an old
  // file was being replaced, the new text is dropped and the old content stays.
  EXPECT_EQ(dir.Read("KALDREON.SCO"), "12345678\r\n") << "the failed write left nothing behind";
  EXPECT_EQ(dir.Read("OLD.TXT"), "old\r\n") << "a failed replacement leaves the old file";
  EXPECT_EQ(dir.Read("KEPT.TXT"), "kept\r\n");
  EXPECT_FALSE(test::HasScratch(dir.path())) << "nor a scratch file";
}

// ExitProgram throws, so the stop comes out of whichever machine call ran the close handler.
void Leave(void* m) {
  static_cast<Machine*>(m)->ExitProgram(0);
}

// The window's close (or a signal) never ends the program while a file is being written: it
// waits for the file to be closed and comes at the next call. A file being read holds nothing.
TEST_F(FilesTest, ACloseWaitsUntilTheFileBeingWrittenIsClosed) {
  m.SetCloseHandler(Handler{Leave, &m});
  dir.Write("T.TXT", "old\r\n");
  TextFile f;
  m.CreateText(f, "T.TXT");
  m.WriteLine(f, "new");
  m.HostClose();
  // Both calls must return normally, the CloseText that ends the wait included; the pending close
  // is not acted on until GetVector below.
  EXPECT_EQ(StopCode([&] {
              m.WriteLine(f, "line");
              m.CloseText(f);
            }),
            -1);
  EXPECT_EQ(dir.Read("T.TXT"), "new\r\nline\r\n");
  EXPECT_EQ(StopCode([&] { m.GetVector(kTickVector); }), 0) << "the close comes at the next call";

  m.OpenText(f, "T.TXT");
  m.HostClose();
  // The file is still open here, but only for reading, so the close is not held back.
  EXPECT_EQ(StopCode([&] { m.KeyWaiting(); }), 0);
}

// The report comes after the game's clean-up and the machine's own (window, audio, mouse).
class StopOrderMachine : public HeadlessMachine {
 public:
  using HeadlessMachine::HeadlessMachine;
  // Has to point at a string before the machine stops, since OnStop appends through it.
  std::string* trail = nullptr;

 protected:
  void OnStop() override { *trail += "machine;"; }
};

void NoteCleanUp(void* trail) {
  *static_cast<std::string*>(trail) += "game;";
}

TEST(RuntimeError, CleansUpBeforeTheReportAndUnwindsWithTheCode) {
  std::ostringstream err;
  StopOrderMachine m(MachineOptions{.err = &err});
  std::string trail;
  m.trail = &trail;
  m.SetStopHandler(Handler{NoteCleanUp, &trail});
  try {
    m.RuntimeError(kErrFileNotFound, "OpenText", "KALDREON.DAT");
    FAIL() << "RuntimeError returned";
  } catch (const ProgramStop& s) {
    EXPECT_EQ(s.code, 2);
  }
  // One string collects both steps, so their order shows as well as the fact that each ran once.
  EXPECT_EQ(trail, "game;machine;");
  EXPECT_EQ(err.str(), "Runtime error 002 at OpenText KALDREON.DAT.\n");
  try {
    m.ExitProgram(0);
  } catch (const ProgramStop& s) {
    EXPECT_EQ(s.code, 0);
  }
}

}  // namespace
}  // namespace kal
