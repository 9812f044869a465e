#include "host/esc_guard.h"

namespace kal {

void EscGuard::SetOn(bool on) {
  on_ = on;
  if (!on) untilUs_ = 0;  // a press held back already stays held back until its release
}

bool EscGuard::HoldsBack() {
  if (!on_) return false;
  const uint64_t now = machine_.NowUs();
  if (untilUs_ != 0 && now < untilUs_) {
    untilUs_ = 0;  // the second: the PC's, and the note has said its piece
    return false;
  }
  untilUs_ = now + kConfirmUs;
  quits_ = machine_.BiosKeyboardHandlerInstalled();
  return true;
}

bool EscGuard::TakesKey(HostKey player, bool down, bool repeat) {
  const auto k = static_cast<std::size_t>(player);
  if (!down) {
    const bool held = keysHeld_[k];
    keysDown_.reset(k);
    keysHeld_.reset(k);
    return held;  // the release of a press held back would reach the PC alone
  }
  // A repeat, or a press the keyboard sends again while the key is down, goes where its press
  // went: held is not pressed twice.
  if (keysDown_[k]) return keysHeld_[k];
  if (machine_.Keys().PcKeyOf(player) != HostKey::Esc) return false;
  keysDown_.set(k);
  // A repeat of a press never seen here (the Esc that closed the menu, a key held while the
  // window came back) is no press at all: kept, without a word, until it is let go.
  keysHeld_[k] = repeat ? on_ : HoldsBack();
  return keysHeld_[k];
}

bool EscGuard::TakesPad(HostKey pc, bool down) {
  if (pc != HostKey::Esc) return false;
  if (!down) {
    const bool held = padHeld_;
    padDown_ = padHeld_ = false;
    return held;
  }
  if (padDown_) return padHeld_;
  padDown_ = true;
  padHeld_ = HoldsBack();
  return padHeld_;
}

void EscGuard::Forget() {
  keysDown_.reset();
  keysHeld_.reset();
  padDown_ = padHeld_ = false;
}

std::string_view EscGuard::Note() const {
  if (untilUs_ == 0 || machine_.NowUs() >= untilUs_) return {};
  return quits_ ? kQuits : kGivesUp;
}

}  // namespace kal
