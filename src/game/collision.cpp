// Every enemy touching the ship costs a life and explodes where it is; explosions pass harmlessly.
#include "game/collision.h"

#include "game/records.h"
#include "game/scoring.h"
#include "game/status.h"
#include "platform/sound.h"

namespace kal {

namespace {

bool Touches(const Game& g, const EnemySlot& s) {
  // Every sum modulo 65536 and every comparison unsigned, as the original had: a slot that went
  // below 0 or is parked at 60000 never touches.
  const auto u = [](int v) { return static_cast<uint16_t>(v); };
  return u(g.shipX + 15) < u(s.x + 27) && u(g.shipX + 30) > s.x && u(g.shipY + 15) < u(s.y + 27) &&
         u(g.shipY + 30) > s.y && s.type != kExplosionType;
}

}  // namespace

void CheckPlayerCollision(Game& g) {
  for (EnemySlot& s : g.slots) {
    if (!Touches(g, s)) continue;
    MakeExplosion(g, s);
    AddLives(g, -1);
    ShowLives(g);
    StartSoundEffect(g, kHitEffect);
  }
}

}  // namespace kal
