#include "game/records.h"

#include <algorithm>

namespace kal {

namespace {
constexpr EnemyType kNoMoves{};
}  // namespace

void MakeExplosion(Game& g, EnemySlot& slot) {
  // Where it stands: the explosion starts at the enemy's own x and y.
  slot.type = kExplosionType;
  slot.moveIndex = 1;
  slot.moveTimer = g.types[kExplosionType].frames[1];
  slot.frameIndex = 1;
}

const EnemyType& FlightType(const Game& g, uint8_t type) {
  if (type < 1 || type > g.typeCount || !g.types.Has(type)) return kNoMoves;
  return g.types[type];
}

uint8_t GivenMoves(const Game& g, uint8_t type) {
  return std::min(FlightType(g, type).moveCount, kMaxMoves);
}

const Animation* MoveAnimation(const Game& g, uint8_t type, uint8_t moveIndex) {
  if (moveIndex < 1 || moveIndex > GivenMoves(g, type)) return nullptr;
  const uint8_t a = g.types[type].animation[moveIndex];
  if (a < 1 || a > g.animationCount || !g.animations.Has(a)) return nullptr;
  return &g.animations[a];
}

std::span<const uint8_t> SpriteImage(const Game& g, uint8_t number) {
  if (number >= g.sprites.images.size()) return {};
  return g.sprites.images[number];
}

uint8_t CycleLength(const Animation& a) {
  // The table holds 20 sprite numbers; a longer count has nothing past them.
  return std::clamp<uint8_t>(a.frameCount, 1, static_cast<uint8_t>(a.sprites.size()));
}

}  // namespace kal
