#include "host/held_presses.h"

#include <gtest/gtest.h>

#include <vector>

namespace kal {
namespace {

std::vector<int> DueAt(HeldPresses& p, uint64_t looks) {
  std::vector<int> out;
  p.Due(looks, [&](int id) { out.push_back(id); });
  return out;
}

// A tap of 0 ms: both ends come before the game has looked once; the release waits until a whole
// look has passed with the press delivered.
TEST(HeldPresses, AReleaseWaitsUntilTheGameHasLookedAtThePress) {
  HeldPresses p;
  p.Down(5, 10);
  EXPECT_FALSE(p.Up(5, 10));
  EXPECT_TRUE(p.Waiting(5));
  EXPECT_TRUE(DueAt(p, 11).empty()) << "delivered at the first look, not yet seen";
  EXPECT_EQ(DueAt(p, 12), std::vector<int>{5});
  EXPECT_FALSE(p.Waiting(5));
  EXPECT_TRUE(DueAt(p, 13).empty()) << "released once";

  // A press held longer than two looks is let go at once.
  p.Down(7, 20);
  EXPECT_TRUE(p.Up(7, 22));
  EXPECT_TRUE(DueAt(p, 30).empty());
}

TEST(HeldPresses, APressAgainWhileWaitingStartsAfreshAndClearForgets) {
  HeldPresses p;
  p.Down(1, 0);
  EXPECT_FALSE(p.Up(1, 1));
  p.Down(1, 1);  // tapped again before the release went out
  EXPECT_FALSE(p.Waiting(1));
  EXPECT_FALSE(p.Up(1, 2));
  EXPECT_TRUE(DueAt(p, 2).empty());
  EXPECT_EQ(DueAt(p, 3), std::vector<int>{1});

  p.Down(2, 5);
  p.Down(3, 5);
  EXPECT_FALSE(p.Up(2, 5));
  EXPECT_FALSE(p.Up(3, 5));
  p.Clear();  // everything let go otherwise (the focus lost)
  EXPECT_TRUE(DueAt(p, 100).empty());
  EXPECT_TRUE(p.Up(HeldPresses::kMax, 0)) << "an id outside the table is never held";
}

}  // namespace
}  // namespace kal
