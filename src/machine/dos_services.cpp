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
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return 0;
    for (; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (!std::isxdigit(c)) return 0;
      value = value * 16 + static_cast<uint64_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
      if (value > 0xFFFFFFFFull) return 0;  // beyond 32 bits
    }
    // Hex fills all 32 bits: $FFFFFFFF is -1.
    const auto bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return 0;
    value = value * 10 + (c - '0');
    if (value > 2147483647ull) return 0;
  }
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int FindGameFile(const std::filesystem::path& dir, std::string_view name, bool mustExist,
                 std::filesystem::path& found) {
  if (name.find_first_of("/\\:") != std::string_view::npos || name.find("..") != std::string_view::npos)
    return kErrPathNotFound;
  if (name.empty()) return kErrFileNotFound;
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
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  if (!best.empty()) {
    found = dir / best;
    return 0;
  }
  if (ec && !std::filesystem::is_directory(dir)) return kErrPathNotFound;
  found = exact;
  return mustExist ? kErrFileNotFound : 0;
}

}  // namespace kal
