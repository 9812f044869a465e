#include "content/high_scores.h"

#include <charconv>

#include "machine/dos_services.h"

namespace kal {

void LoadHighScores(Game& g) {
  TextFile file;
  g.m.OpenText(file, kScoreFile);
  Text line;
  for (HighScoreEntry& entry : g.highScores) {
    g.m.ReadLine(file, entry.name);
    g.m.ReadLine(file, line);
    // Low 16 bits, read as unsigned: -1 gives 65535, 70000 gives 4464.
    entry.score = static_cast<uint16_t>(TextToInteger(line));
  }
  g.m.CloseText(file);
}

void SaveHighScores(Game& g) {
  // The machine keeps the previous table whole on disk until the new one is: a full disk or a
  // failed write stops the program inside these calls and the old table stays.
  TextFile file;
  g.m.CreateText(file, kScoreFile);
  for (const HighScoreEntry& entry : g.highScores) {
    g.m.WriteLine(file, entry.name);
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, entry.score).ptr;
    g.m.WriteLine(file, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  g.m.CloseText(file);
}

}  // namespace kal
