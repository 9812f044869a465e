// Input scripts: one timed action a line ("at 1500 key Space tap", "+200 mouse move 5 -3"), parsed
// into host events on the machine clock. The machine fires them as its clock reaches their time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host_key.h"

namespace kal {

// No action of a script lies past 24 hours of machine time: a scripted run always ends, and no
// time is so large that it wraps.
inline constexpr uint64_t kScriptLimitMs = 24ull * 60 * 60 * 1000;
// Nor is a script file larger than this read: far more than a day of actions.
inline constexpr std::size_t kScriptMaxBytes = 64u << 20;

// A line of an input script that does not parse; the run does not start.
struct ScriptError {
  int line;
  std::string message;
};

struct ScriptAction {
  enum class Kind : uint8_t { KeyDown, KeyUp, MouseMove, MouseDown, MouseUp, Shot, Close, End };
  uint64_t timeUs = 0;
  Kind kind = Kind::End;
  HostKey key = HostKey::Esc;
  int dx = 0, dy = 0;  // motion, or the button (0 left, 1 right) in dx
  std::string file;    // shot
};

// Actions in time order, taps and typed text already split into downs and ups. Throws ScriptError
// naming the first line that does not parse.
std::vector<ScriptAction> ParseInputScript(std::string_view text);

}  // namespace kal
