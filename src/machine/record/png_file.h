// A shown page (one byte 0 or 1 per pixel) as a PNG file: colour 0 black, colour 1 white.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace kal {

// Whether a picture may be written at file: nothing is there yet, or a regular file that is
// already a PNG picture. A scripted shot replaces pictures only, never a file of another kind,
// a link or a device.
bool MayHoldPicture(const std::filesystem::path& file);

bool WritePagePng(const std::filesystem::path& file, std::span<const uint8_t> pixels, int width, int height);

}  // namespace kal
