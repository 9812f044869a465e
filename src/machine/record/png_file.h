// A shown page (one byte 0 or 1 per pixel) as a PNG file: colour 0 black, colour 1 white.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace kal {

bool WritePagePng(const std::filesystem::path& file, std::span<const uint8_t> pixels, int width, int height);

}  // namespace kal
