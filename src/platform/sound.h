// Sound-effect sequencer: the built-in effects played one tone step per timer tick, by priority, and the
// intro's click bursts.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/table.h"
#include "state/game.h"

namespace kal {

// The effects by number, as the game starts them.
inline constexpr uint8_t kIdleEffect = 1;
inline constexpr uint8_t kBonusEffect = 2;
inline constexpr uint8_t kHitEffect = 3;  // a shot's hit, and an enemy ramming the ship
inline constexpr uint8_t kPraiseEffect = 4;
inline constexpr uint8_t kShotEffect = 5;
inline constexpr uint8_t kSilenceEffect = 6;  // a level's closing page: silent, and outranks every other
inline constexpr uint8_t kWarningEffect = 7;  // target near

// The seven built-in effects; number 1 is the idle state. Tones above 18 Hz sound from their step
// on, 1..18 leave the speaker as it was, 0 silences it, a negative tone is a click.
inline constexpr Table1<SoundEffect, 7> kSoundEffects{{{
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 20, 0},
    {{50, 100, 200, 400, 800, 1000, 1100, 900, 600, 300, 0}, 11, 110},                  // bonus life
    {{20, -20, -30, -40, -10050, 0}, 6, 20},                                            // hit
    {{1000, 500, 1200, 600, 1400, 700, 1600, 800, 1800, 900, 0, 0, 0, 0, 0}, 15, 100},  // praise
    {{40, -10000, -10000, 0}, 4, 10},                                                   // shot
    {{0, 0}, 2, 120},                                          // a level's closing page
    {{-100, 100, -100, 100, -100, 100, -100, 100, 0}, 9, 80},  // target near
}}};

void SoundTick(void* game);
void StartSoundEffect(Game& g, uint8_t n);
void InstallSoundTimer(Game& g);
void ClickBurst(Game& g, int16_t n);

}  // namespace kal
