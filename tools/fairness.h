// Fair hits. Play's collision rule looks only at positions: an enemy rams the ship when its
// corner lies strictly within -12 .. 30 of the ship's, across and down. The pictures decide
// whether a player sees that as fair: a hit while the nearest lit pixels of the ship and the
// enemy are 3 or more pixels apart is a false kill, and an enemy whose picture overlaps the
// ship's without a hit passes free. Both are measured over every offset of the enemy's corner
// from the ship's, for the ship's image against every sprite an enemy shows while it can ram,
// each sprite weighted by the moves that show it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "state/game.h"

namespace kal::check {

struct Report;

// A hit reads as a touch while lit pixels of the two pictures lie within this many pixels of
// each other, across, down or diagonally.
inline constexpr int kTouchReach = 2;

// The lit pixels of one bank image, read from a picture of its own (the game's pages untouched).
struct Picture {
  int width = 0, height = 0;
  std::array<std::array<uint8_t, 40>, 40> lit{};  // [y][x]
};
using Pictures = std::array<Picture, 31>;  // the bank: 0 the ship, 1..30 the tiles
Pictures TakePictures(const Game& g);

// The distance between the nearest lit pixels of the ship's image at (0, 0) and an enemy
// picture with its corner at (dx, dy): 0 where they overlap, the larger of the two axes'
// distances otherwise, and kTouchReach + 1 for anything farther (or a blank picture).
int LitGap(const Picture& ship, const Picture& enemy, int dx, int dy);

// The sprite a slot shows, as it stands after play moved it (0 where its move shows none).
uint8_t ShownSprite(const Game& g, const EnemySlot& s);
// The slot one frame on, moved as play moves it: position, move, and the animation's cycle.
EnemySlot NextFrame(const Game& g, EnemySlot s);

// A life lost across a visible gap: `rammer` as it stood in the frame it rammed the ship at
// (shipX, shipY), before it turned into the explosion.
bool FalseKill(const Game& g, const Pictures& p, uint16_t shipX, uint16_t shipY, const EnemySlot& rammer);

// The rams of the frame just played, told from outside play: the slots as they stood after the
// frame before (`before`, slot 1 first) and as they stand now, in a frame that cost `livesLost`.
// A slot that turned into the explosion where its flight took it, within the ship's reach,
// rammed the ship there. For a pilot that watches a game from the machine's side.
struct Rams {
  int rams = 0, falseKills = 0;
};
Rams RamsOfFrame(const Game& g, const Pictures& p, const std::array<EnemySlot, 10>& before, int livesLost);

// The figures for one sprite, or for all of them (weighted) as sprite 0.
struct Fairness {
  uint8_t sprite = 0;
  int weight = 0;    // moves that show it
  int64_t hits = 0;  // offsets the rule counts as a hit
  int64_t falseKills = 0;
  int64_t overlaps = 0;  // offsets where the pictures overlap
  int64_t freePasses = 0;
  // False kills no drawing can avoid: those of filled pictures within the margins the steps need.
  // For telling a picture to redraw from moves to slow; it excuses nothing.
  int64_t forced = 0;
  double FalseKillShare() const { return hits > 0 ? double(falseKills) / double(hits) : 0; }
  double ForcedShare() const { return hits > 0 ? double(forced) / double(hits) : 0; }
  double FreePassShare() const { return overlaps > 0 ? double(freePasses) / double(overlaps) : 0; }
};
// Every sprite an enemy shows while it can ram, worst first, the hits counted by play's own
// collision test; and the weighted whole.
std::vector<Fairness> FairnessOfPlay(Game& g);
Fairness Overall(const std::vector<Fairness>& sprites);

// The limits: the whole, and any one sprite, whatever its steps. A picture that moves faster
// than its share of the hit area allows cannot be drawn under the limit: its moves must slow.
inline constexpr double kMostFalseKills = 0.08, kMostFalseKillsOfOne = 0.15;

// Reports the whole or any sprite over its limit.
void CheckFairness(const std::filesystem::path& dir, Report& r);
// Prints both shares overall and for the worst sprites (every sprite with `every`). False when
// the content cannot be read.
bool PrintFairness(const std::filesystem::path& dir, std::ostream& out, bool every);

}  // namespace kal::check
