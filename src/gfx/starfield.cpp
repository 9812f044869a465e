#include "gfx/starfield.h"

namespace kal {

namespace {
void DrawStar(Game& g, int star, int colour) {
  const int x = g.stars.x[star];
  const int y = g.stars.y[star];
  switch (g.stars.kind[star]) {
    case 1:
      g.gfx.PlotPixel(x, y, colour);
      break;
    case 2:
      // A plus sign centred on (x + 1, y).
      g.gfx.SetColour(colour);
      g.gfx.MoveTo(x, y);
      g.gfx.LineBy(2, 0);
      g.gfx.MoveBy(-1, -1);
      g.gfx.LineBy(0, 2);
      break;
    default:
      break;
  }
}
}  // namespace

void InitStars(Game& g) {
  for (int s = 1; s <= 50; ++s) {
    // Four draws in this order for every star.
    g.stars.x[s] = g.m.RandomBelow(398);
    g.stars.y[s] = g.m.RandomBelow(200);
    g.stars.kind[s] = g.m.RandomBelow(10) > 8 ? 2 : 1;
    g.stars.speed[s] = static_cast<uint8_t>(g.m.RandomBelow(5) + 1);
  }
}

void MoveStars(Game& g) {
  for (int s = 1; s <= 50; ++s) {
    DrawStar(g, s, 0);
    g.stars.y[s] = static_cast<uint16_t>(g.stars.y[s] + g.stars.speed[s]);
    // A star may rest on row 200, just below the field; it wraps only past it.
    if (g.stars.y[s] > 200) {
      g.stars.y[s] = 0;
      g.stars.x[s] = g.m.RandomBelow(398);
    }
    DrawStar(g, s, 1);
  }
}

}  // namespace kal
