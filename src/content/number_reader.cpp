#include "content/number_reader.h"

#include "machine/dos_services.h"

namespace kal {

uint16_t ReadNumber(Game& g, NumberReader& reader) {
  if (reader.position == 0) {
    reader.position = 1;
    g.m.ReadLine(reader.file, reader.line);
  }
  const std::string_view line = reader.line.view();
  const std::size_t start = reader.position - 1u;
  // Text the way the old string routines cut it: starting past the end gives nothing.
  const auto cut = [&](std::size_t count) {
    return start >= line.size() ? std::string_view{} : line.substr(start, count);
  };

  // Only the 200 characters from the position are searched for a comma.
  const std::string_view window = cut(200);
  const std::size_t found = window.find(',');
  uint8_t comma = found == std::string_view::npos ? 0 : static_cast<uint8_t>(found + 1);
  // No comma: the rest of the line is the piece, 255 - position characters at most, so a full
  // 255-character line loses its last character here.
  if (comma == 0) comma = static_cast<uint8_t>(256 - reader.position);

  const int32_t value = TextToInteger(cut(comma - 1u));
  // 8-bit wrap as the original had: past the last piece of a line this comes to 256, which is 0,
  // and the next call reads a new line.
  reader.position = static_cast<uint8_t>(reader.position + comma);
  return static_cast<uint16_t>(value);
}

}  // namespace kal
