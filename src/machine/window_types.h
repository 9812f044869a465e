// The values the window's options are made of, shared by the machine's options, the window, the
// browser tab and the settings file without any of them reading the file.
#pragma once

#include <cstdint>
#include <optional>

namespace kal {

enum class ScaleMode : uint8_t { Sharp, Integer };
enum class Phosphor : uint8_t { White, Green, Amber };

struct WindowPlace {
  int w = 0, h = 0;
  std::optional<int> x, y;  // none: wherever the desktop puts it
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

}  // namespace kal
