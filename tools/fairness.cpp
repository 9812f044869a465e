#include "fairness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "check_session.h"
#include "clearance.h"
#include "content/enemy_data.h"
#include "game/collision.h"
#include "game/enemy_step.h"
#include "game/records.h"
#include "gfx/display.h"
#include "gfx/sprites.h"

namespace kal::check {

namespace {

constexpr int kFar = kTouchReach + 1;
// The ship at a place where every offset of an enemy's corner that can touch it stays in the
// field, so that no sum of the rule wraps.
constexpr int kShipAt = 100;

// Offsets of an enemy's corner from the ship's at which the pictures can overlap: the ship's
// image is 38x40, a tile 30x30.
constexpr int kFromX = -29, kToX = 37, kFromY = -29, kToY = 39;
constexpr int kSpanX = kToX - kFromX + 1, kSpanY = kToY - kFromY + 1;
using HitTable = std::array<std::array<bool, kSpanX>, kSpanY>;  // [dy - kFromY][dx - kFromX]

// Which offsets play's own collision test counts as a hit: one enemy put at each offset from
// the ship, and CheckPlayerCollision asked.
HitTable RuleHits(Game& g) {
  HitTable hits{};
  constexpr uint8_t kRammer = 1;  // any type but the explosion rams
  static_assert(kRammer != kExplosionType);
  const int8_t lives = g.state.lives;
  for (EnemySlot& s : g.slots) s = EnemySlot{0, kParked, 0, 1, 1, 1};
  g.shipX = kShipAt;
  g.shipY = kShipAt;
  for (int dy = kFromY; dy <= kToY; ++dy)
    for (int dx = kFromX; dx <= kToX; ++dx) {
      EnemySlot& s = g.slots[1];
      s = EnemySlot{
          static_cast<uint16_t>(kShipAt + dx), static_cast<uint16_t>(kShipAt + dy), kRammer, 1, 1, 1};
      g.state.lives = 100;
      CheckPlayerCollision(g);
      hits[static_cast<std::size_t>(dy - kFromY)][static_cast<std::size_t>(dx - kFromX)] =
          s.type == kExplosionType;
    }
  g.slots[1].y = kParked;
  g.state.lives = lives;
  return hits;
}

bool Lit(const Picture& p, int x, int y) {
  return x >= 0 && y >= 0 && x < p.width && y < p.height &&
         p.lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != 0;
}

// How near the ship's lit pixels are to each pixel around its image, up to kFar: worked out once
// per picture of the ship, so that one offset costs one look-up per lit pixel of the enemy.
struct ShipReach {
  static constexpr int kPad = 32;  // beyond the tile's width on every side: all of it is far
  static constexpr int kW = 38 + 2 * kPad, kH = 40 + 2 * kPad;
  std::array<std::array<uint8_t, kW>, kH> near{};

