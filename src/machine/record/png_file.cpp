/*
 * Encodes grey pixels as a PNG in memory and writes it through a CaptureFile; a page of lit and
 * unlit pixels is first turned into black and white, then takes the same path.
 */
#include "machine/record/png_file.h"

#include <cstdlib>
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

bool WriteGreyPixelsPng(const std::filesystem::path& file, const uint8_t* grey, int width, int height,
                        CaptureMode mode) {
  int length = 0;
  // Encoded before the file is opened, so a failure here leaves a picture already under that name
  // as it was.
  unsigned char* png = stbi_write_png_to_mem(grey, width, width, height, 1, &length);
  if (!png) return false;
  CaptureFile f(file, mode);
  f.Write(png, static_cast<std::size_t>(length));
  std::free(png);
  // Write keeps its failure for Finish to report; without this call the destructor would remove
  // the picture.
  return f.Finish();
}

bool WritePagePng(const std::filesystem::path& file, std::span<const uint8_t> pixels, int width, int height,
                  CaptureMode mode) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return false;
  std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height);
  // Any nonzero byte counts as lit: 0, 1, 7 become 0, 255, 255.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = pixels[i] ? 255 : 0;
  return WriteGreyPixelsPng(file, grey.data(), width, height, mode);
}

}  // namespace kal
