/*
 * Checks that overlong text is cut silently and that table bounds hold.
 */
#include <gtest/gtest.h>

#include "base/table.h"
#include "base/text.h"

namespace kal {

TEST(Text, KeepsAtMost255CharactersAndNumbersTablesFromOne) {
  Text t(std::string(300, 'x'));
  EXPECT_EQ(t.size(), 255u);
  t.push_back('y');
  EXPECT_EQ(t.size(), 255u);
  Table1<int, 3> table;
  table[1] = 7;
  // Index 1 maps to items[0], so 3 is the last valid index.
  EXPECT_EQ(table.items[0], 7);
  EXPECT_FALSE(table.Has(0));
  EXPECT_FALSE(table.Has(4));
}

}  // namespace kal
