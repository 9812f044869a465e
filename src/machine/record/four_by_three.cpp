#include "machine/record/four_by_three.h"

#include <algorithm>

#include "machine/record/png_file.h"

namespace kal {

namespace {

// One output pixel's share of each source pixel along an axis of src pixels shown as dst: output
// i covers [i * src, (i + 1) * src) and source j covers [j * dst, (j + 1) * dst), in units of
// 1 / (src * dst) of the axis.
struct Span {
  int first = 0, count = 0;
  int weight[4] = {};  // at most ceil(src / dst) + 1 source pixels; the shares add up to src
};

std::vector<Span> Spans(int src, int dst) {
  std::vector<Span> spans(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    Span& s = spans[static_cast<std::size_t>(i)];
    const int64_t a = int64_t{i} * src, b = int64_t{i + 1} * src;
    s.first = static_cast<int>(a / dst);
    for (int64_t j = s.first; j * dst < b && s.count < 4; ++j) {
      const int64_t lo = std::max(a, j * dst), hi = std::min(b, (j + 1) * dst);
      s.weight[s.count++] = static_cast<int>(hi - lo);
    }
  }
  return spans;
}

}  // namespace

int ScreenshotHeight(int width, int height) {
  return std::max(width > 640 ? 1080 : 960, 2 * height);
}

GreyPicture FourByThree(std::span<const uint8_t> page, int width, int height, int outHeight) {
  GreyPicture p;
  if (width <= 0 || height <= 0 || page.size() < static_cast<std::size_t>(width) * height) return p;
  p.height = outHeight > 0 ? outHeight : 2 * height;
  p.width = (p.height * 4 + 1) / 3;  // rounded to the nearest
  p.grey.resize(static_cast<std::size_t>(p.width) * p.height);
  const std::vector<Span> xs = Spans(width, p.width), ys = Spans(height, p.height);
  const int64_t full = int64_t{width} * height;  // the weights of one output pixel add up to this
  for (int oy = 0; oy < p.height; ++oy) {
    const Span& sy = ys[static_cast<std::size_t>(oy)];
    for (int ox = 0; ox < p.width; ++ox) {
      const Span& sx = xs[static_cast<std::size_t>(ox)];
      int64_t lit = 0;
      for (int v = 0; v < sy.count; ++v) {
        const uint8_t* row = page.data() + static_cast<std::size_t>(sy.first + v) * width;
        int64_t across = 0;
        for (int u = 0; u < sx.count; ++u) across += row[sx.first + u] ? sx.weight[u] : 0;
        lit += across * sy.weight[v];
      }
      p.grey[static_cast<std::size_t>(oy) * p.width + ox] =
          static_cast<uint8_t>((lit * 255 + full / 2) / full);
    }
  }
  return p;
}

bool WriteGreyPng(const std::filesystem::path& file, const GreyPicture& picture, CaptureMode mode) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  return WriteGreyPixelsPng(file, picture.grey.data(), picture.width, picture.height, mode);
}

}  // namespace kal
