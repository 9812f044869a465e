// The shipped game played from the first level to the ending by a scripted pilot on the headless
// machine, through the real game flow (PlayGame: level files, pages, frames, bonuses, the ending).
// The pilot dodges what would ram the ship and fires when a shot would hit. Pilots of one family
// know the enemy paths as a practised player learns them; those of the other two meet the game for
// the first time and see only where the enemies are and how they last moved, and differ in how
// much of their own hand's motion they weigh. It shows that the game can be won without cheat
// mode, and it reports per level how long it lasts, what it sends and what it is worth.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "content/high_scores.h"
#include "fairness.h"
#include "game/enemy_step.h"
#include "game/level_start.h"
#include "game/records.h"
#include "game/status.h"
#include "gfx/display.h"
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
  int rams = 0;        // enemies that rammed the ship
  int falseKills = 0;  // lives lost to rams across a visible gap (the checker's rule)
};

// An enemy's coming positions by the rules of its movement, from its slot as it stands. On the
// frame its last move ends the pilot still sees it where that step took it, though play has
// already taken it out.
void Predict(const Game& g, const EnemySlot& s, std::array<Point, kHorizon + 1>& out) {
  const EnemyType& t = g.types[s.type];
  EnemySlot e = s;
  bool gone = false;
  for (int k = 0; k <= kHorizon; ++k) {
    if (k > 0 && !gone) {
      const FlightStep step = StepFlight(t, e);
      gone = step == FlightStep::kOutOfField || step == FlightStep::kMovesRanOut;
    }
    out[k] = {e.x, e.y, !gone && e.x < 400 && e.y < 200};
  }
}

// How a pilot foresees an enemy's flight. One who weighs its path knows the moves its kind flies
// and where it stands in them, as a practised player does. One who is blind to paths sees where
// the enemies were a reaction time ago and how each moved in its last step, and takes it to fly
// straight on at that speed, as a player meeting the game for the first time does.
enum class Sight : uint8_t { kWeighsPaths, kPathBlind };

// How much the pilot sees: an expert foresees the next enemy to enter and reacts at once; a
// careful player sees an enemy only once it has been in the field for a fifth of a second. A
// path-blind pilot decides from a picture reactionFrames old.
struct Skill {
  int reactionFrames;
  bool foreseesSpawns;
  int lookAhead;       // frames of enemy movement weighed when dodging, up to kHorizon
  int planEvery;       // frames between decisions; the hand keeps its motion in between
  bool spare = false;  // for measuring: lives topped up at each level, so every level is played
  Sight sight = Sight::kWeighsPaths;
  int phase = 0;  // frames into the game of the first decision's count: players are not in step
  // Judges a move along the motion its hand keeps until it next decides. Without it a pilot
  // judges only the ship's straight step to the spot it chooses, and stays blind to where the
  // hand carries the ship in the frames after.
  bool weighsHeldMotion = false;
};

// What the player's eye keeps of one frame: each slot as the picture shows it.
struct Seen {
  int x = 0, y = 0;
  uint8_t type = 0, moveIndex = 1;
  bool alive = false;  // an enemy in the field, not an explosion
};
constexpr int kMemory = 64;  // frames of pictures kept; more than any reaction time flown

