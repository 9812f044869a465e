// The DOS run-time's pure services: text to integer conversion as the game's files are read.
#pragma once

#include <cstdint>
#include <string_view>

namespace kal {

// Leading spaces skipped, optional sign, decimal digits or "$" and hex digits, nothing after.
// Anything else, a decimal magnitude above 2^31 - 1 or hex beyond 32 bits gives 0.
int32_t TextToInteger(std::string_view text);

}  // namespace kal
