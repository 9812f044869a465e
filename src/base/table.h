// Fixed-size tables numbered from 1, as the game numbers its slots, shots, effects, animations,
// types and sprites: table[1] is the first entry. An index outside 1..N is a programming error
// and stops the program at once rather than touching a neighbouring record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>

namespace kal {

template <typename T, std::size_t N>
struct Table1 {
  std::array<T, N> items{};

  static constexpr std::size_t size() { return N; }
  static constexpr bool Has(std::size_t i) { return i >= 1 && i <= N; }

  T& operator[](std::size_t i) {
    if (!Has(i)) std::abort();
    return items[i - 1];
  }
  const T& operator[](std::size_t i) const {
    if (!Has(i)) std::abort();
    return items[i - 1];
  }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};

}  // namespace kal
