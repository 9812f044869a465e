// One frame of an enemy's flight along its type's moves: the one rule play moves enemies by, and
// the content checker and the test pilot follow their paths by. 16-bit positions, 8-bit signed
// steps, an 8-bit move timer counted down before it is tested (frames 0 lasts 256), the next move
// taken in the frame the timer runs out. Pure: it reads the type's entry and changes the slot only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/records.h"
#include "state/game.h"

namespace kal {

enum class FlightStep : uint8_t {
  kOutOfField,   // out of the field before the step: nothing moved (play parks it)
  kMovesRanOut,  // in the field with no given move left to fly: nothing moved (play takes it out)
  kMoved,        // one step of its current move
  kLastMoved,    // one step, on the last frame of its last move (play takes it out where it was)
};

// Steps the slot's x, y, moveIndex and moveTimer by `type`; its type and frame index stay play's
// to keep (the frame index follows the animation table).
inline FlightStep StepFlight(const EnemyType& type, EnemySlot& s) {
  if (!InField(s.x, s.y)) return FlightStep::kOutOfField;
  const uint8_t moves = std::min(type.moveCount, kMaxMoves);
  if (s.moveIndex < 1 || s.moveIndex > moves) return FlightStep::kMovesRanOut;
  s.x = static_cast<uint16_t>(s.x + type.dx[s.moveIndex]);
  s.y = static_cast<uint16_t>(s.y + type.dy[s.moveIndex]);
  --s.moveTimer;
  if (s.moveTimer != 0) return FlightStep::kMoved;
  ++s.moveIndex;
  if (s.moveIndex > moves) return FlightStep::kLastMoved;
  s.moveTimer = type.frames[s.moveIndex];
  return FlightStep::kMoved;
}

}  // namespace kal
