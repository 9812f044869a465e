// Ship, shots and enemy slots: the field test, the change of an enemy into an explosion, and the
// safe ways play reads the content tables (a type's given moves, an animation, a sprite), so that
// no content, however broken, makes play read outside a table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "state/game.h"

namespace kal {

inline constexpr uint8_t kExplosionType = 5;
inline constexpr uint8_t kEraserSprite = 14;
inline constexpr uint8_t kMaxMoves = 6;

// Compared unsigned, so a tile just past the left or top edge has wrapped far out.
inline bool InField(uint16_t x, uint16_t y) {
  return x <= kFieldMaxX && y <= kFieldMaxY;
}
void MakeExplosion(Game& g, EnemySlot& slot);

// The entry a type flies by: the data's, or one without moves for a type it did not define.
const EnemyType& FlightType(const Game& g, uint8_t type);
// The moves the data gave for a type: 0 for a type it did not define.
uint8_t GivenMoves(const Game& g, uint8_t type);
// The animation shown during a move the type was given, or null where the data holds none.
const Animation* MoveAnimation(const Game& g, uint8_t type, uint8_t moveIndex);
// Sprite `number` of the bank, empty (draws nothing) outside 0..30.
std::span<const uint8_t> SpriteImage(const Game& g, uint8_t number);
// The frames a cycle runs through: a cycle without frames still shows its first sprite number.
uint8_t CycleLength(const Animation& a);

}  // namespace kal
