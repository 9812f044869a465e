// The most of a run the online board takes: about four hours of play at 30 KB a minute. A run
// kept in memory for the board is kept up to this, and the board refuses a larger recording.
#pragma once

#include <cstddef>

namespace kal {

inline constexpr std::size_t kMaxRecordingInMemory = 8u << 20;

}  // namespace kal
