#include "machine/bios_keyboard.h"

#include <string_view>

namespace kal {

namespace {

// US layout, scan codes 0x00..0x39: the character of each key, unshifted and shifted. A 0 is a
// key without a character (it reaches the buffer as 0 and its scan code) or a shift key.
constexpr std::string_view kPlain(
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ",
    0x3A);
constexpr std::string_view kShifted(
    "\0\x1b"
    "!@#$%^&*()_+\b\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ",
    0x3A);
// Keypad 0x47..0x53 with Num Lock on: 7 8 9 - 4 5 6 + 1 2 3 0 .
constexpr std::string_view kKeypad("789-456+1230.");

constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38, kCapsLock = 0x3A,
                  kNumLock = 0x45, kScrollLock = 0x46;

bool IsLetter(char c) {
  return c >= 'a' && c <= 'z';
}

}  // namespace

void BiosKeyboard::Put(uint8_t ch, uint8_t scan) {
  if (count_ == kKeys) return;  // full: the key is lost, as the BIOS loses it (with a beep)
  words_[(head_ + count_) % kKeys] = static_cast<uint16_t>(ch | (scan << 8));
  ++count_;
}

uint8_t BiosKeyboard::Take() {
  if (pendingScan_ >= 0) {
    const auto scan = static_cast<uint8_t>(pendingScan_);
    pendingScan_ = -1;
    return scan;
  }
  if (count_ == 0) return 0;
  const uint16_t w = words_[head_];
  head_ = (head_ + 1) % kKeys;
  --count_;
  const auto ch = static_cast<uint8_t>(w & 0xFF);
  if (ch == 0) pendingScan_ = w >> 8;
  return ch;
}

void BiosKeyboard::Byte(uint8_t byte) {
  if (byte == 0xE0) {
    prefix_ = true;
    return;
  }
  const bool grey = prefix_;
  prefix_ = false;
  const bool make = byte < 0x80;
  const auto code = static_cast<uint8_t>(byte & 0x7F);

  switch (code) {
    case kLeftShift:
      if (!grey) leftShift_ = make;  // E0 2A is the keyboard's fake shift around grey keys
      return;
    case kRightShift:
      if (!grey) rightShift_ = make;
      return;
    case kCtrl:
      ctrl_ = make;
      return;
    case kAlt:
      alt_ = make;
      return;
    case kCapsLock:
      if (make) capsLock_ = !capsLock_;
      return;
    case kNumLock:
      if (make && !grey) numLock_ = !numLock_;
      return;
    case kScrollLock:
      return;
    default:
      break;
  }
  if (!make || code == 0) return;
  const bool shift = leftShift_ || rightShift_;

  if (grey) {
    if (code == 0x1C) return Put('\r', code);  // grey Enter
    if (code == 0x35) return Put('/', code);   // grey slash
    return Put(0, code);                       // cursor and navigation keys have no character
  }
  if (code >= 0x47 && code <= 0x53) {  // the keypad
    const char c = kKeypad[code - 0x47];
    if (c == '-' || c == '+' || (numLock_ != shift && !alt_)) return Put(static_cast<uint8_t>(c), code);
    if (code == 0x4C) return;  // keypad 5 without Num Lock gives nothing
    return Put(0, code);
  }
  if (code >= kPlain.size()) return Put(0, code);  // F-keys and the rest: no character

  const char plain = kPlain[code];
  if (alt_) return Put(0, code);
  if (ctrl_) {
    if (IsLetter(plain)) Put(static_cast<uint8_t>(plain - 'a' + 1), code);
    return;
  }
  char c = shift ? kShifted[code] : plain;
  if (IsLetter(plain)) c = (shift != capsLock_) ? static_cast<char>(plain - 'a' + 'A') : plain;
  Put(static_cast<uint8_t>(c), code);
}

}  // namespace kal
