#include "platform/sound.h"

namespace kal {

// Not built yet: each operation below is filled in with its issue.
void SoundTick(void*) {}
void StartSoundEffect(Game&, uint8_t) {}
void InstallSoundTimer(Game&) {}
void ClickBurst(Game&, int16_t) {}

}  // namespace kal
