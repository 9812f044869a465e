// The built-in 8x8 font of the graphics library: every printable ASCII character (32 to 126) drawn
// for this game, and a hollow box for every other code. Row 0 is the top; in each row byte the most
// significant bit is the leftmost pixel. Capitals stand on rows 0 to 6, descenders use row 7, and
// column 7 stays blank so that characters set side by side keep a pixel apart.
#pragma once

#include <array>
#include <cstdint>

namespace kal {

inline constexpr int kGlyphSize = 8;
using Glyph = std::array<uint8_t, kGlyphSize>;

// The glyph of a character code; codes outside 32..126 give the placeholder box.
const Glyph& GlyphOf(unsigned char code);
// The box shown for codes the font does not draw.
const Glyph& PlaceholderGlyph();

}  // namespace kal