class Pilot {
 public:
  // Made once the sprite bank is loaded: the pictures tell a false kill.
  Pilot(Game& game, Skill skill)
      : g(game), skill_(skill), sprites_(check::TakePictures(game)), sincePlan_(skill.phase) {}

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
    ++frame_;
    std::array<Seen, 10>& picture = seen_[static_cast<std::size_t>(frame_ % kMemory)];
    for (std::size_t i = 1; i <= 10; ++i) {
      const EnemySlot& s = g.slots[i];
      const bool in = InField(s.x, s.y);
      const bool alive = in && s.type != kExplosionType && s.type != 0 && s.type <= g.typeCount;
      if (!alive) {
        seenFor_[i - 1] = 0;
      } else {
        ++seenFor_[i - 1];
      }
      picture[i - 1] = {s.x, s.y, s.type, s.moveIndex, alive};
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
      levelStart_ = frame_;  // nothing of the level before is remembered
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
      const check::Rams rams = check::RamsOfFrame(g, sprites_, lastSlots_, lastLives_ - g.state.lives);
      st.rams += rams.rams;
      st.falseKills += rams.falseKills;
      for (std::size_t i = 1; i <= 10; ++i)
        if (const uint8_t was = lastSlots_[i - 1].type;
            g.slots[i].type == kExplosionType && was != kExplosionType && was <= 50)
          ++rammedBy[was];
    }
    for (std::size_t i = 1; i <= 10; ++i) lastSlots_[i - 1] = g.slots[i];
    lastScore_ = g.state.score;
    lastLives_ = g.state.lives;
  }

  bool Touches(int sx, int sy, const Point& e) const {
    return e.in && e.x > sx - 12 && e.x < sx + 30 && e.y > sy - 12 && e.y < sy + 30;
  }

  // Where a path-blind pilot takes every enemy to be, from the picture a reaction time old and
  // the one before it: straight on at its last step's speed. An enemy seen for the first time is
  // taken to stand still.
  void Extrapolate(std::vector<std::array<Point, kHorizon + 1>>& paths, std::vector<int>& worth) const {
    const int64_t shown = frame_ - skill_.reactionFrames;
    if (shown < levelStart_) return;
    const auto& now = seen_[static_cast<std::size_t>(shown % kMemory)];
    const auto& before = seen_[static_cast<std::size_t>((shown - 1) % kMemory)];
    for (std::size_t i = 0; i < 10; ++i) {
      const Seen& e = now[i];
      if (!e.alive) continue;
      int vx = 0, vy = 0;
      if (shown > levelStart_ && before[i].alive && before[i].type == e.type) {
        vx = e.x - before[i].x;
        vy = e.y - before[i].y;
      }
      paths.emplace_back();
      for (int k = 0; k <= kHorizon; ++k) {
        const int x = e.x + vx * (skill_.reactionFrames + k), y = e.y + vy * (skill_.reactionFrames + k);
        paths.back()[k] = {x, y, x >= 0 && x < 400 && y >= 0 && y < 200};
      }
      worth.push_back(g.animations[g.types[e.type].animation[std::min<unsigned>(e.moveIndex, 6)]].points);
    }
  }

  void Steer(MachineHost& m) {
    // Where every live enemy will be, and the one the schedule places next.
    std::vector<std::array<Point, kHorizon + 1>> paths;
    std::vector<int> worth;
    if (skill_.sight == Sight::kPathBlind) Extrapolate(paths, worth);
    for (std::size_t i = 1; i <= 10 && skill_.sight == Sight::kWeighsPaths; ++i) {
      const EnemySlot& s = g.slots[i];
      if (!InField(s.x, s.y) || s.type == kExplosionType || s.type == 0 || s.type > g.typeCount) continue;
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
        if (!e.in || e.y > kFieldMaxY || shotY < 0) continue;
        if (e.y < shotY && shotY < e.y + 30) {
          const int want = std::clamp(e.x - 5, 0, int{kFieldMaxX});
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
    // A pilot that weighs its held motion knows its hand keeps the motion until it next decides,
    // and judges the ship along that motion (a step that would cross an edge is dropped, as play
    // drops it).
    const int held = skill_.weighsHeldMotion ? skill_.planEvery : 1;
    auto along = [held](int from, int step, int k, int bound) {
      for (int i = 0; i < std::min(k, held); ++i)
        if (from + step >= 0 && from + step <= bound) from += step;
      return from;
    };
    int bestDx = 0, bestDy = 0;
    double bestCost = 1e18;
    static constexpr int kSteps[] = {-10, -6, -3, 0, 3, 6, 10};
    for (int dx : kSteps)
      for (int dy : kSteps) {
        const int nx = sx + dx, ny = sy + dy;
        if (nx < 0 || nx > kFieldMaxX || ny < 0 || ny > kFieldMaxY) continue;
        double danger = 0;
        for (const auto& p : paths)
          for (int k = 1; k <= skill_.lookAhead; ++k)
            if (Touches(along(sx, dx, k, kFieldMaxX), along(sy, dy, k, kFieldMaxY), p[k])) {
              danger += 1e6 / (k * k);
              break;
            }
        const int ex = along(sx, dx, held, kFieldMaxX), ey = along(sy, dy, held, kFieldMaxY);
        const double cost = danger + std::abs(aimX - ex) * 10.0 + std::abs(150 - ey) * 2.0;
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
  std::array<std::array<Seen, 10>, kMemory> seen_{};
  int64_t frame_ = 0, levelStart_ = 0;     // frames of play polled, and the first of this level
  check::Pictures sprites_;                // the lit pixels of the bank, for telling false kills
  std::array<EnemySlot, 10> lastSlots_{};  // as they stood after the frame before
  int sincePlan_, moveX_ = 0, moveY_ = 0;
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

namespace kal {
namespace {

// Pixels left behind. After every frame of play each pixel set in the field must belong to
// something that is there now: the ship's image, an enemy's current sprite, a star, a shot or the
// banner. A pixel that belongs to none of them was left by something that has moved on.
class TrailWatch {
 public:
  explicit TrailWatch(const Game& game) : g(game) {
    scratch_.OpenGraphics(kAdapterCga, kCgaHighMode);
    scratch_.SetViewport(g.gfx.ViewportX(), 0, g.gfx.ViewportX() + 400, 199, false);
    for (uint8_t n = 0; n <= 30; ++n) {
      const int w = n == 0 ? 38 : 30, h = n == 0 ? 40 : 30;
      scratch_.ClearViewport();
      scratch_.DrawImage(0, 0, SpriteImage(g, n), kCopyMode);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (Scratch(x, y)) sprites_[n].push_back({x, y});
    }
  }

  // Called once after every frame of play, before the next one draws.
  void AfterFrame() {
    ++frames;
    std::memset(mask_.data(), 0, mask_.size());
    Mark(0, g.shipX, g.shipY);
    for (const EnemySlot& s : g.slots) {
      if (!InField(s.x, s.y)) continue;
      if (s.type == kExplosionType && s.moveIndex == 1 && s.frameIndex == 1 &&
          s.moveTimer == g.types[kExplosionType].frames[1]) {
        // Hit in this frame after it was drawn: the picture still shows the enemy, whose tile this
        // frame's copy wiped clean of whatever lay under it.
        for (int y = 0; y < 30; ++y)
          for (int x = 0; x < 30; ++x) Set(s.x + x, s.y + y);
        continue;
      }
      const Animation* a = MoveAnimation(g, s.type, s.moveIndex);
      if (a != nullptr) Mark(a->sprites[s.frameIndex], s.x, s.y);
    }
    for (int i = 1; i <= 50; ++i) {
      const int x = g.stars.x[i], y = g.stars.y[i];
      Set(x, y);
      if (g.stars.kind[i] == 2) {
        Set(x + 1, y);
        Set(x + 2, y);
        Set(x + 1, y - 1);
        Set(x + 1, y + 1);
      }
    }
    for (const Shot& shot : g.shots)
      if (shot.y >= 0)
        for (int y = shot.y - 20; y <= shot.y; ++y) Set(shot.x, y);
    // The banner is drawn in the frames it lives after its first, erased in its first and its last.
    // A hit that raises a new one does so after this frame's banner drew the old text.
    const uint8_t timer = g.state.bannerTimer;
    const std::string text(g.state.bannerText.view());
    if (timer == kBannerLife && lastTimer_ >= 2 && lastTimer_ < kBannerLife) {
      MarkBanner(lastText_);
    } else if (timer >= 1 && timer < kBannerLife - 1) {
      MarkBanner(text);
    }
    lastTimer_ = timer;
    lastText_ = text;

    const std::span<const uint8_t> shown = g.gfx.ShownPixels();
    const int width = g.gfx.Width(), left = g.gfx.ViewportX();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (shown[static_cast<std::size_t>(y * width + left + x)] && !mask_[Index(x, y)]) {
          if (leftovers++ == 0)
            first = "level " + std::to_string(g.state.level) + ", frame " + std::to_string(frames) + ": (" +
                    std::to_string(x) + ", " + std::to_string(y) + ") with the ship at (" +
                    std::to_string(g.shipX) + ", " + std::to_string(g.shipY) + ")";
        }
  }

  int frames = 0;
  int leftovers = 0;  // pixel-frames: a pixel left behind counts in every frame it stays
  std::string first;

 private:
  // Up to the status column: the ship's image reaches 8 pixels past the field's right edge.
  static constexpr int kWidth = 410, kHeight = 200;
  static std::size_t Index(int x, int y) { return static_cast<std::size_t>(y * kWidth + x); }
  void Set(int x, int y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) mask_[Index(x, y)] = 1;
  }
  int Scratch(int x, int y) const { return scratch_.PagePixel(0, scratch_.ViewportX() + x, y); }
  void Mark(uint8_t sprite, int x0, int y0) {
    if (sprite > 30) return;
    for (const auto& [x, y] : sprites_[sprite]) Set(x0 + x, y0 + y);
  }
  void MarkBanner(const std::string& text) {
    if (text != bannerText_) {
      bannerText_ = text;
      banner_.clear();
      scratch_.ClearViewport();
      scratch_.DrawText(static_cast<uint16_t>(400 - scratch_.TextWidth(text)) / 2, 70, text);
      for (int y = 70; y < 78; ++y)
        for (int x = 0; x < 400; ++x)
          if (Scratch(x, y)) banner_.push_back({x, y});
    }
    for (const auto& [x, y] : banner_) Set(x, y);
  }

  const Game& g;
  Surface scratch_;
  std::array<std::vector<std::pair<int, int>>, 31> sprites_;
  std::vector<std::pair<int, int>> banner_;
  std::string bannerText_;  // the text banner_ holds
  uint8_t lastTimer_ = 0;
  std::string lastText_;
  std::vector<uint8_t> mask_ = std::vector<uint8_t>(kWidth * kHeight);
};

class WatchedMachine : public PilotedMachine {
 public:
  using PilotedMachine::PilotedMachine;
  TrailWatch* watch = nullptr;

 protected:
  void PollHost() override {
    PilotedMachine::PollHost();
    // The first poll after a frame's end comes before the next frame draws anything.
    if (watch != nullptr && FrameCount() != watched_) {
      watched_ = FrameCount();
      watch->AfterFrame();
    }
  }

 private:
  uint64_t watched_ = 0;
};

// Every frame of a game the careful pilot plays through, seen as the player sees it.
TEST(Playthrough, NoFrameOfAPilotedGameShowsAPixelLeftBehind) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  options.seed = 7;
  WatchedMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  StartUp(g);
  Pilot pilot(g, {12, false, 25, 3});
  TrailWatch watch(g);
  m.pilot = &pilot;
  m.watch = &watch;
  PlayGame(g);
  m.pilot = nullptr;
  m.watch = nullptr;
  EXPECT_EQ(g.state.level, 9) << "the pilot did not see every level";
  EXPECT_GT(watch.frames, 8 * 40 * 60);
  EXPECT_EQ(watch.leftovers, 0) << "first left behind in " << watch.first;
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// A game played through without printing anything, for measuring, on a PC running `fps` frames
// a second.
Playthrough Fly(Skill skill, int fps = 60) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  options.seed = 7;
  options.fps = fps;
  PilotedMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  StartUp(g);
  Pilot pilot(g, skill);
  m.pilot = &pilot;
  PlayGame(g);
  m.pilot = nullptr;
  return {pilot.levels, pilot.rammedBy, g.state.level, g.state.lives, g.state.score};
}

// Pilots graded by how late they react to what enters the field and how far ahead they weigh
// its path (none foresees what the schedule sends next; only the expert, a yardstick, does).
// Each grade is flown by a band of reaction times around its own, a few frames either side, as
// players of one grade differ.
struct Grade {
  const char* name;
  Skill skill;
  int band;        // reaction times flown: skill's, and up to this many frames earlier and later
  int phases = 1;  // each flown so many times, the decisions a frame apart from one to the next
};
constexpr Grade kNovice{"novice", {20, false, 15, 6}, 2};
constexpr Grade kMiddling{"middling", {21, false, 20, 4}, 2};
constexpr Grade kCareful{"careful", {12, false, 25, 3}, 2};
constexpr Grade kExpert{"expert", {0, true, kHorizon, 1}, 0};

struct Curve {
  int runs = 0, wins = 0;
  double reached = 0;  // mean level reached; 9 for a won game
  double score = 0;    // mean final score, points
  double livesLeft = 0;
  double falseKills = 0;                   // mean lives lost to false kills in a game
  int rams = 0, falseKillsInAll = 0;       // over every run
  std::array<double, 9> lost{}, points{};  // means per level, points as shown
  int minScore = 1 << 30, maxScore = 0;
  std::vector<std::pair<int, Playthrough>> each;  // by reaction time in frames
};

// A grade's reaction is given in frames of a PC running 60 frames a second, that is in sixtieths
// of a second. On a slower PC the same person reacts in the same time, so in fewer of its longer
// frames: reaction in frames = seconds x fps. Everything else a pilot does (how far it looks, how
// often it decides) is counted in the game's own frames.
int ReactionAt(int framesAt60, int fps) {
  return static_cast<int>(std::lround(framesAt60 * fps / 60.0));
}

Curve Measure(const Grade& grade, bool spare = false, int fps = 60) {
  Curve c;
  for (int run = 0; run < (2 * grade.band + 1) * grade.phases; ++run) {
    Skill s = grade.skill;
    s.reactionFrames = ReactionAt(s.reactionFrames, fps) + run / grade.phases - grade.band;
    s.phase = run % grade.phases;
    s.spare = spare;
    const Playthrough p = Fly(s, fps);
    c.each.push_back({s.reactionFrames, p});
    ++c.runs;
    c.wins += p.level == 9;
    c.reached += p.level;
    c.score += p.score * 100.0;
    c.livesLeft += p.lives;
    c.minScore = std::min(c.minScore, p.score * 100);
    c.maxScore = std::max(c.maxScore, p.score * 100);
    for (int l = 1; l <= 8; ++l) {
      c.lost[l] += p.levels[l].livesLost;
      c.points[l] += p.levels[l].scored * 100.0;
      c.falseKills += p.levels[l].falseKills;
      c.rams += p.levels[l].rams;
      c.falseKillsInAll += p.levels[l].falseKills;
    }
  }
  c.reached /= c.runs;
  c.score /= c.runs;
  c.livesLeft /= c.runs;
  c.falseKills /= c.runs;
  for (int l = 1; l <= 8; ++l) {
    c.lost[l] /= c.runs;
    c.points[l] /= c.runs;
  }
  return c;
}

void PrintCurve(const Grade* const* grades, const Curve* curves, int n) {
  std::printf("%-9s %8s %10s %8s %5s %7s %5s %8s %10s %11s\n", "grade", "reaction", "look-ahead", "decides",
              "runs", "reached", "won", "score", "lives left", "false kills");
  for (int i = 0; i < n; ++i) {
    const Grade& gr = *grades[i];
    const Curve& c = curves[i];
    std::printf("%-9s %6.2f s %8.2f s %6.2f s %5d %7.1f %5d %8.0f %10.1f %11.1f\n", gr.name,
                gr.skill.reactionFrames / 60.0, gr.skill.lookAhead / 60.0, gr.skill.planEvery / 60.0, c.runs,
                c.reached, c.wins, c.score, c.livesLeft, c.falseKills);
  }
  std::printf("\nlives lost per level\n%-9s", "grade");
  for (int l = 1; l <= 8; ++l) std::printf(" %7d", l);
  for (int i = 0; i < n; ++i) {
    std::printf("\n%-9s", grades[i]->name);
    for (int l = 1; l <= 8; ++l) std::printf(" %7.1f", curves[i].lost[l]);
  }
  std::printf("\n\npoints per level\n%-9s", "grade");
  for (int l = 1; l <= 8; ++l) std::printf(" %7d", l);
  for (int i = 0; i < n; ++i) {
    std::printf("\n%-9s", grades[i]->name);
    for (int l = 1; l <= 8; ++l) std::printf(" %7.0f", curves[i].points[l]);
  }
  std::printf("\n\neach run: reaction in frames, level reached, lives left, score; lives lost per level\n");
  for (int i = 0; i < n; ++i)
    for (const auto& [reaction, p] : curves[i].each) {
      std::printf("%-9s %3d %2d %3d %7d  ", grades[i]->name, reaction, p.level, p.lives, p.score * 100);
      for (int l = 1; l <= 8; ++l) std::printf(" %d", p.levels[l].livesLost);
      std::printf("\n");
    }
  std::printf("\n");
}

// A family loses few lives to rams across a visible gap: at most one in twenty of its rams. Prints
// the family's count.
constexpr double kMostFalseKillsOfRams = 0.05;
void ExpectFewFalseKills(const char* family, const Curve* curves, int n) {
  int rams = 0, falseKills = 0;
  for (int i = 0; i < n; ++i) {
    rams += curves[i].rams;
    falseKills += curves[i].falseKillsInAll;
  }
  std::printf("%s: %d false kills of %d rams\n\n", family, falseKills, rams);
  EXPECT_LE(falseKills, kMostFalseKillsOfRams * rams) << family << ": lives lost across a visible gap";
}

// The curve the shipped content is tuned to: the novice gets to level 3, the middling pilot to
// level 5 or 6, and the careful pilot wins but pays for the last four levels, ending with a
// handful of lives and the only score that tops the shipped table. Prints the curve.
TEST(PlaythroughCurve, EachGradeGetsAsFarAsTheContentMeansItTo) {
  const Grade* grades[] = {&kNovice, &kMiddling, &kCareful, &kExpert};
  Curve curves[4];
  for (int i = 0; i < 4; ++i) curves[i] = Measure(*grades[i]);
  PrintCurve(grades, curves, 4);
  ExpectFewFalseKills("pilots who weigh the paths", curves, 4);
  const Curve& novice = curves[0];
  const Curve& middling = curves[1];
  const Curve& careful = curves[2];

  EXPECT_GE(novice.reached, 2.5);
  EXPECT_LT(novice.reached, 3.5) << "the novice should fall in level 3";
  EXPECT_GE(middling.reached, 4.5);
  EXPECT_LT(middling.reached, 6.5) << "a middling pilot should fall in level 5 or 6";
  EXPECT_EQ(middling.wins, 0);
  EXPECT_EQ(careful.wins, careful.runs) << "a careful pilot should win";
  for (const auto& [reaction, p] : careful.each) {
    if (reaction != kCareful.skill.reactionFrames) continue;
    for (int l = 5; l <= 8; ++l) EXPECT_GE(p.levels[l].livesLost, 1) << "level " << l << " costs nothing";
    EXPECT_LE(p.lives, 8) << "bonus lives pile up";
  }

  // The table a new installation shows: only a careful pilot's game tops it.
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  HeadlessMachine m(options);
  auto game = std::make_unique<Game>(m);
  LoadHighScores(*game);
  const int top = game->highScores[1].score * 100;
  EXPECT_GE(careful.minScore, top);
  EXPECT_LT(middling.maxScore, top);
  EXPECT_LT(novice.maxScore, top);
}

// Pilots meeting the game for the first time, graded by reaction time alone: each decides every
// 0.07 s from a picture its reaction time old, takes every enemy to fly straight on at its last
// step's speed and weighs the next third of a second. Ten pilots a grade: its reaction time and up
// to two frames either side, each with its decisions in two phases.
constexpr Skill PathBlind(int reactionFrames) {
  return {reactionFrames, false, 20, 4, false, Sight::kPathBlind, 0, true};
}
constexpr Grade kPathBlind[] = {
    {"0.15 s", PathBlind(9), 2, 2},  {"0.20 s", PathBlind(12), 2, 2}, {"0.25 s", PathBlind(15), 2, 2},
    {"0.28 s", PathBlind(17), 2, 2}, {"0.33 s", PathBlind(20), 2, 2}, {"0.38 s", PathBlind(23), 2, 2},
    {"0.43 s", PathBlind(26), 2, 2},
};
constexpr int kPathBlindGrades = static_cast<int>(std::size(kPathBlind));
constexpr int kQuarter = 2, kThird = 4;  // the grades reacting in 0.25 s and 0.33 s

// The sanitizer build runs the game some twenty times slower: there the path-blind tests fly only
// the two grades with a target of their own, each at its own reaction time, and say so. The full
// curve is the ordinary build's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The curve a player meets before learning any path: the later the reactions, the earlier the
// fall, a little at a time (no grade falls more than a level short of the next quicker one); a
// player reacting in a third of a second gets to level 3 and one reacting in a quarter to level 5.
// Prints the curve.
TEST(PlaythroughCurve, PathBlindPilotsRiseSteadilyWithTheirReactions) {
  if (kSanitized) {
    Grade quarterGrade = kPathBlind[kQuarter], thirdGrade = kPathBlind[kThird];
    quarterGrade.band = thirdGrade.band = 0;
    const Curve quarter = Measure(quarterGrade), third = Measure(thirdGrade);
    std::printf(
        "sanitizer build: the path-blind 0.25 s and 0.33 s pilots only, at their own reaction times\n");
    EXPECT_GE(quarter.reached, 5.0) << "reacting in a quarter of a second should reach level 5";
    EXPECT_GE(third.reached, 3.0) << "reacting in a third of a second should reach level 3";
    return;
  }
  const Grade* grades[kPathBlindGrades];
  Curve curves[kPathBlindGrades];
  for (int i = 0; i < kPathBlindGrades; ++i) {
    grades[i] = &kPathBlind[i];
    curves[i] = Measure(kPathBlind[i]);
  }
  std::printf("path-blind pilots\n");
  PrintCurve(grades, curves, kPathBlindGrades);
  ExpectFewFalseKills("path-blind pilots", curves, kPathBlindGrades);
  for (int i = 1; i < kPathBlindGrades; ++i) {
    SCOPED_TRACE(std::string(grades[i - 1]->name) + " against " + grades[i]->name);
    if (curves[i - 1].wins < curves[i - 1].runs) {
      EXPECT_GT(curves[i - 1].reached, curves[i].reached) << "a quicker grade gets no further";
    }
    EXPECT_GE(curves[i - 1].reached, curves[i].reached);
    EXPECT_LE(curves[i - 1].reached - curves[i].reached, 1.0) << "a wall between neighbouring grades";
  }
  EXPECT_GE(curves[kQuarter].reached, 5.0) << "reacting in a quarter of a second should reach level 5";
  EXPECT_GE(curves[kThird].reached, 3.0) << "reacting in a third of a second should reach level 3";
}

// No wall for a new player: with fresh lives at every level, so that every level is played, no
// level costs the path-blind pilots more lives on the whole than a later one does, the last level
// aside. Prints what each level costs each grade.
TEST(PlaythroughCurve, NoLevelCostsAPathBlindPilotMoreThanALaterOne) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer build flies the path-blind curve's own targets only";
  std::array<double, 9> cost{};  // lives a level costs, mean over every path-blind run
  std::printf("path-blind pilots: lives lost per level with fresh lives at each\n%-9s", "grade");
  for (int l = 1; l <= 8; ++l) std::printf(" %7d", l);
  for (const Grade& grade : kPathBlind) {
    const Curve fresh = Measure(grade, true);
    std::printf("\n%-9s", grade.name);
    for (int l = 1; l <= 8; ++l) {
      std::printf(" %7.1f", fresh.lost[l]);
      cost[l] += fresh.lost[l] / kPathBlindGrades;
    }
  }
  std::printf("\n%-9s", "all");
  for (int l = 1; l <= 8; ++l) std::printf(" %7.2f", cost[l]);
  std::printf("\n\n");
  for (int l = 1; l < 7; ++l)
    for (int later = l + 1; later <= 7; ++later)
      EXPECT_LE(cost[l], cost[later]) << "level " << l << " costs more than level " << later;
}

// What each level costs a family with fresh lives at every level (so that every level is played),
// per grade and as the family's mean. Prints the table.
std::array<double, 9> FreshLivesCost(const char* family, const Grade* const* grades, int n, int fps = 60) {
  std::array<double, 9> cost{};
  std::printf("%s: lives lost per level with fresh lives at each\n%-9s", family, "grade");
  for (int l = 1; l <= 8; ++l) std::printf(" %7d", l);
  for (int i = 0; i < n; ++i) {
    const Curve fresh = Measure(*grades[i], true, fps);
    std::printf("\n%-9s", grades[i]->name);
    for (int l = 1; l <= 8; ++l) {
      std::printf(" %7.1f", fresh.lost[l]);
      cost[l] += fresh.lost[l] / n;
    }
  }
  std::printf("\n%-9s", "mean");
  for (int l = 1; l <= 8; ++l) std::printf(" %7.2f", cost[l]);
  std::printf("\n\n");
  return cost;
}

// A level never costs fewer fresh lives than the one before it, up to level 7 (the last level,
// with the bonus lives it follows, is its own).
void ExpectNoLevelCheaperThanTheOneBefore(const std::array<double, 9>& cost) {
  for (int l = 2; l <= 7; ++l)
    EXPECT_GE(cost[l], cost[l - 1]) << "level " << l << " costs less than level " << l - 1;
}

// Pilots meeting the game for the first time who judge a move only by the ship's straight step to
// the spot they choose: like the path-blind family they decide every 4 frames from a picture their
// reaction time old and take every enemy to fly straight on at its last step's speed, but they
// weigh 0.42 s ahead with the ship standing on that spot, blind to the frames their hand keeps
// moving it. Graded 0.03 s apart from 0.15 s to 0.45 s; ten pilots a grade, as above.
constexpr Skill StraightToSpot(int reactionFrames) {
  return {reactionFrames, false, 25, 4, false, Sight::kPathBlind};
}
constexpr Grade kStraight[] = {
    {"0.15 s", StraightToSpot(9), 2, 2},  {"0.18 s", StraightToSpot(11), 2, 2},
    {"0.21 s", StraightToSpot(13), 2, 2}, {"0.24 s", StraightToSpot(14), 2, 2},
    {"0.27 s", StraightToSpot(16), 2, 2}, {"0.30 s", StraightToSpot(18), 2, 2},
    {"0.33 s", StraightToSpot(20), 2, 2}, {"0.36 s", StraightToSpot(22), 2, 2},
    {"0.39 s", StraightToSpot(23), 2, 2}, {"0.42 s", StraightToSpot(25), 2, 2},
    {"0.45 s", StraightToSpot(27), 2, 2},
};
constexpr int kStraightGrades = static_cast<int>(std::size(kStraight));
constexpr int kStraightThird = 6, kStraightSlowest = kStraightGrades - 1;  // 0.33 s and 0.45 s

// Flies every straight-path grade at full speed and prints the table.
void FlyStraightPathGrades(const Grade** grades, Curve* curves) {
  for (int i = 0; i < kStraightGrades; ++i) {
    grades[i] = &kStraight[i];
    curves[i] = Measure(kStraight[i]);
  }
  std::printf("straight-path pilots\n");
  PrintCurve(grades, curves, kStraightGrades);
}

// The curve of players who misjudge their own hand: the later the reactions, the earlier the fall,
// never by more than a level from one grade to the next 0.03 s slower; a player reacting in a
// third of a second gets to level 5, the slowest to level 3. Prints the curve.
TEST(PlaythroughCurve, StraightPathPilotsRiseSteadilyWithTheirReactions) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer build flies the other families' own targets only";
  const Grade* grades[kStraightGrades];
  Curve curves[kStraightGrades];
  FlyStraightPathGrades(grades, curves);
  ExpectFewFalseKills("straight-path pilots", curves, kStraightGrades);
  for (int i = 1; i < kStraightGrades; ++i) {
    SCOPED_TRACE(std::string(grades[i - 1]->name) + " against " + grades[i]->name);
    EXPECT_LE(curves[i - 1].reached - curves[i].reached, 1.0) << "a wall between neighbouring grades";
  }
  EXPECT_GE(curves[kStraightThird].reached, 5.0) << "reacting in a third of a second should reach level 5";
  EXPECT_GE(curves[kStraightSlowest].reached, 3.0) << "reacting in 0.45 s should reach level 3";
}

// No wall for a player who misjudges the hand: with fresh lives at every level, the straight-path
// family's mean cost of a level never goes down from level 1 to level 7. Prints the table.
TEST(PlaythroughCurve, NoLevelCostsTheStraightPathPilotsLessThanTheOneBefore) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer build flies the other families' own targets only";
  const Grade* straight[kStraightGrades];
  for (int i = 0; i < kStraightGrades; ++i) straight[i] = &kStraight[i];
  ExpectNoLevelCheaperThanTheOneBefore(FreshLivesCost("straight-path pilots", straight, kStraightGrades));
}

// The same for the pilots who weigh the paths: no level up to 7 is a wall that a later one is
// not, the novice's included. Prints the table.
TEST(PlaythroughCurve, NoLevelCostsThePilotsWhoWeighThePathsLessThanTheOneBefore) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer build flies the path-blind curve's own targets only";
  const Grade* weighing[] = {&kNovice, &kMiddling, &kCareful, &kExpert};
  ExpectNoLevelCheaperThanTheOneBefore(FreshLivesCost("pilots who weigh the paths", weighing, 4));
}

