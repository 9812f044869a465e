// The BIOS side of the keyboard: the handler that sits on interrupt 0x09 at power-on turns scan-code
// bytes into characters in the 15-key type-ahead buffer, the way KeyWaiting and ReadNextKey see them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kal {

class BiosKeyboard {
 public:
  static constexpr std::size_t kKeys = 15;  // a full buffer drops further keys

  // One byte from port 0x60, as the power-on handler takes it.
  void Byte(uint8_t byte);

  bool Waiting() const { return pendingScan_ >= 0 || count_ > 0; }
  // The next character; a key without one gives 0 and then its scan code on the next call.
  // 0 when nothing is waiting.
  uint8_t Take();
  // Keys still waiting (a key without a character whose 0 was taken counts until its code is).
  std::size_t Count() const { return count_ + (pendingScan_ >= 0 ? 1 : 0); }

 private:
  void Put(uint8_t ch, uint8_t scan);

  uint16_t words_[kKeys] = {};  // character in the low byte, scan code in the high byte
  std::size_t head_ = 0, count_ = 0;
  int pendingScan_ = -1;
  bool prefix_ = false;
  bool leftShift_ = false, rightShift_ = false, ctrl_ = false, alt_ = false;
  bool capsLock_ = false, numLock_ = false;
};

}  // namespace kal
