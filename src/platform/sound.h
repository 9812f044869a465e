// Sound-effect sequencer: the built-in effects played one tone step per timer tick, by priority, and the intro's click bursts.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/game.h"

namespace kal {

void SoundTick(void* game);
void StartSoundEffect(Game& g, uint8_t n);
void InstallSoundTimer(Game& g);
void ClickBurst(Game& g, int16_t n);

}  // namespace kal