  explicit ShipReach(const Picture& ship) {
    for (auto& row : near) row.fill(kFar);
    for (int y = 0; y < ship.height; ++y)
      for (int x = 0; x < ship.width; ++x) {
        if (!Lit(ship, x, y)) continue;
        for (int v = -kTouchReach; v <= kTouchReach; ++v)
          for (int u = -kTouchReach; u <= kTouchReach; ++u) {
            uint8_t& n = near[static_cast<std::size_t>(y + v + kPad)][static_cast<std::size_t>(x + u + kPad)];
            n = std::min<uint8_t>(n, static_cast<uint8_t>(std::max(std::abs(u), std::abs(v))));
          }
      }
  }
  int Gap(const Picture& enemy, int dx, int dy) const {
    int best = kFar;
    for (int y = 0; y < enemy.height; ++y) {
      const int sy = y + dy + kPad;
      if (sy < 0 || sy >= kH) continue;
      for (int x = 0; x < enemy.width; ++x) {
        const int sx = x + dx + kPad;
        if (sx < 0 || sx >= kW || !Lit(enemy, x, y)) continue;
        best = std::min<int>(best, near[static_cast<std::size_t>(sy)][static_cast<std::size_t>(sx)]);
        if (best == 0) return 0;
      }
    }
    return best;
  }
};

// Per sprite: the moves that show it while it can ram (every type but the explosion, which
// cannot), each move counting each sprite of its cycle once.
std::array<int, 31> Weights(const Game& g) {
  std::array<int, 31> weight{};
  const unsigned types = std::min<unsigned>(g.typeCount, 50);
  for (unsigned t = 1; t <= types; ++t) {
    if (t == kExplosionType) continue;
    for (unsigned j = 1; j <= std::min<unsigned>(g.types[t].moveCount, kMaxMoves); ++j) {
      const Animation* a = MoveAnimation(g, static_cast<uint8_t>(t), static_cast<uint8_t>(j));
      // A cycle without frames is a fault of its own; what it happens to show is no picture.
      if (a == nullptr || a->frameCount == 0) continue;
      std::set<uint8_t> shown;
      for (unsigned f = 1; f <= CycleLength(*a); ++f)
        if (a->sprites[f] <= 30) shown.insert(a->sprites[f]);
      for (uint8_t sprite : shown) ++weight[sprite];
    }
  }
  return weight;
}

Fairness MeasureWith(const HitTable& hits, const Picture& ship, const Picture& enemy) {
  Fairness f;
  const ShipReach reach(ship);
  for (int dy = kFromY; dy <= kToY; ++dy)
    for (int dx = kFromX; dx <= kToX; ++dx) {
      const bool hit = hits[static_cast<std::size_t>(dy - kFromY)][static_cast<std::size_t>(dx - kFromX)];
      const int gap = reach.Gap(enemy, dx, dy);
      f.hits += hit;
      f.falseKills += hit && gap > kTouchReach;
      f.overlaps += gap == 0;
      f.freePasses += !hit && gap == 0;
    }
  return f;
}

// A picture filled all over but for the blank margins its steps need (the trail rule): the best
// any drawing of it can do.
Picture FilledWithin(const Picture& of, const Margins& m) {
  Picture p;
  p.width = of.width;
  p.height = of.height;
  for (int y = m.top; y < p.height - m.bottom; ++y)
    for (int x = m.left; x < p.width - m.right; ++x)
      p.lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 1;
  return p;
}

// The margins every picture's steps need, from the steps of play.
std::array<Margins, 31> NeededMargins(const Game& g) {
  std::array<Margins, 31> need{};
  for (const Step& step : StepsOfPlay(g)) {
    Margins& m = need[step.sprite];
    int& side = step.direction == kRight  ? m.left
                : step.direction == kLeft ? m.right
                : step.direction == kDown ? m.top
                                          : m.bottom;
    side = std::max(side, step.pixels);
  }
  return need;
}

std::vector<Fairness> FairnessWith(const Game& g, const HitTable& hits, const Pictures& p) {
  std::vector<Fairness> out;
  const std::array<int, 31> weight = Weights(g);
  const std::array<Margins, 31> need = NeededMargins(g);
  const Picture shipFilled = FilledWithin(p[0], need[0]);
  for (uint8_t n = 0; n <= 30; ++n) {
    if (weight[n] == 0) continue;
    Fairness f = MeasureWith(hits, p[0], p[n]);
    f.sprite = n;
    f.weight = weight[n];
    f.forced = MeasureWith(hits, shipFilled, FilledWithin(p[n], need[n])).falseKills;
    out.push_back(f);
  }
  std::stable_sort(out.begin(), out.end(), [](const Fairness& a, const Fairness& b) {
    return a.FalseKillShare() > b.FalseKillShare();
  });
  return out;
}

std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f %%", share * 100);
  return text;
}

std::string TileName(uint8_t sprite) {
  return sprite == 0 ? "the ship's image" : "tile " + std::to_string(sprite);
}

// The content loaded as play has it, with the figures of every sprite; false if unreadable.
bool Load(Session& s) {
  Game& g = *s.game;
  try {
    InitDisplay(g);
    LoadEnemyData(g);
    LoadSprites(g);
  } catch (const ProgramStop&) {
    return false;  // the file checks report what the game cannot read
  }
  return true;
}

}  // namespace

Pictures TakePictures(const Game& g) {
  Pictures out;
  Surface scratch(true);
  scratch.OpenGraphics(kAdapterHercules, kHerculesMode);
  for (uint8_t n = 0; n <= 30; ++n) {
    const std::span<const uint8_t> image = SpriteImage(g, n);
    Picture& p = out[n];
    p.width = n == 0 ? 38 : 30;
    p.height = n == 0 ? 40 : 30;
    scratch.ClearScreen();
    scratch.DrawImage(0, 0, image, kCopyMode);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
            static_cast<uint8_t>(scratch.PagePixel(scratch.DrawPage(), x, y));
  }
  return out;
}

int LitGap(const Picture& ship, const Picture& enemy, int dx, int dy) {
  return ShipReach(ship).Gap(enemy, dx, dy);
}

uint8_t ShownSprite(const Game& g, const EnemySlot& s) {
  const Animation* a = MoveAnimation(g, s.type, s.moveIndex);
  if (a == nullptr || s.frameIndex < 1 || s.frameIndex > CycleLength(*a)) return 0;
  return a->sprites[s.frameIndex];
}

EnemySlot NextFrame(const Game& g, EnemySlot s) {
  StepFlight(FlightType(g, s.type), s);
  // The cycle carries on from the old index, modulo the current animation's frame count.
  if (const Animation* a = MoveAnimation(g, s.type, s.moveIndex))
    s.frameIndex = static_cast<uint8_t>(s.frameIndex % CycleLength(*a) + 1);
  return s;
}

