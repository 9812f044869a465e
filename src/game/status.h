// Status column (lives, score, level) and the banner line.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace kal {

void ShowLives(Game& g);
void ShowScore(Game& g);
void ShowLevel(Game& g);
void UpdateBanner(Game& g);

// Frames a banner lives, from being set to its last erasing.
inline constexpr uint8_t kBannerLife = 80;
// Puts a text on the banner line, replacing any banner that is running.
inline void RaiseBanner(Game& g, std::string_view text) {
  g.state.bannerText = text;
  g.state.bannerTimer = kBannerLife;
}

}  // namespace kal