// The game-speed assist runs the PC at fewer frames a second, so a reaction of the same seconds
// takes fewer frames of play: the slowest straight-path grades at 70 % (42 frames a second) play
// like the 0.33 s grade at full speed. Prints the slowest grades at both speeds.
TEST(PlaythroughCurve, SlowPilotsAtSeventyPercentPlayLikeQuickerOnesAtFullSpeed) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer build flies the curves' own targets only";
  constexpr int kFull = 60, kSeventy = 42;
  const Grade* slow[] = {&kStraight[kStraightThird], &kStraight[kStraightSlowest - 2],
                         &kStraight[kStraightSlowest - 1], &kStraight[kStraightSlowest]};
  Curve full[4], seventy[4];
  for (int i = 0; i < 4; ++i) {
    full[i] = Measure(*slow[i], false, kFull);
    seventy[i] = Measure(*slow[i], false, kSeventy);
  }
  std::printf("straight-path pilots at 100 %% (60 frames a second)\n");
  PrintCurve(slow, full, 4);
  std::printf("straight-path pilots at 70 %% (42 frames a second)\n");
  PrintCurve(slow, seventy, 4);
  const Curve& third = full[0];
  const Curve& slowestAt70 = seventy[3];
  EXPECT_GT(slowestAt70.reached, full[3].reached) << "the slower game helps nobody";
  EXPECT_LE(std::abs(slowestAt70.reached - third.reached), 1.0)
      << "0.45 s at 70 % should play like 0.33 s at full speed";
}

