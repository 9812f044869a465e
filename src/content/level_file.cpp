#include "content/level_file.h"

#include "content/number_reader.h"

namespace kal {

namespace {

// Up to 20 page lines straight from the file, past the reader; the rest of the page is empty.
void ReadPage(Game& g, NumberReader& reader, uint8_t count, Table1<Text, 20>& lines) {
  for (std::size_t i = 1; i <= lines.size(); ++i) {
    if (i <= count) {
      g.m.ReadLine(reader.file, lines[i]);
    } else {
      lines[i].clear();
    }
  }
}

}  // namespace

uint8_t ScheduleEntry(const Game& g, uint16_t position) {
  return g.schedule.entries.Has(position) ? g.schedule.entries[position] : 0;
}

void ReadLevelFile(Game& g) {
  NumberReader reader;
  reader.position = 0;
  char name[] = "KALDREON.LV0";
  name[sizeof name - 2] = static_cast<char>(48 + g.state.level);
  g.m.OpenText(reader.file, name);

  const uint8_t introCount = static_cast<uint8_t>(ReadNumber(g, reader));
  ReadPage(g, reader, introCount, g.introLines);
  // No reset here: a second number on the intro-count line serves as the outro count.
  const uint8_t outroCount = static_cast<uint8_t>(ReadNumber(g, reader));
  ReadPage(g, reader, outroCount, g.outroLines);

  // The schedule length always starts a fresh line.
  reader.position = 0;
  g.schedule.length = ReadNumber(g, reader);
  // Only length mod 256 entries are in the file. All of them are read; the table keeps the first
  // 200, and every entry the file did not give places nothing, so a level longer than its
  // entries never replays what the previous level left in the table.
  const unsigned given = g.schedule.length % 256u;
  for (unsigned i = 1; i <= given; ++i) {
    const uint8_t entry = static_cast<uint8_t>(ReadNumber(g, reader));
    if (g.schedule.entries.Has(i)) g.schedule.entries[i] = entry;
  }
  for (std::size_t i = given + 1; i <= g.schedule.entries.size(); ++i) g.schedule.entries[i] = 0;
  g.m.CloseText(reader.file);
}

}  // namespace kal
