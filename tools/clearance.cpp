#include "clearance.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <utility>

#include "check_session.h"
#include "content/enemy_data.h"
#include "game/records.h"
#include "gfx/display.h"
#include "gfx/sprites.h"

namespace kal::check {

namespace {

// The bank's sizes: the ship's image is tile 1 in margins, the rest are the tiles themselves.
constexpr int kShipWidth = 38, kShipHeight = 40, kTile = 30;
constexpr int kMouseStep = 10, kKeyStepX = 6, kKeyStepY = 3;

const char* StepWord(Direction d) {
  static constexpr const char* kWords[] = {"right", "left", "down", "up"};
  return kWords[d];
}

// The margin a step in that direction uncovers: moving right leaves the left columns behind.
int MarginFor(const Margins& m, Direction d) {
  if (m.blank) return INT_MAX;  // nothing to leave behind, however far it jumps
  switch (d) {
    case kRight:
      return m.left;
    case kLeft:
      return m.right;
    case kDown:
      return m.top;
    case kUp:
      return m.bottom;
  }
  return 0;
}

std::string MarginWords(int n, Direction d) {
  static constexpr const char* kSides[] = {"blank columns on its left", "blank columns on its right",
                                           "blank rows above it", "blank rows below it"};
  return std::to_string(n) + " " + kSides[d];
}

void AddMove(std::vector<Step>& steps, uint8_t sprite, int dx, int dy, const std::string& by) {
  if (dx > 0) steps.push_back({sprite, kRight, dx, by});
  if (dx < 0) steps.push_back({sprite, kLeft, -dx, by});
  if (dy > 0) steps.push_back({sprite, kDown, dy, by});
  if (dy < 0) steps.push_back({sprite, kUp, -dy, by});
}

}  // namespace

Margins MarginsOf(Game& g, uint8_t sprite) {
  const int w = sprite == 0 ? kShipWidth : kTile;
  const int h = sprite == 0 ? kShipHeight : kTile;
  Surface& s = g.gfx;
  s.ClearViewport();
  s.DrawImage(0, 0, SpriteImage(g, sprite), kCopyMode);
  Margins m{w, w, h, h, true};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!s.PagePixel(s.DrawPage(), s.ViewportX() + x, s.ViewportY() + y)) continue;
      m.blank = false;
      m.left = std::min(m.left, x);
      m.right = std::min(m.right, w - 1 - x);
      m.top = std::min(m.top, y);
      m.bottom = std::min(m.bottom, h - 1 - y);
    }
  return m;
}

std::vector<Step> StepsOfPlay(const Game& g) {
  std::vector<Step> steps;
  AddMove(steps, 0, kMouseStep, kMouseStep, "the mouse");
  AddMove(steps, 0, -kMouseStep, -kMouseStep, "the mouse");
  AddMove(steps, 0, kKeyStepX, kKeyStepY, "the keys");
  AddMove(steps, 0, -kKeyStepX, -kKeyStepY, "the keys");

  const unsigned types = std::min<unsigned>(g.typeCount, 50);
  const EnemyType& explosion = g.types[kExplosionType];
  const bool explodes = types >= kExplosionType && explosion.moveCount >= 1;
  for (unsigned t = 1; t <= types; ++t) {
    const EnemyType& type = g.types[t];
    for (unsigned j = 1; j <= std::min<unsigned>(type.moveCount, kMaxMoves); ++j) {
      const Animation* a = MoveAnimation(g, static_cast<uint8_t>(t), static_cast<uint8_t>(j));
      if (a == nullptr) continue;
      const std::string by = "type " + std::to_string(t) + " move " + std::to_string(j);
      for (unsigned f = 1; f <= CycleLength(*a); ++f) {
        const uint8_t sprite = a->sprites[f];
        if (sprite > 30) continue;
        AddMove(steps, sprite, type.dx[j], type.dy[j], by);
        // Hit where it stands, it is drawn next as the explosion one step of type 5 further on.
        if (explodes && t != kExplosionType)
          AddMove(steps, sprite, explosion.dx[1], explosion.dy[1], "the explosion's first move");
      }
    }
  }
  return steps;
}

void CheckClearance(const std::filesystem::path& dir, Report& r) {
  Session s(dir);
  Game& g = *s.game;
  try {
    InitDisplay(g);
    LoadEnemyData(g);
    LoadSprites(g);
  } catch (const ProgramStop&) {
    return;  // the file checks report what the game cannot read
  }
  std::array<Margins, 31> margins;
  for (uint8_t n = 0; n <= 30; ++n) margins[n] = MarginsOf(g, n);

  // Per picture and direction: the widest step that uncovers more than the margin, and how many
  // different makers of such steps there are.
  struct Fault {
    Step widest;
    std::vector<std::string> by;
  };
  std::map<std::pair<int, int>, Fault> faults;
  for (const Step& step : StepsOfPlay(g)) {
    if (step.pixels <= MarginFor(margins[step.sprite], step.direction)) continue;
    auto [it, fresh] = faults.try_emplace({step.sprite, step.direction}, Fault{step, {}});
    Fault& f = it->second;
    if (!fresh && step.pixels > f.widest.pixels) f.widest = step;
    if (std::find(f.by.begin(), f.by.end(), step.by) == f.by.end()) f.by.push_back(step.by);
  }
  for (const auto& [key, f] : faults) {
    const Step& w = f.widest;
    const int margin = MarginFor(margins[w.sprite], w.direction);
    const std::string picture = w.sprite == 0 ? "the ship's image" : "tile " + std::to_string(w.sprite);
    std::string message = picture + " leaves a trail: " + w.by + " steps it " + std::to_string(w.pixels) +
                          " " + StepWord(w.direction) + " a frame, and it has " +
                          MarginWords(margin, w.direction);
    // The other makers of such steps, by name while they are few.
    std::vector<std::string> others;
    for (const std::string& by : f.by)
      if (by != w.by) others.push_back(by);
    if (others.size() == 1) message += " (so does " + others[0] + ")";
    if (others.size() > 1) message += " (so do " + std::to_string(others.size()) + " more)";
    r.Problem("kaldreon.spr", 0, message);
  }
}

}  // namespace kal::check
