/*
 * Checks a fixed-capacity queue on one thread, for order and for refusal when full or empty, then
 * between two threads that each retry until their call succeeds.
 */
#include "host/spsc_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace kal {

TEST(SpscQueue, KeepsOrderRefusesWhenFullAndWrapsAround) {
  SpscQueue<int, 4> q;
  int v = 0;
  EXPECT_FALSE(q.Pop(v));
  EXPECT_EQ(q.Front(), nullptr);
  // Three rounds of four items take the positions past the capacity of 4, so slots are reused:
  // round 2 must start with 20.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.Push(round * 10 + i));
    EXPECT_FALSE(q.Push(99));
    ASSERT_NE(q.Front(), nullptr);
    EXPECT_EQ(*q.Front(), round * 10);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(q.Pop(v));
      EXPECT_EQ(v, round * 10 + i);
    }
    EXPECT_FALSE(q.Pop(v));
  }
}

// The game's thread and the audio thread at once: every item arrives once, in order.
TEST(SpscQueue, HandsItemsAcrossThreadsInOrder) {
  SpscQueue<uint32_t, 64> q;
  constexpr uint32_t kItems = 200000;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kItems;)
      if (q.Push(i)) ++i;
  });
  uint32_t next = 0, v = 0;
  while (next < kItems) {
    if (q.Pop(v)) {
      ASSERT_EQ(v, next++);
    }
  }
  producer.join();
}

}  // namespace kal
