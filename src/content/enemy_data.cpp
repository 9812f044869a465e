#include "content/enemy_data.h"

#include <algorithm>

#include "content/number_reader.h"

namespace kal {

namespace {

uint8_t Low8(uint16_t v) {
  return static_cast<uint8_t>(v);
}

// A file may promise more than the tables hold. Every number is still read, so the ones after
// stay in step, but what has no room is dropped rather than written past a table.
void ReadAnimation(Game& g, NumberReader& reader, uint8_t number) {
  const uint8_t frameCount = Low8(ReadNumber(g, reader));
  Animation* kept = g.animations.Has(number) ? &g.animations[number] : nullptr;
  for (unsigned f = 1; f <= frameCount; ++f) {
    const uint8_t sprite = Low8(ReadNumber(g, reader));
    if (kept && kept->sprites.Has(f)) kept->sprites[f] = sprite;
  }
  const uint8_t points = Low8(ReadNumber(g, reader));
  if (kept) {
    // Only the frames that were kept take part in the cycle.
    kept->frameCount = static_cast<uint8_t>(std::min<unsigned>(frameCount, kept->sprites.size()));
    kept->points = points;
  }
}

void ReadEnemyType(Game& g, NumberReader& reader, uint8_t number) {
  // The move count is signed: 0 or less reads no moves.
  const int16_t moves = static_cast<int16_t>(ReadNumber(g, reader));
  const uint16_t startX = ReadNumber(g, reader);
  const uint16_t startY = ReadNumber(g, reader);
  EnemyType* kept = g.types.Has(number) ? &g.types[number] : nullptr;
  if (kept) {
    kept->startX = startX;
    kept->startY = startY;
  }
  for (int j = 1; j <= moves; ++j) {
    const uint8_t frames = Low8(ReadNumber(g, reader));
    const int8_t dx = static_cast<int8_t>(ReadNumber(g, reader));
    const int8_t dy = static_cast<int8_t>(ReadNumber(g, reader));
    const uint8_t animation = Low8(ReadNumber(g, reader));
    if (kept && kept->frames.Has(static_cast<std::size_t>(j))) {
      kept->frames[j] = frames;
      kept->dx[j] = dx;
      kept->dy[j] = dy;
      kept->animation[j] = animation;
    }
  }
  if (kept) kept->moveCount = static_cast<uint8_t>(std::clamp<int>(moves, 0, int(kept->frames.size())));
}

}  // namespace

void LoadEnemyData(Game& g) {
  NumberReader reader;
  g.m.OpenText(reader.file, "KALDREON.DAT");
  // The header line goes into the reader and is dropped at once, whatever it holds.
  g.m.ReadLine(reader.file, reader.line);
  reader.position = 0;

  const uint8_t animationCount = Low8(ReadNumber(g, reader));
  for (unsigned a = 1; a <= animationCount; ++a) ReadAnimation(g, reader, static_cast<uint8_t>(a));
  g.animationCount = static_cast<uint8_t>(std::min<unsigned>(animationCount, g.animations.size()));

  // The separator line: read into the reader's buffer with the position untouched. When the last
  // number ended its line the position is 0, so the next number comes from the line after it.
  g.m.ReadLine(reader.file, reader.line);

  const uint8_t typeCount = Low8(ReadNumber(g, reader));
  for (unsigned t = 1; t <= typeCount; ++t) ReadEnemyType(g, reader, static_cast<uint8_t>(t));
  g.typeCount = static_cast<uint8_t>(std::min<unsigned>(typeCount, g.types.size()));

  g.m.CloseText(reader.file);
}

}  // namespace kal
