// The DOS run-time's pure services: text to integer conversion as the game's files are read, and
// how a file name of the game is found in its directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kal {

// Leading spaces skipped, optional sign, decimal digits or "$" and hex digits, nothing after.
// Anything else, a decimal magnitude above 2^31 - 1 or hex beyond 32 bits gives 0.
int32_t TextToInteger(std::string_view text);

// Equal but for the case of ASCII letters, as DOS compares file names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The longest name a file of the game directory has: eight characters, a dot, three more.
inline constexpr std::size_t kGameNameMax = 12;

// Whether a name can be one file of the game directory: one component of at most 12 characters,
// no separator, no drive, no "..", no control character, and no device's name (CON, NUL, COM1 …,
// with or without an extension), which DOS would open as the device instead of a file.
bool IsGameFileName(std::string_view name);

// A name of the game's inside its directory, matched without regard to case (an exact match
// first). Returns 0 and the path, or the DOS error: 3 for a name that cannot be a file of the
// directory (IsGameFileName) or a directory that is not there, 5 for one that may not be searched,
// 2 for an empty name or, when mustExist, a missing file. A name
// that matches nothing gives the path as written, for creating.
int FindGameFile(const std::filesystem::path& dir, std::string_view name, bool mustExist,
                 std::filesystem::path& found);

}  // namespace kal
