// Text of up to 255 characters held in place, the way the game's strings have always been:
// a length byte and the characters. Never allocates, so records that hold texts stay plain data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kal {

class Text {
 public:
  static constexpr std::size_t kMax = 255;

  Text() = default;
  Text(std::string_view s) { assign(s); }  // NOLINT: texts are written as literals everywhere
  Text(const char* s) { assign(s); }       // NOLINT

  // Keeps the first 255 characters of a longer text.
  void assign(std::string_view s) {
    len_ = static_cast<uint8_t>(std::min(s.size(), kMax));
    std::memcpy(chars_, s.data(), len_);
  }
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) {
    assign(s);
    return *this;
  }
  // Appends what still fits; the rest is dropped.
  void append(std::string_view s) {
    const std::size_t n = std::min(s.size(), kMax - len_);
    std::memcpy(chars_ + len_, s.data(), n);
    len_ = static_cast<uint8_t>(len_ + n);
  }
  void push_back(char c) {
    if (len_ < kMax) chars_[len_++] = c;
  }
  void pop_back() {
    if (len_ > 0) --len_;
  }
  void clear() { len_ = 0; }

  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  char operator[](std::size_t i) const { return chars_[i]; }
  char& operator[](std::size_t i) { return chars_[i]; }
  std::string_view view() const { return {chars_, len_}; }
  operator std::string_view() const { return view(); }  // NOLINT

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  uint8_t len_ = 0;
  char chars_[kMax] = {};
};

}  // namespace kal
