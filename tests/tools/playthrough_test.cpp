// The shipped game played from the first level to the ending by a scripted pilot on the headless
// machine, through the real game flow (PlayGame: level files, pages, frames, bonuses, the ending).
// The pilot knows the enemy paths as a practised player learns them, dodges what would ram the
// ship and fires when a shot would hit. It shows that the game can be won without cheat mode, and
// it reports per level how long it lasts, what it sends and what it is worth.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "machine/headless/headless_machine.h"
#include "shell/game_flow.h"
#include "shell/run_game.h"
#include "state/game.h"

namespace kal {
namespace {

constexpr int kHorizon = 45;  // frames of enemy movement the pilot looks ahead

struct Point {
  int x, y;
  bool in;  // in the field (or just past its edge, where it still rams)
};

struct LevelStats {
  int frames = 0;
  int sent = 0;       // non-zero schedule entries
  int available = 0;  // hundreds of points if every enemy sent were shot at its best
  int scored = 0;     // hundreds of points taken by hits
  int livesLost = 0;
};

// An enemy's coming positions by the rules of its movement, from its slot as it stands.
void Predict(const Game& g, const EnemySlot& s, std::array<Point, kHorizon + 1>& out) {
  const EnemyType& t = g.types[s.type];
  uint16_t x = s.x, y = s.y;
  unsigned move = s.moveIndex;
  uint8_t timer = s.moveTimer;
  bool gone = false;
  for (int k = 0; k <= kHorizon; ++k) {
    if (k > 0 && !gone) {
      if (x > 370 || y > 170 || move > t.moveCount) {
        gone = true;
      } else {
        x = static_cast<uint16_t>(x + t.dx[move]);
        y = static_cast<uint16_t>(y + t.dy[move]);
        timer = static_cast<uint8_t>(timer - 1);
        if (timer == 0) {
          ++move;
          if (move <= t.moveCount) timer = t.frames[move];
        }
      }
    }
    out[k] = {x, y, !gone && x < 400 && y < 200};
  }
}

// How much the pilot sees: an expert foresees the next enemy to enter and reacts at once; a
// careful player sees an enemy only once it has been in the field for a fifth of a second.
struct Skill {
  int reactionFrames;
  bool foreseesSpawns;
  int lookAhead;       // frames of enemy movement weighed when dodging, up to kHorizon
  int planEvery;       // frames between decisions; the hand keeps its motion in between
  bool spare = false;  // for measuring: lives topped up at each level, so every level is played
};

class Pilot {
 public:
  Pilot(Game& game, Skill skill) : g(game), skill_(skill) {}

  // Called by the machine whenever it looks for host input.
  void Poll(MachineHost& m) {
    const uint64_t frame = m.FrameCount();
    if (frame == lastFrame_) {
      // A page or a screen waiting for a click: press and release the button now and then.
      if (++idlePolls_ % 40 == 0) {
        buttonDown_ = !buttonDown_;
        m.HostMouseButton(0, buttonDown_);
      }
      return;
    }
    lastFrame_ = frame;
    idlePolls_ = 0;
    for (std::size_t i = 1; i <= 10; ++i) {
      const EnemySlot& s = g.slots[i];
      const bool in = s.x <= 370 && s.y <= 170;
      if (!in || s.type == 5) {
        seenFor_[i - 1] = 0;
      } else {
        ++seenFor_[i - 1];
      }
    }
    Track();
    if (++sincePlan_ >= skill_.planEvery) {
      sincePlan_ = 0;
      Steer(m);
    } else if (moveX_ != 0 || moveY_ != 0) {
      m.HostMouseMotion(moveX_, moveY_);
    }
  }

  std::array<LevelStats, 9> levels{};
  std::array<int, 51> rammedBy{};  // lives lost, by the type that rammed the ship

 private:
  void Track() {
    const unsigned level = g.state.level;
    if (level < 1 || level > 8) return;
    LevelStats& st = levels[level];
    // The first frame of a level: its schedule is loaded and its clock has just started.
    if (g.schedulePosition == 0 && g.spawnClock == 1 && level != level_) {
      if (skill_.spare) g.state.lives = 100;
      level_ = level;
      lastScore_ = g.state.score;
      lastLives_ = g.state.lives;
      for (unsigned i = 1; i <= g.schedule.length && i <= 200; ++i) {
        const unsigned e = g.schedule.entries[i];
        if (e == 0) continue;
        ++st.sent;
        int best = 0;
        for (unsigned j = 1; j <= g.types[e].moveCount; ++j)
          best = std::max<int>(best, g.animations[g.types[e].animation[j]].points);
        st.available += best;
      }
    }
    if (level != level_) return;
    ++st.frames;
    if (g.state.score > lastScore_) st.scored += g.state.score - lastScore_;
    if (g.state.lives < lastLives_) {
      st.livesLost += lastLives_ - g.state.lives;
      for (std::size_t i = 1; i <= 10; ++i)
        if (g.slots[i].type == 5 && lastType_[i - 1] != 5 && lastType_[i - 1] <= 50)
          ++rammedBy[lastType_[i - 1]];
    }
    for (std::size_t i = 1; i <= 10; ++i) lastType_[i - 1] = g.slots[i].type;
    lastScore_ = g.state.score;
    lastLives_ = g.state.lives;
  }

