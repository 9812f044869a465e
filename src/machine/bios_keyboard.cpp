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

ScanCode HostKeyScanCode(HostKey key) {
  // In HostKey order.
  static constexpr ScanCode kCodes[] = {
      {0x01, false}, {0x39, false}, {0x1C, false}, {0x0E, false}, {0x0F, false},  // Esc Space Enter BS Tab
      {0x4B, true},  {0x4D, true},  {0x48, true},  {0x50, true},                  // Left Right Up Down
      {0x47, true},  {0x4F, true},  {0x49, true},  {0x51, true},                  // Home End PgUp PgDn
      {0x52, true},  {0x53, true},                                                // Ins Del
      {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false}, {0x12, false},  // A B C D E
      {0x21, false}, {0x22, false}, {0x23, false}, {0x17, false}, {0x24, false},  // F G H I J
      {0x25, false}, {0x26, false}, {0x32, false}, {0x31, false}, {0x18, false},  // K L M N O
      {0x19, false}, {0x10, false}, {0x13, false}, {0x1F, false}, {0x14, false},  // P Q R S T
      {0x16, false}, {0x2F, false}, {0x11, false}, {0x2D, false}, {0x15, false},  // U V W X Y
      {0x2C, false},                                                              // Z
      {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false}, {0x05, false},  // 0 1 2 3 4
      {0x06, false}, {0x07, false}, {0x08, false}, {0x09, false}, {0x0A, false},  // 5 6 7 8 9
      {0x3B, false}, {0x3C, false}, {0x3D, false}, {0x3E, false}, {0x3F, false},  // F1 .. F5
      {0x40, false}, {0x41, false}, {0x42, false}, {0x43, false}, {0x44, false},  // F6 .. F10
      {0x57, false}, {0x58, false},                                               // F11 F12
      {0x2A, false}, {0x36, false}, {0x1D, false}, {0x38, false},                 // LShift RShift LCtrl LAlt
      {0x52, false}, {0x4F, false}, {0x50, false}, {0x51, false}, {0x4B, false},  // KP0 .. KP4
      {0x4C, false}, {0x4D, false}, {0x47, false}, {0x48, false}, {0x49, false},  // KP5 .. KP9
      {0x45, false},                                                              // NumLock
  };
  static_assert(std::size(kCodes) == static_cast<std::size_t>(HostKey::Count));
  return kCodes[static_cast<std::size_t>(key)];
}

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