bool FalseKill(const Game& g, const Pictures& p, uint16_t shipX, uint16_t shipY, const EnemySlot& rammer) {
  const uint8_t sprite = ShownSprite(g, rammer);
  if (sprite > 30) return true;  // shows nothing
  // Differences of 16-bit positions: an enemy just past an edge of the field still rams.
  const int dx = static_cast<int16_t>(static_cast<uint16_t>(rammer.x - shipX));
  const int dy = static_cast<int16_t>(static_cast<uint16_t>(rammer.y - shipY));
  return LitGap(p[0], p[sprite], dx, dy) > kTouchReach;
}

Rams RamsOfFrame(const Game& g, const Pictures& p, const std::array<EnemySlot, 10>& before, int livesLost) {
  Rams r;
  for (std::size_t i = 1; i <= 10 && r.rams < livesLost; ++i) {
    const EnemySlot& now = g.slots[i];
    const EnemySlot& was = before[i - 1];
    if (now.type != kExplosionType || was.type == kExplosionType || was.type == 0) continue;
    const EnemySlot at = NextFrame(g, was);
    const int dx = static_cast<int16_t>(static_cast<uint16_t>(at.x - g.shipX));
    const int dy = static_cast<int16_t>(static_cast<uint16_t>(at.y - g.shipY));
    // The ship's reach (the corner strictly within -12 .. 30): what a shot exploded in the same
    // frame farther off was not a ram.
    if (at.x != now.x || at.y != now.y || dx <= -12 || dx >= 30 || dy <= -12 || dy >= 30) continue;
    ++r.rams;
    r.falseKills += FalseKill(g, p, g.shipX, g.shipY, at);
  }
  return r;
}

std::vector<Fairness> FairnessOfPlay(Game& g) {
  const HitTable hits = RuleHits(g);
  return FairnessWith(g, hits, TakePictures(g));
}

Fairness Overall(const std::vector<Fairness>& sprites) {
  Fairness all;
  for (const Fairness& f : sprites) {
    all.weight += f.weight;
    all.hits += f.weight * f.hits;
    all.falseKills += f.weight * f.falseKills;
    all.overlaps += f.weight * f.overlaps;
    all.freePasses += f.weight * f.freePasses;
  }
  return all;
}

void CheckFairness(const std::filesystem::path& dir, Report& r) {
  Session s(dir);
  if (!Load(s)) return;
  const std::vector<Fairness> sprites = FairnessOfPlay(*s.game);
  const Fairness all = Overall(sprites);
  const std::string what = " of the hits on the ship are false kills (the pictures 3 pixels or more apart)";
  if (all.FalseKillShare() > kMostFalseKills)
    r.Problem("kaldreon.spr", 0,
              Percent(all.FalseKillShare()) + what + "; at most " + Percent(kMostFalseKills));
  for (const Fairness& f : sprites) {
    if (f.FalseKillShare() <= kMostFalseKillsOfOne) continue;
    // Where the blank margins its steps need leave no drawing under the limit, redrawing is no cure.
    const std::string cure = f.ForcedShare() > kMostFalseKillsOfOne
                                 ? ": its steps leave no drawing under " + Percent(f.ForcedShare()) +
                                       ", slow the moves that show it"
                                 : ": draw it where the rule's area is";
    r.Problem("kaldreon.spr", 0,
              TileName(f.sprite) + ": " + Percent(f.FalseKillShare()) + what + "; at most " +
                  Percent(kMostFalseKillsOfOne) + cure);
  }
}

bool PrintFairness(const std::filesystem::path& dir, std::ostream& out, bool every) {
  Session s(dir);
  if (!Load(s)) return false;
  const std::vector<Fairness> sprites = FairnessOfPlay(*s.game);
  const Fairness all = Overall(sprites);
  out << "fair hits: " << Percent(all.FalseKillShare()) << " of hits are false kills, "
      << Percent(all.FreePassShare()) << " of overlaps pass free";
  if (every) {
    out << "\n tile  moves  false kills  free passes  forced by its steps\n";
    for (const Fairness& f : sprites) {
      char line[80];
      std::snprintf(line, sizeof line, "%5d  %5d  %9.1f %%  %9.1f %%  %17.1f %%\n", f.sprite, f.weight,
                    f.FalseKillShare() * 100, f.FreePassShare() * 100, f.ForcedShare() * 100);
      out << line;
    }
    return true;
  }
  out << "; worst:";
  for (std::size_t i = 0; i < std::min<std::size_t>(5, sprites.size()); ++i)
    out << (i ? "," : "") << " tile " << int(sprites[i].sprite) << " " << Percent(sprites[i].FalseKillShare())
        << " / " << Percent(sprites[i].FreePassShare());
  // Where the steps leave the pictures no way under the limit, the data is to blame.
  std::string forced;
  for (const Fairness& f : sprites)
    if (f.ForcedShare() > kMostFalseKillsOfOne)
      forced += (forced.empty() ? "" : ", ") + TileName(f.sprite) + " " + Percent(f.ForcedShare());
  if (!forced.empty())
    out << "; steps alone force more than " << Percent(kMostFalseKillsOfOne) << " on " << forced;
  out << "\n";
  return true;
}

}  // namespace kal::check
