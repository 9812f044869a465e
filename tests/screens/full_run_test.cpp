// The whole program on the headless machine, from start-up to Quit, through a game that clears all
// eight levels of a tiny fixture and earns a place in the table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "machine/headless/headless_machine.h"
#include "one_bit_bmp.h"
#include "shell/run_game.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// A 300 x 90 one-bit sheet: every tile a filled square with a hollow middle.
std::string SpriteSheet() {
  const auto bmp = art::OneBitBmp(300, 90, [](int x, int y) {
    const int tx = x % 30, ty = y % 30;
    return !(tx > 8 && tx < 21 && ty > 8 && ty < 21);
  });
  return {bmp.begin(), bmp.end()};
}

std::string ScoreFile(int newPlace, const std::string& newName, int newScore) {
  std::string bytes;
  int old = 1;
  for (int k = 1; k <= 10; ++k) {
    if (k == newPlace) {
      bytes += newName + "\r\n" + std::to_string(newScore) + "\r\n";
      continue;
    }
    std::string name = "PILOT " + std::to_string(old);
    name.resize(30, ' ');
    bytes += name + "     3\r\n" + std::to_string(550 - 50 * old) + "\r\n";
    ++old;
  }
  return bytes;
}

TEST(FullRun, FromStartUpThroughAWonGameAndTheNameEntryToQuit) {
  test::TempDir dir;
  std::string dat = "enemy data\r\n1\r\n1,1,0\r\ntypes\r\n5\r\n";
  for (int t = 1; t <= 5; ++t) dat += "1,0,0,0,0,5,1\r\n";
  dir.Write("KALDREON.DAT", dat);
  for (int level = 1; level <= 8; ++level) {
    const std::string n = std::to_string(level);
    dir.Write("KALDREON.LV" + n, "1\r\nLEVEL " + n + "\r\n1\r\nCLEARED " + n + "\r\n1\r\n0\r\n");
  }
  dir.Write("kaldreon.spr", SpriteSheet());
  dir.Write("KALDREON.TXT", "How to play\r\n");
  dir.Write("KALDREON.SCO", ScoreFile(0, "", 0));

  // Clicks every 300 ms cut the intro short, start the game and turn every page; the mouse is not
  // read while the name is typed, and they stop before the table is shown.
  std::string script;
  for (int t = 1000; t <= 16900; t += 300)
    script += "at " + std::to_string(t) + " mouse left down\n+50 mouse left up\n";
  script +=
      "at 17200 type ace\n+400 key Enter tap\n"
      // Space, not the button: a button still held when the title looks would start a game.
      "at 18000 key Space tap\n"
      "at 18500 key Esc tap\n"
      "at 60000 end\n";

  std::ostringstream out, err;
  MachineOptions options;
  options.dataDir = dir.path();
  options.seed = 11;
  options.out = &out;
  options.err = &err;
  HeadlessMachine machine(options);
  machine.LoadInputScript(script);
  EXPECT_EQ(RunProgram(machine), 0);
  EXPECT_GE(machine.NowUs(), 18'500'000u);  // it ended at the title's Esc, not earlier
  EXPECT_LT(machine.NowUs(), 19'000'000u);
  EXPECT_NE(out.str().find("So long and thanx for fightin' this fish."), std::string::npos);
  EXPECT_EQ(err.str(), "");
  // Eight level bonuses and the final one make 180: below PILOT 7 (200), above PILOT 8 (150).
  std::string name = "ACE";
  name.resize(30, ' ');
  EXPECT_EQ(dir.Read("KALDREON.SCO"), ScoreFile(8, name + "   ALL", 180));
}

}  // namespace
}  // namespace kal
