// A submission as it arrives: the name to show and the recording. Everything is checked here,
// before anything reaches the database or a worker: the name as the game's prompt would take it,
// the recording's size, its form, the program that made it and the content it played. A
// submission is data: nothing in it names a file or a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/content.h"

namespace kal {

// The longest name the game's prompt takes.
inline constexpr std::size_t kNameMax = 30;

struct Submission {
  int status = 0;      // 0: accepted; otherwise the HTTP status of the refusal
  std::string error;   // why
  std::string name;    // as the prompt would show it: capitals, digits, spaces
  std::string digest;  // SHA-256 of the recording, 64 hex digits
};

// The name as the prompt takes it (letters turned to capitals), or empty when it holds anything
// the prompt would not take or is not 1 to 30 characters long.
std::string BoardName(std::string_view name);

Submission CheckSubmission(std::string_view name, std::string_view recording, std::string_view version,
                           const std::vector<HostedContent>& hosted);

std::string Sha256Hex(std::string_view bytes);

}  // namespace kal
