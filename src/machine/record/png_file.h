// A shown page (one byte 0 or 1 per pixel) as a PNG file: colour 0 black, colour 1 white.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "machine/record/capture_file.h"

namespace kal {

bool WritePagePng(const std::filesystem::path& file, std::span<const uint8_t> pixels, int width, int height,
                  CaptureMode mode = CaptureMode::Replace);
// A grey picture (one byte a pixel, rows of `width`) as a PNG, encoded in memory (the encoder's own
// file output checks none of its writes) and written checked.
bool WriteGreyPixelsPng(const std::filesystem::path& file, const uint8_t* grey, int width, int height,
                        CaptureMode mode);

}  // namespace kal
