#include "machine/record/png_file.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "machine/record/capture_file.h"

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

bool MayHoldPicture(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::symlink_status(file, ec);
  if (st.type() == std::filesystem::file_type::not_found) return true;
  if (ec || st.type() != std::filesystem::file_type::regular) return false;
  static constexpr std::array<char, 8> kSignature = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  std::array<char, 8> head{};
  std::ifstream in(file, std::ios::binary);
  return in.read(head.data(), head.size()) && head == kSignature;
}

bool WritePagePng(const std::filesystem::path& file, std::span<const uint8_t> pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return false;
  std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = pixels[i] ? 255 : 0;
  // Encoded in memory and written here, where every write is checked: the writer's own file
  // output does not check its writes and leaves an empty file on a full disk.
  int length = 0;
  unsigned char* png = stbi_write_png_to_mem(grey.data(), width, width, height, 1, &length);
  if (!png) return false;
  CaptureFile f(file);
  f.Write(png, static_cast<std::size_t>(length));
  std::free(png);
  return f.Finish();
}

}  // namespace kal
