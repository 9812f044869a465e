#include "gfx/starfield.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/disk_game.h"

namespace kal {
namespace {

class StarfieldTest : public ::testing::Test {
 protected:
  // Every star still and drawing nothing, out of the way of the ones a test sets up.
  void Quiet() {
    for (int s = 1; s <= 50; ++s) {
      g().stars.x[s] = 0;
      g().stars.y[s] = 0;
      g().stars.kind[s] = 0;
      g().stars.speed[s] = 1;
    }
  }
  void Place(int star, uint16_t x, uint16_t y, uint8_t kind, uint8_t speed) {
    g().stars.x[star] = x;
    g().stars.y[star] = y;
    g().stars.kind[star] = kind;
    g().stars.speed[star] = speed;
  }
  // Set pixels of the field and the rows just around it.
  std::vector<std::pair<int, int>> Lit() const {
    std::vector<std::pair<int, int>> out;
    for (int y = -2; y <= 202; ++y)
      for (int x = 0; x < 400; ++x)
        if (d.FieldPixel(x, y)) out.emplace_back(x, y);
    return out;
  }
  Game& g() { return d.g; }
  test::DiskGame d{true};  // Hercules: rows 200 and 201 below the field are on the screen
};

TEST_F(StarfieldTest, ScattersEveryStarWithFourDrawsInOrder) {
  HeadlessMachine twin(test::DiskGame::Seeded());
  g().gfx.ClearViewport();
  InitStars(g());
  for (int s = 1; s <= 50; ++s) {
    EXPECT_EQ(g().stars.x[s], twin.RandomBelow(398));
    EXPECT_EQ(g().stars.y[s], twin.RandomBelow(200));
    EXPECT_EQ(g().stars.kind[s], twin.RandomBelow(10) == 9 ? 2 : 1);
    EXPECT_EQ(g().stars.speed[s], twin.RandomBelow(5) + 1);
  }
  EXPECT_TRUE(Lit().empty()) << "scattering draws nothing";
}

TEST_F(StarfieldTest, PixelsAndCrossesMoveByTheirSpeed) {
  Quiet();
  d.g.gfx.ClearViewport();
  Place(1, 10, 20, 1, 3);
  Place(2, 100, 0, 2, 2);
  Place(3, 200, 199, 2, 1);  // reaches rows 199 to 201
  g().gfx.SetColour(0);
  MoveStars(g());
  // Rows top to bottom: the cross from row 0 now on row 2, the pixel on row 23, and the cross
  // from row 199 reaching row 201.
  EXPECT_EQ(Lit(), (std::vector<std::pair<int, int>>{{101, 1},
                                                     {100, 2},
                                                     {101, 2},
                                                     {102, 2},
                                                     {101, 3},
                                                     {10, 23},
                                                     {201, 199},
                                                     {200, 200},
                                                     {201, 200},
                                                     {202, 200},
                                                     {201, 201}}));
  EXPECT_EQ(g().gfx.Colour(), 1);
  EXPECT_EQ(g().gfx.PointX(), 201) << "left at the end of the last cross";
  EXPECT_EQ(g().gfx.PointY(), 201);
}

TEST_F(StarfieldTest, AStarWrapsOnlyPastRow200) {
  Quiet();
  // A cross at row 0 reaches row -1, which is off the screen; drawing it must do no harm.
  Place(1, 50, 195, 1, 5);  // to 200: stays, one row below the field
  Place(2, 60, 196, 1, 5);  // to 201: wraps to row 0 in a new column
  Place(3, 70, 198, 2, 3);  // a cross wraps the same way
  MoveStars(g());
  HeadlessMachine twin(test::DiskGame::Seeded());
  const uint16_t x2 = twin.RandomBelow(398);
  const uint16_t x3 = twin.RandomBelow(398);
  EXPECT_EQ(g().stars.y[1], 200);
  EXPECT_EQ(g().stars.x[1], 50);
  EXPECT_EQ(g().stars.y[2], 0);
  EXPECT_EQ(g().stars.x[2], x2);
  EXPECT_EQ(g().stars.y[3], 0);
  EXPECT_EQ(g().stars.x[3], x3);
  EXPECT_EQ(d.FieldPixel(50, 200), 1);
  EXPECT_EQ(d.FieldPixel(x2, 0), 1);
  EXPECT_EQ(d.FieldPixel(x3 + 1, 1), 1);
  EXPECT_EQ(d.FieldPixel(x3 + 1, 0), 1);

  // The next step erases the star left on row 200 and moves on.
  MoveStars(g());
  EXPECT_EQ(d.FieldPixel(50, 200), 0);
  EXPECT_EQ(g().stars.y[1], 0);
}

}  // namespace
}  // namespace kal
