// Sound-effect sequencer: the timer tick plays the current effect one tone step per tick; the main
// line only names effects, and a lower-priority request is dropped, never queued.
#include "platform/sound.h"

namespace kal {

void SoundTick(void* game) {
  Game& g = *static_cast<Game*>(game);
  SoundSequencer& s = g.sound;
  if (s.soundCurrent <= kIdleEffect) return;
  if (!s.soundOn) return;  // frozen: the step waits until sound is switched on again
  const SoundEffect& effect = kSoundEffects[s.soundCurrent];
  const int16_t t = effect.tones[s.soundStep - 1];
  // 18 Hz and below (so also 0) leaves the speaker as it was; a negative tone sounds and is cut.
  g.m.SpeakerTone(static_cast<uint16_t>(t < 0 ? -t : t));
  ++s.soundStep;
  if (t <= 0) g.m.SpeakerOff();
  // Every effect ends on a 0 step that has already silenced the speaker.
  if (s.soundStep > effect.length) {
    s.soundStep = 1;
    s.soundCurrent = kIdleEffect;
  }
}

void StartSoundEffect(Game& g, uint8_t n) {
  if (kSoundEffects[n].priority >= kSoundEffects[g.sound.soundCurrent].priority) {
    // The step first, then the effect: a tick in between still plays a valid step.
    g.sound.soundStep = 1;
    g.sound.soundCurrent = n;
  }
}

void InstallSoundTimer(Game& g) {
  g.systemTickHandler = g.m.GetVector(kTickVector);
  g.m.SetVector(kTickVector, Handler{SoundTick, &g});
  g.sound.soundOn = true;
  g.sound.toggleLockout = 0;
}

void ClickBurst(Game& g, int16_t n) {
  // The pause after each click is nothing but more SpeakerOff calls, so the gaps grow with i.
  for (int i = 1; i <= n; ++i) {
    g.m.SpeakerTone(1000);
    for (int k = 1; k <= i; ++k) g.m.SpeakerOff();
  }
}

}  // namespace kal