  bool Touches(int sx, int sy, const Point& e) const {
    return e.in && e.x > sx - 12 && e.x < sx + 30 && e.y > sy - 12 && e.y < sy + 30;
  }

  void Steer(MachineHost& m) {
    // Where every live enemy will be, and the one the schedule places next.
    std::vector<std::array<Point, kHorizon + 1>> paths;
    std::vector<int> worth;
    for (std::size_t i = 1; i <= 10; ++i) {
      const EnemySlot& s = g.slots[i];
      if (s.x > 370 || s.y > 170 || s.type == 5 || s.type == 0 || s.type > g.typeCount) continue;
      if (seenFor_[i - 1] <= skill_.reactionFrames) continue;
      paths.emplace_back();
      Predict(g, s, paths.back());
      worth.push_back(g.animations[g.types[s.type].animation[std::min<unsigned>(s.moveIndex, 6)]].points);
    }
    const int untilSpawn = 21 - g.spawnClock;
    if (skill_.foreseesSpawns && g.schedulePosition < g.schedule.length && g.schedulePosition + 1u <= 200) {
      const unsigned e = g.schedule.entries[g.schedulePosition + 1];
      if (e != 0 && e <= g.typeCount) {
        EnemySlot s;
        s.x = g.types[e].startX;
        s.y = g.types[e].startY;
        s.type = static_cast<uint8_t>(e);
        s.moveIndex = 1;
        s.moveTimer = g.types[e].frames[1];
        std::array<Point, kHorizon + 1> p;
        Predict(g, s, p);
        std::array<Point, kHorizon + 1> later;
        for (int k = 0; k <= kHorizon; ++k)
          later[k] = k < untilSpawn ? Point{0, 0, false} : p[k - untilSpawn];
        paths.push_back(later);
        worth.push_back(0);
      }
    }

    const int sx = g.shipX, sy = g.shipY;
    // The aim: the ship x that puts a shot fired next frame into an enemy, nearest first.
    int aimX = sx, bestAim = 1 << 30;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (worth[i] == 0) continue;
      for (int j = 1; j <= kHorizon; ++j) {
        const Point& e = paths[i][j];
        const int shotY = sy + 4 - 10 * j;
        if (!e.in || e.y > 170 || shotY < 0) continue;
        if (e.y < shotY && shotY < e.y + 30) {
          const int want = std::clamp(e.x - 5, 0, 370);
          const int cost = std::abs(want - sx) - 4 * worth[i] + j;
          if (cost < bestAim) {
            bestAim = cost;
            aimX = want;
          }
          break;
        }
      }
    }

    // Candidate moves of one frame; each is judged by how soon the ship, staying there, is rammed.
    int bestDx = 0, bestDy = 0;
    double bestCost = 1e18;
    static constexpr int kSteps[] = {-10, -6, -3, 0, 3, 6, 10};
    for (int dx : kSteps)
      for (int dy : kSteps) {
        const int nx = sx + dx, ny = sy + dy;
        if (nx < 0 || nx > 370 || ny < 0 || ny > 170) continue;
        double danger = 0;
        for (const auto& p : paths)
          for (int k = 1; k <= skill_.lookAhead; ++k)
            if (Touches(nx, ny, p[k])) {
              danger += 1e6 / (k * k);
              break;
            }
        const double cost = danger + std::abs(aimX - nx) * 10.0 + std::abs(150 - ny) * 2.0;
        if (cost < bestCost) {
          bestCost = cost;
          bestDx = dx;
          bestDy = dy;
        }
      }
    if (bestDx != 0 || bestDy != 0) m.HostMouseMotion(bestDx, bestDy);
    moveX_ = bestDx;
    moveY_ = bestDy;

