// A level is a loop of frames, each one pass of the gameplay steps in a fixed order, ended by the
// machine's end of frame; then the level may be over. The control keys: pause, sound, giving up.
#include "game/play_level.h"

#include "game/collision.h"
#include "game/enemies.h"
#include "game/player.h"
#include "game/shots.h"
#include "game/status.h"
#include "gfx/starfield.h"
#include "platform/mouse.h"

namespace kal {

namespace {

constexpr uint8_t kToggleLockout = 20;  // frames the S key is ignored after it switched

bool LevelOver(Game& g) {
  // The skip of cheat mode counts as a cleared level; without it neither is looked at.
  if (g.cheatMode && (MouseRightButton(g) || g.keys.keyEnter)) return true;
  if (g.schedulePosition == g.schedule.length) return true;
  return g.state.lives < 1;
}

}  // namespace

void PlayFrame(Game& g) {
  MoveStars(g);
  SpawnEnemies(g);
  MovePlayer(g);
  MoveEnemies(g);
  UpdateBanner(g);
  MoveShots(g);
  CheckPlayerCollision(g);
  HandleGameKeys(g);
}

void PlayLevel(Game& g) {
  // The first frame always runs, whatever the state on entry.
  do {
    PlayFrame(g);
    // The one place a frame waits: the machine shows it and paces the next.
    g.m.EndFrame();
  } while (!LevelOver(g));
}

void HandleGameKeys(Game& g) {
  KeyState& k = g.keys;
  if (k.keyP) {
    // Tested before the first wait: with Space, the button or Esc already held there is no pause.
    // Each pass asks the mouse driver, so the machine takes keys and lets the host rest meanwhile.
    while (!(k.keySpace || MouseLeftButton(g) || k.keyEsc)) {
    }
  }
  SoundSequencer& s = g.sound;
  if (k.keyS && s.toggleLockout == 0) {
    s.soundOn = !s.soundOn;
    s.toggleLockout = kToggleLockout;
    g.m.SpeakerOff();
  }
  if (s.toggleLockout > 0) --s.toggleLockout;
  if (k.keyEsc) g.state.lives = 0;
}

}  // namespace kal
