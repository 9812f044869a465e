/*
 * Checks how text becomes 16-bit numbers in two stages: the conversion of a single piece, and the
 * reader that cuts lines into pieces at commas. The fixture's Read opens the file on the shared
 * reader and leaves it open, so a test can go on reading from where it stopped. A test that reads
 * several files closes each one and starts the next with a fresh reader.
 */
#include "content/number_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/dos_services.h"
#include "support/disk_game.h"

namespace kal {
namespace {

class NumberReaderTest : public ::testing::Test {
 protected:
  // Opens a file of these bytes and reads `count` numbers from it.
  std::vector<uint16_t> Read(const std::string& bytes, int count) {
    d.dir.Write("NUMBERS.TXT", bytes);
    d.m.OpenText(reader.file, "NUMBERS.TXT");
    std::vector<uint16_t> got;
    for (int i = 0; i < count; ++i) got.push_back(ReadNumber(d.g, reader));
    return got;
  }
  test::DiskGame d;
  NumberReader reader;
};

// One piece alone on its line: what the conversion gives and what the reader delivers.
struct PieceCase {
  std::string piece;
  int32_t value;
  // The low 16 bits of value: -7 becomes 65536 - 7 = 65529, and 70000 becomes 70000 - 65536 =
  // 4464.
  uint16_t delivered;
};

TEST_F(NumberReaderTest, PiecesConvertAsTheRunTimeDoes) {
  const PieceCase cases[] = {
      {"3", 3, 3},
      {" 12", 12, 12},
      {"   0100", 100, 100},
      {"12 ", 0, 0},
      {"1 2", 0, 0},
      {"12a", 0, 0},
      {"\t5", 0, 0},
      {"", 0, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"$", 0, 0},
      {"+7", 7, 7},
      {"-7", -7, 65529},
      {"$1F", 31, 31},
      {"$1f", 31, 31},
      {"-$10", -16, 65520},
      {"$FFFFFFFF", -1, 65535},
      {"$100000000", 0, 0},
      {"$G", 0, 0},
      {"65535", 65535, 65535},
      {"65536", 65536, 0},
      {"70000", 70000, 4464},
      {"-1", -1, 65535},
      {"2147483647", 2147483647, 65535},
      {"2147483648", 0, 0},
      {"-2147483648", 0, 0},
      {"99999999999999999999", 0, 0},
  };
  for (const PieceCase& c : cases) {
    EXPECT_EQ(TextToInteger(c.piece), c.value) << "'" << c.piece << "'";
    NumberReader fresh;
    reader = fresh;
    EXPECT_EQ(Read(c.piece + "\r\n", 1), std::vector<uint16_t>{c.delivered}) << "'" << c.piece << "'";
    d.m.CloseText(reader.file);
  }
}

struct LineCase {
  const char* what;
  std::string file;
  std::vector<uint16_t> numbers;
};

// Leading spaces do not affect a conversion, so this padding moves a comma to an exact column
// without changing the number.
std::string Spaces(std::size_t n) {
  return std::string(n, ' ');
}

TEST_F(NumberReaderTest, WalksLinesByCommasAndTheEightBitPosition) {
  std::string commas27;
  for (int i = 0; i < 27; ++i) commas27 += "9,";
  // In the last case the 27 nines with their commas take 54 characters, "99," takes 3 and the
  // spaces 196, so the 4 is character 254 and its comma 255. The next position would be 256, which
  // is 0 in eight bits, and 0 means that the line is used up. The short "5," line has no such wrap
  // and yields its extra 0.
  const LineCase cases[] = {
      {"three numbers, then the next line", "3,10,-2\r\n8\r\n", {3, 10, 65534, 8}},
      {"an empty line is one 0", "\r\n8\r\n", {0, 8}},
      {"a trailing comma gives an extra 0", "5,\r\n8\r\n", {5, 0, 8}},
      {"two commas in a row", "1,,2\r\n", {1, 0, 2}},
      {"past the end every number is 0", "4\r\n", {4, 0, 0}},
      {"a file ending without a line end", "6,7", {6, 7, 0}},
      {"a comma at 200 in the window is found", Spaces(198) + "5,6\r\n8\r\n", {5, 6, 8}},
      {"a comma past the window is not: the line is one bad piece", Spaces(199) + "5,6\r\n8\r\n", {0, 8}},
      {"the last piece of a full line loses its last character", Spaces(252) + "123\r\n8\r\n", {12, 8}},
      {"a comma as 255th character gives no extra 0",
       commas27 + "99," + Spaces(196) + "4," + "\r\n8\r\n",
       {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 99, 4, 8}},
  };
  for (const LineCase& c : cases) {
    reader = NumberReader{};
    EXPECT_EQ(Read(c.file, static_cast<int>(c.numbers.size())), c.numbers) << c.what;
    d.m.CloseText(reader.file);
  }
}

TEST_F(NumberReaderTest, ResettingThePositionDropsTheRestOfTheLine) {
  EXPECT_EQ(Read("1,2,3\r\n4,5\r\n", 1), std::vector<uint16_t>{1});
  EXPECT_EQ(reader.position, 3);
  // Position 3 is where the 2 begins, counted from 1. Setting 0 makes the next read fetch a new
  // line, so 2 and 3 are not delivered.
  reader.position = 0;
  EXPECT_EQ(ReadNumber(d.g, reader), 4);
  EXPECT_EQ(ReadNumber(d.g, reader), 5);
  EXPECT_EQ(reader.position, 0) << "the line is used up";
}

}  // namespace
}  // namespace kal