    // Fire when a shot from the new place would meet an enemy on its way up.
    const int fx = sx + bestDx + 20, fy = sy + bestDy + 4;
    bool hit = false;
    for (std::size_t i = 0; i < paths.size() && !hit; ++i)
      for (int j = 1; j <= kHorizon && !hit; ++j) {
        const Point& e = paths[i][j];
        const int shotY = fy - 10 * j;
        if (shotY < 0) break;
        hit = e.in && e.x < fx && fx < e.x + 30 && e.y < shotY && shotY < e.y + 30;
      }
    const bool down = hit && !buttonDown_;
    if (down != buttonDown_) {
      buttonDown_ = down;
      m.HostMouseButton(0, down);
    }
  }

  Game& g;
  Skill skill_;
  std::array<int, 10> seenFor_{};
  std::array<uint8_t, 10> lastType_{};
  int sincePlan_ = 0, moveX_ = 0, moveY_ = 0;
  uint64_t lastFrame_ = ~0ull;
  int idlePolls_ = 0;
  bool buttonDown_ = false;
  unsigned level_ = 0;
  uint16_t lastScore_ = 0;
  int lastLives_ = 0;
};

class PilotedMachine : public HeadlessMachine {
 public:
  using HeadlessMachine::HeadlessMachine;
  Pilot* pilot = nullptr;

 protected:
  void PollHost() override {
    HeadlessMachine::PollHost();
    if (pilot) pilot->Poll(*this);
  }
};

struct Playthrough {
  std::array<LevelStats, 9> levels;
  std::array<int, 51> rammedBy;
  int level, lives, score;
};

Playthrough Play(Skill skill, const char* who) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  options.seed = 7;
  PilotedMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  // Start-up as the program does it, without the intro and the title page.
  StartUp(g);
  Pilot pilot(g, skill);
  m.pilot = &pilot;
  PlayGame(g);
  m.pilot = nullptr;

  std::printf("%s\nlevel  seconds  enemies  available  scored  lives lost\n", who);
  for (int l = 1; l <= 8; ++l) {
    const LevelStats& s = pilot.levels[l];
    std::printf("%5d  %7.1f  %7d  %9d  %6d  %10d\n", l, s.frames / 60.0, s.sent, s.available * 100,
                s.scored * 100, s.livesLost);
  }
  std::printf("reached level %d, score %d, lives left %d\n\n", g.state.level, g.state.score * 100,
              g.state.lives);
  return {pilot.levels, pilot.rammedBy, g.state.level, g.state.lives, g.state.score};
}

TEST(Playthrough, ShippedGameCanBeWonWithoutCheatModeAndEachLevelAsksMoreThanTheLast) {
  const Playthrough expert = Play({0, true, kHorizon, 1}, "expert pilot");
  const Playthrough careful = Play({12, false, 25, 3}, "careful pilot");
  const Playthrough novice = Play({20, false, 15, 6}, "novice pilot");
  EXPECT_EQ(careful.level, 9) << "a careful player cannot clear all eight levels";
  EXPECT_GE(careful.lives, 1);
  EXPECT_EQ(expert.level, 9);
  EXPECT_GT(careful.score, novice.score) << "skill does not tell";
  for (int l = 1; l <= 8; ++l) {
    const LevelStats& s = expert.levels[l];
    EXPECT_GE(s.frames, 40 * 60) << "level " << l;
    EXPECT_LE(s.frames, 70 * 60) << "level " << l;
    if (l > 1) {
      EXPECT_GT(s.sent, expert.levels[l - 1].sent) << "level " << l << " sends no more than the one before";
      EXPECT_GT(s.available, expert.levels[l - 1].available) << "level " << l;
    }
  }
}

}  // namespace
}  // namespace kal
namespace kal {
namespace {
// A measuring run for tuning the levels, not a check: a spread of weaker pilots, each given fresh
// lives at every level so that every level is played, and where their lives go, by level and by
// the enemy type that rammed them. Run with --gtest_also_run_disabled_tests.
TEST(PlaythroughSweep, DISABLED_WhereWeakerPilotsLoseTheirLives) {
  std::array<int, 9> lost{};
  std::array<int, 51> by{};
  for (int r : {12, 20, 30})
    for (int la : {10, 15, 25})
      for (int pe : {3, 4, 5, 6}) {
        char name[64];
        std::snprintf(name, sizeof name, "r%d la%d pe%d", r, la, pe);
        const Playthrough p = Play({r, false, la, pe, true}, name);
        for (int l = 1; l <= 8; ++l) lost[l] += p.levels[l].livesLost;
        for (int t = 1; t <= 50; ++t) by[t] += p.rammedBy[t];
      }
  for (int l = 1; l <= 8; ++l) std::printf("SWEEP level %d lives lost %d\n", l, lost[l]);
  for (int t = 1; t <= 50; ++t)
    if (by[t]) std::printf("SWEEP type %d rammed %d\n", t, by[t]);
}
}  // namespace
}  // namespace kal