// For tuning: what each level costs every grade when every level is played (lives topped up at
// each level start), and which enemy types take the lives. Run with --gtest_also_run_disabled_tests.
TEST(PlaythroughCurve, DISABLED_WhereEachGradeLosesItsLives) {
  const Grade* grades[] = {&kNovice, &kMiddling, &kCareful, &kExpert};
  std::array<std::array<int, 51>, 4> by{};
  std::printf("lives lost per level with fresh lives at each\n%-9s", "grade");
  for (int l = 1; l <= 8; ++l) std::printf(" %7d", l);
  for (int i = 0; i < 4; ++i) {
    const Grade* gr = grades[i];
    std::array<double, 9> lost{};
    int runs = 0;
    for (int d = -gr->band; d <= gr->band; ++d) {
      Skill s = gr->skill;
      s.reactionFrames += d;
      s.spare = true;
      const Playthrough p = Fly(s);
      ++runs;
      for (int l = 1; l <= 8; ++l) lost[l] += p.levels[l].livesLost;
      for (int t = 1; t <= 50; ++t) by[i][t] += p.rammedBy[t];
    }
    std::printf("\n%-9s", gr->name);
    for (int l = 1; l <= 8; ++l) std::printf(" %7.1f", lost[l] / runs);
  }
  std::printf("\n\nlives lost so, by the type that rammed the ship (type:lives, all runs of a grade)\n");
  for (int i = 0; i < 4; ++i) {
    std::printf("%-9s", grades[i]->name);
    for (int t = 1; t <= 50; ++t)
      if (by[i][t]) std::printf(" %d:%d", t, by[i][t]);
    std::printf("\n");
  }
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// What a player meets in each level: at least one enemy path no earlier level flew, and the
// busiest ten seconds late in the level, with a quieter start.
TEST(ShippedSchedules, EachLevelBringsSomethingNewAndIsBusiestLate) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  HeadlessMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  InitDisplay(g);
  constexpr unsigned kWindow = 29;  // spawn ticks in ten seconds
  std::set<unsigned> flown;
  for (uint8_t level = 1; level <= 8; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    g.state.level = level;
    LoadLevel(g);
    const unsigned length = std::min<unsigned>(g.schedule.length, 200);
    ASSERT_GE(length, 2 * kWindow);
    std::set<unsigned> fresh;
    for (unsigned i = 1; i <= length; ++i)
      if (const unsigned e = g.schedule.entries[i]; e != 0 && !flown.contains(e)) fresh.insert(e);
    EXPECT_FALSE(fresh.empty()) << "nothing new";
    for (unsigned i = 1; i <= length; ++i) flown.insert(g.schedule.entries[i]);

    auto sent = [&](unsigned from) {  // enemies sent in the window starting at tick `from`
      int n = 0;
      for (unsigned i = from; i < from + kWindow; ++i) n += g.schedule.entries[i] != 0;
      return n;
    };
    unsigned busiest = 1;
    for (unsigned from = 1; from + kWindow - 1 <= length; ++from)
      if (sent(from) > sent(busiest)) busiest = from;
    EXPECT_GE(busiest + kWindow / 2, length * 6 / 10) << "the busiest ten seconds start at tick " << busiest;
    EXPECT_LE(3 * sent(1), 2 * sent(busiest)) << "the start is nearly as busy as the peak";
  }
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// The README's picture of the ending: a game the careful pilot wins, caught as its ship flies
// into the sun, written to docs/ending.png. Run by hand with --gtest_also_run_disabled_tests.
class EndingCamera : public PilotedMachine {
 public:
  using PilotedMachine::PilotedMachine;
  const Game* game = nullptr;
  bool taken = false;

 protected:
  void PollHost() override {
    PilotedMachine::PollHost();
    if (game == nullptr || taken || game->state.level != 9) return;
    if (endStartUs_ == 0) endStartUs_ = NowUs();
    // Two and a half seconds into the ending the ship is halfway to the sun.
    if (NowUs() >= endStartUs_ + 2500000) taken = WriteScreenshot(KALDREON_SOURCE_DIR "/docs/ending.png");
  }

 private:
  uint64_t endStartUs_ = 0;
};

TEST(PlaythroughPictures, DISABLED_TheEndingOfAWonGame) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  options.seed = 7;
  EndingCamera m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  StartUp(g);
  Pilot pilot(g, kCareful.skill);
  m.pilot = &pilot;
  m.game = &g;
  PlayGame(g);
  m.pilot = nullptr;
  m.game = nullptr;
  EXPECT_TRUE(m.taken);
}

}  // namespace
}  // namespace kal
