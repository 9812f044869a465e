#include "machine/png_file.h"

#include <vector>

// The one place the PNG writer's implementation is compiled; its own code is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace kal {

bool WritePagePng(const std::filesystem::path& file, std::span<const uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return false;
  std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = pixels[i] ? 255 : 0;
  return stbi_write_png(file.string().c_str(), width, height, 1, grey.data(), width) != 0;
}

}  // namespace kal
