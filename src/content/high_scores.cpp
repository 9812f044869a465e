#include "content/high_scores.h"

#include <charconv>

#include "machine/dos_services.h"

namespace kal {

namespace {

using Table = Table1<HighScoreEntry, 10>;

void ReadTable(Game& g, TextFile& file, Table& table) {
  Text line;
  for (HighScoreEntry& entry : table) {
    g.m.ReadLine(file, entry.name);
    g.m.ReadLine(file, line);
    // Low 16 bits, read as unsigned: -1 gives 65535, 70000 gives 4464.
    entry.score = static_cast<uint16_t>(TextToInteger(line));
  }
  g.m.CloseText(file);
}

bool SameEntry(const HighScoreEntry& a, const HighScoreEntry& b) {
  return a.score == b.score && a.name == b.name;
}

// How often `entry` is in the first `upTo` entries of `table`.
int Count(const Table& table, const HighScoreEntry& entry, std::size_t upTo) {
  int n = 0;
  for (std::size_t k = 1; k <= upTo; ++k) n += SameEntry(table[k], entry) ? 1 : 0;
  return n;
}

}  // namespace

std::size_t HighScorePlace(const Table1<HighScoreEntry, 10>& table, uint16_t score) {
  for (std::size_t k = 1; k <= 10; ++k)
    if (table[k].score < score) return k;
  return 0;
}

void InsertHighScore(Table1<HighScoreEntry, 10>& table, const HighScoreEntry& entry) {
  const std::size_t k = HighScorePlace(table, entry.score);
  if (k == 0) return;
  // Entries k .. 9 move one place down, from the bottom up; the old 10th is lost.
  for (std::size_t j = 10; j > k; --j) table[j] = table[j - 1];
  table[k] = entry;
}

void LoadHighScores(Game& g) {
  TextFile file;
  g.m.OpenText(file, kScoreFile);
  ReadTable(g, file, g.highScores);
  g.savedHighScores = g.highScores;
}

void SaveHighScores(Game& g) {
  // Another game may have saved into the same table since this one last read or wrote it (where
  // no lock keeps one game to a table): the table on the disk is read again, and each entry it
  // holds that this game never saw there goes into this game's table by the entry rule, so
  // neither game's entries are lost. Where this game is the only one on the table the disk holds
  // what it saw, and nothing changes.
  TextFile file;
  if (g.m.OpenTextIfThere(file, kScoreFile)) {
    Table disk;
    ReadTable(g, file, disk);
    for (std::size_t k = 1; k <= 10; ++k) {
      // The k-th copy of an entry is another game's when this game saw fewer copies than that.
      if (Count(disk, disk[k], k) > Count(g.savedHighScores, disk[k], 10))
        InsertHighScore(g.highScores, disk[k]);
    }
  }
  // The machine keeps the previous table whole on disk until the new one is: a full disk or a
  // failed write stops the program inside these calls and the old table stays.
  g.m.CreateText(file, kScoreFile);
  for (const HighScoreEntry& entry : g.highScores) {
    g.m.WriteLine(file, entry.name);
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, entry.score).ptr;
    g.m.WriteLine(file, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  g.m.CloseText(file);
  g.savedHighScores = g.highScores;
}

}  // namespace kal
