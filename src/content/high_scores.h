// High-score file KALDREON.SCO: ten names and scores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

// The table the player's scores go into: the one file of the game that the player keeps.
inline constexpr std::string_view kScoreFile = "KALDREON.SCO";

void LoadHighScores(Game& g);
// Writes the table whole, merged first with the table on the disk (see the .cpp).
void SaveHighScores(Game& g);

// The entry rule: the first place whose score is below `score` (0: none; an equal score goes
// below), and an entry put there, the rest moving down and the old 10th lost.
std::size_t HighScorePlace(const Table1<HighScoreEntry, 10>& table, uint16_t score);
void InsertHighScore(Table1<HighScoreEntry, 10>& table, const HighScoreEntry& entry);

}  // namespace kal
