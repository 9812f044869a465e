// Presses that last until the game has looked. The game reads which keys and buttons are held
// once a frame, or polls for them while it waits; a press and its release that both arrive before
// it looks (a tap on a touch screen is often 0 ms long) would come and go unseen. So a release
// waits until the machine has finished at least two frames or idle polls since the press: the
// press was delivered by the first and looked at by the whole frame before the second. Plain
// C++, no browser in it.
#pragma once

#include <array>
#include <cstdint>

namespace kal {

class HeldPresses {
 public:
  // Presses are numbered 0 .. kMax - 1 by the caller (keys, then buttons).
  static constexpr int kMax = 128;

  // A press of id, at a count of the machine's frames and idle polls.
  void Down(int id, uint64_t looks) {
    if (id < 0 || id >= kMax) return;
    pressedAt_[std::size_t(id)] = looks;
    releaseDue_[std::size_t(id)] = false;
  }
  // The release of id: true when it may go to the game now; otherwise it is kept for Due.
  bool Up(int id, uint64_t looks) {
    if (id < 0 || id >= kMax) return true;
    if (looks >= pressedAt_[std::size_t(id)] + kLooks) return true;
    releaseDue_[std::size_t(id)] = true;
    return false;
  }
  // Calls release(id) for every kept release whose press has now been seen.
  template <typename F>
  void Due(uint64_t looks, F&& release) {
    for (int id = 0; id < kMax; ++id) {
      const auto i = std::size_t(id);
      if (releaseDue_[i] && looks >= pressedAt_[i] + kLooks) {
        releaseDue_[i] = false;
        release(id);
      }
    }
  }
  // Forgets kept releases (everything has been let go otherwise).
  void Clear() { releaseDue_.fill(false); }
  bool Waiting(int id) const { return id >= 0 && id < kMax && releaseDue_[std::size_t(id)]; }

 private:
  static constexpr uint64_t kLooks = 2;
  std::array<uint64_t, kMax> pressedAt_{};
  std::array<bool, kMax> releaseDue_{};
};

}  // namespace kal
