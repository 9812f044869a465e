// The picture as the player saw it: the page in the 4:3 shape of the screen it was made for, at a
// height of its own (by default twice the page's: CGA 640x200 as 533x400, Hercules 720x348 as
// 928x696; F12 saves CGA at 1280x960 and Hercules at 1440x1080). Each output pixel is
// the share of its area that lit pixels cover, so a pixel stays a crisp block and only a block's
// edge that falls inside an output pixel comes out grey; nothing is lost, however thin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "machine/record/capture_file.h"

namespace kal {

struct GreyPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // 0 black .. 255 white, row by row
};

// page: width * height bytes, 0 or 1. outHeight 0: twice height.
GreyPicture FourByThree(std::span<const uint8_t> page, int width, int height, int outHeight = 0);

// F12's height for a page: the window's default picture for the adapter (960 rows for CGA's 640
// columns, 1080 for Hercules' 720), never below twice the page's own.
int ScreenshotHeight(int width, int height);

bool WriteGreyPng(const std::filesystem::path& file, const GreyPicture& picture,
                  CaptureMode mode = CaptureMode::Replace);

}  // namespace kal
