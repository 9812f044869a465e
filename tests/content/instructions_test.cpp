#include "content/instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/disk_game.h"

namespace kal {
namespace {

// Clicks of the left button, 100 ms apart; the headless run ends 60 s after the last action.
std::string Clicks(int count) {
  std::string script = "at 10 key A down\n";
  for (int i = 1; i <= count; ++i) {
    script += "at " + std::to_string(200 * i) + " mouse left down\n";
    script += "at " + std::to_string(200 * i + 100) + " mouse left up\n";
  }
  return script;
}

class InstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string file;
    for (int l = 1; l <= 80; ++l) file += "line " + std::to_string(l) + "\r\n";
    // Line 2: a run of percent signs; line 30 runs past the field and beyond the screen.
    file.replace(file.find("line 2\r\n"), 6, "%% of 100%");
    file.replace(file.find("line 30\r\n"), 7, std::string(300, 'W'));
    d.dir.Write("KALDREON.TXT", file);
  }
  // The screen as it should look: the field cleared, these 25 lines drawn by the same font. Only
  // the field is compared unless asked: clearing the field leaves what ran past it standing.
  bool Shows(const std::vector<std::string>& lines, bool wholeScreen = false) {
    Surface ref;
    ref.OpenGraphics(kAdapterCga, kCgaHighMode);
    ref.SetViewport(d.g.gfx.ViewportX(), 0, d.g.gfx.ViewportX() + 400, 199, false);
    for (std::size_t l = 0; l < lines.size(); ++l) ref.DrawText(0, static_cast<int>(8 * l), lines[l]);
    const auto a = d.g.gfx.ShownPixels();
    const auto b = ref.ShownPixels();
    const int width = d.g.gfx.Width();
    for (int i = 0; i < static_cast<int>(a.size()); ++i) {
      const int x = i % width - d.g.gfx.ViewportX();
      if ((wholeScreen || (x >= 0 && x <= 400)) && a[i] != b[i]) return false;
    }
    return a.size() == b.size();
  }
  static std::vector<std::string> PageLines(int first, int last) {
    std::vector<std::string> out;
    for (int l = first; l <= last; ++l) out.push_back("line " + std::to_string(l));
    return out;
  }
  test::DiskGame d;
};

TEST_F(InstructionsTest, EachPageWaitsForItsOwnClick) {
  std::vector<std::string> first = PageLines(1, 25);
  first[1] = "9% of 100%";
  d.m.LoadInputScript(Clicks(0));
  EXPECT_EQ(d.Stop([&] { ShowInstructions(d.g); }), 124) << "waits on the first page";
  EXPECT_TRUE(Shows(first, true));
}

TEST_F(InstructionsTest, TheSecondPageRunsOnPastTheField) {
  std::vector<std::string> second = PageLines(26, 50);
  second[4] = std::string(255, 'W');
  d.m.LoadInputScript(Clicks(1));
  EXPECT_EQ(d.Stop([&] { ShowInstructions(d.g); }), 124);
  EXPECT_TRUE(Shows(second, true));
}

TEST_F(InstructionsTest, ThreeClicksLeadThroughAndLinesAfterTheLastPageAreNeverShown) {
  d.m.LoadInputScript(Clicks(3));
  ShowInstructions(d.g);
  EXPECT_GE(d.m.NowUs(), 600'000u);
  EXPECT_TRUE(Shows(PageLines(51, 75)));
}

TEST_F(InstructionsTest, AShortFileShowsEmptyLines) {
  d.dir.Write("KALDREON.TXT", "only\r\n");
  d.m.LoadInputScript(Clicks(3));
  ShowInstructions(d.g);
  EXPECT_TRUE(Shows({}));
}

}  // namespace
}  // namespace kal
