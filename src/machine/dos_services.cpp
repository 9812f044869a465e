/*
 * Reads integers from text and resolves a game's file names inside one directory, reporting
 * failure as 0 or as a DOS error code. A lookup first puts the name through the file-name check,
 * which keeps it to a single component, then tries the exact spelling, and scans the directory
 * without regard to case only when that finds nothing. The functions share no state and can be
 * called in any order.
 */
#include "machine/dos_services.h"

#include <cctype>
#include <string>
#include <system_error>

#include "machine/exit_status.h"

namespace kal {

int32_t TextToInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;  // spaces only: a tab is not skipped
  bool negative = false;
  // Takes one sign at most: in "--5" the second one fails the digit test and the result is 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return 0;
    for (; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (!std::isxdigit(c)) return 0;
      value = value * 16 + static_cast<uint64_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
      // Testing after each digit keeps value below 2^36, so the 64-bit sum cannot wrap however
      // long the text is.
      if (value > 0xFFFFFFFFull) return 0;  // beyond 32 bits
    }
    // Hex fills all 32 bits: $FFFFFFFF is -1.
    const auto bits = static_cast<uint32_t>(value);
    // Negating as unsigned wraps instead of overflowing: "-$1" becomes 0xFFFFFFFF, which is -1.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return 0;
    value = value * 10 + (c - '0');
    // The limit applies before the sign, so "-2147483648" gives 0 as well.
    if (value > 2147483647ull) return 0;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for a negative char, hence the casts for bytes above 0x7F.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsGameFileName(std::string_view name) {
  if (name.empty() || name.size() > kGameNameMax || name == "." || name.find("..") != std::string_view::npos)
    return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  // The device is the part before the extension.
  const std::string_view base = name.substr(0, name.find('.'));
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (const std::string_view d : kDevices)
    if (SameIgnoringCase(base, d)) return false;
  // Only a digit from 1 to 9 makes a port: "com1.dat" is refused, "COM0" and "COM10" are not.
  if (base.size() == 4 &&
      (SameIgnoringCase(base.substr(0, 3), "COM") || SameIgnoringCase(base.substr(0, 3), "LPT")) &&
      base[3] >= '1' && base[3] <= '9')
    return false;
  return true;
}

int FindGameFile(const std::filesystem::path& dir, std::string_view name, bool mustExist,
                 std::filesystem::path& found) {
  if (name.empty()) return kErrFileNotFound;
  if (!IsGameFileName(name)) return kErrPathNotFound;
  std::error_code ec;
  const std::filesystem::path exact = dir / std::string(name);
  if (std::filesystem::exists(exact, ec)) {
    found = exact;
    return 0;
  }
  // Of several names that differ only in case, the first in byte order, so a run is repeatable.
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string candidate = entry.path().filename().string();
    // With "Save.dat" and "SAVE.DAT" on disk, "save.dat" finds "SAVE.DAT", whichever the iterator
    // yields first.
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  if (!best.empty()) {
    found = dir / best;
    return 0;
  }
  // A directory that cannot be searched is a file fault like any other, never an exception.
  if (ec) return ec == std::errc::permission_denied ? kErrAccessDenied : kErrPathNotFound;
  // The path is set even when the missing file is reported as an error.
  found = exact;
  return mustExist ? kErrFileNotFound : 0;
}

}  // namespace kal
