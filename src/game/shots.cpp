// Shots rise 10 pixels a frame; each is tested against the ten slots after its step, and a hit
// scores the enemy's current animation, may give a bonus life and a praise, and explodes the enemy.
#include "game/shots.h"

#include <algorithm>

#include "game/records.h"
#include "game/scoring.h"
#include "game/status.h"
#include "platform/sound.h"

namespace kal {

namespace {

constexpr int16_t kShotStep = 10;
constexpr int16_t kShotLength = 20;
constexpr uint16_t kBonusStep = 250;

bool Hits(const Shot& shot, const EnemySlot& s) {
  // Signed shot against unsigned slot, compared by value; the far edges wrap at 65536.
  const int sx = shot.x, sy = shot.y;
  return s.x < sx && sx < static_cast<uint16_t>(s.x + 30) && s.y < sy &&
         sy < static_cast<uint16_t>(s.y + 30) && s.type != kExplosionType;
}

void ScoreHit(Game& g, const EnemySlot& s) {
  GameState& st = g.state;
  const Animation* a = MoveAnimation(g, s.type, s.moveIndex);
  AddScore(g, a != nullptr ? a->points : 0);
  StartSoundEffect(g, kHitEffect);

  if (st.score >= st.nextBonus) {
    st.nextBonus = static_cast<uint16_t>(st.nextBonus + kBonusStep);
    AddLives(g, 1);
    ShowLives(g);
    RaiseBanner(g, "BONUS-LIVE!");
    StartSoundEffect(g, kBonusEffect);
  }
  if (st.praiseIndex <= kPraiseTable.size() && st.score >= kPraiseTable[st.praiseIndex].threshold) {
    RaiseBanner(g, kPraiseTable[st.praiseIndex].text);
    StartSoundEffect(g, kPraiseEffect);
    ++st.praiseIndex;
  }
  ShowScore(g);
}

}  // namespace

void MoveShots(Game& g) {
  for (Shot& shot : g.shots) {
    if (shot.y < 0) continue;
    g.gfx.SetColour(0);
    g.gfx.DrawLine(shot.x, shot.y, shot.x, shot.y - kShotLength);
    shot.y = static_cast<int16_t>(shot.y - kShotStep);
    g.gfx.SetColour(1);
    for (EnemySlot& s : g.slots) {
      // A freed shot (y -1) lies above every slot and hits nothing more.
      if (!Hits(shot, s)) continue;
      ScoreHit(g, s);
      MakeExplosion(g, s);
      shot.y = -1;
    }
    // Above row 0 the line falls off the screen.
    g.gfx.DrawLine(shot.x, shot.y, shot.x, shot.y - kShotLength);
  }
}

}  // namespace kal
