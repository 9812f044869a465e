// The status column right of the field (lives, score, level), redrawn number by number, and the
// banner line at y 70, which lives 80 frames: erased, drawn 78 times, erased again.
#include "game/status.h"

#include <charconv>

#include "gfx/display.h"

namespace kal {

namespace {

constexpr int kColumnX = 410;
constexpr uint16_t kBannerY = 70;

// Decimal, no leading zeros, a minus sign for a negative number; at most 8 characters here.
template <typename N>
void ShowNumber(Game& g, N value, int y, int eraseRight, std::string_view suffix) {
  char buf[16];
  char* end = std::to_chars(buf, buf + sizeof buf - 4, value).ptr;
  for (char c : suffix) *end++ = c;
  g.gfx.FillRectangle(kColumnX, y, eraseRight, y + 10);
  g.gfx.DrawText(kColumnX, y, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

}  // namespace

void ShowLives(Game& g) {
  ShowNumber(g, int{g.state.lives}, 30, 440, "");
}

// The box stops short of a seven-character score; what lies past it is always the appended zeros.
void ShowScore(Game& g) {
  ShowNumber(g, unsigned{g.state.score}, 60, 450, "00");
}

void ShowLevel(Game& g) {
  ShowNumber(g, unsigned{g.state.level}, 90, 440, "");
}

void UpdateBanner(Game& g) {
  uint8_t& t = g.state.bannerTimer;
  if (t >= 2 && t <= 79) {
    // Drawn again every frame over whatever crossed the line since.
    CentreText(g, kBannerY, g.state.bannerText);
    --t;
  } else if (t == 1 || t == kBannerLife) {
    g.gfx.FillRectangle(0, kBannerY, 400, kBannerY + 7);
    --t;
  }
}

}  // namespace kal
