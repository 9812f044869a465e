// The loaders fill the game's tables but keep no line numbers, so each file is also followed
// once more with the game's ReadNumber, in the order its loader reads it; that walk only notes
// on which line each record's numbers lie (a new line is read exactly when the reader's
// position is 0) and the raw counts the tables clamp. Every other value is taken from the tables.
#include "content_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check_session.h"
#include "clearance.h"
#include "content/enemy_data.h"
#include "content/high_scores.h"
#include "content/number_reader.h"
#include "fairness.h"
#include "game/enemy_step.h"
#include "game/level_start.h"
#include "game/records.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "machine/dos_services.h"
#include "machine/headless/headless_machine.h"
#include "screens/screens.h"

namespace kal::check {

namespace {

constexpr std::string_view kEnemyFile = "KALDREON.DAT";

// The lines of the file the game opens for `name` as its text reader sees them (CR LF or LF,
// Ctrl-Z ends the text); used only to know where a file ends.
int CountLines(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path path;
  if (FindGameFile(dir, name, true, path) != 0) return 0;
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (auto z = text.find('\x1A'); z != std::string::npos) text.resize(z);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

// Follows a content file with the game's number reader, counting lines.
struct Walk {
  Walk(Game& game, std::string_view name, int lines) : g(game), fileLines(lines) {
    g.m.OpenText(reader.file, name);
  }
  ~Walk() { g.m.CloseText(reader.file); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  uint16_t Next() {
    if (reader.position == 0) ++line;  // the reader takes a fresh line for this number
    const uint16_t v = ReadNumber(g, reader);
    // Past the end every number reads as 0; such records are reported at the file's last line.
    pastEnd = pastEnd || line > fileLines;
    numberLine = std::min(line, fileLines);
    return v;
  }
  // A line read straight into the reader's buffer, as the enemy data's header and separator are.
  void IntoBuffer() {
    g.m.ReadLine(reader.file, reader.line);
    ++line;
  }
  // A whole line read past the reader (a page line); returns its line number.
  int PassLine() {
    Text text;
    g.m.ReadLine(reader.file, text);
    return ++line;
  }

  Game& g;
  NumberReader reader;
  int fileLines;
  int line = 0;        // lines read so far
  int numberLine = 0;  // the line the last number came from
  bool pastEnd = false;
};

// ---- enemy data ----

struct EnemyFacts {
  bool read = false;
  unsigned typeCount = 0;  // types the file defines, as the schedules may name them
};

// Where the types' records lie in the enemy data, and the counts as the file gives them.
struct EnemyLines {
  unsigned animations = 0;
  unsigned types = 0;
  std::vector<int> typeLine;               // [t]: the line type t's move count is on
  std::vector<std::vector<int>> moveLine;  // [t][j]: the line move j of type t starts on
};

// The animations, from the count after the header line: the count and each frame count against
// the table, and every frame's sprite against the bank.
unsigned WalkAnimations(Walk& w, const Game& g, Report& r) {
  w.IntoBuffer();  // the header line
  w.reader.position = 0;
  const unsigned animations = static_cast<uint8_t>(w.Next());
  const int countLine = w.numberLine;
  if (animations == 0) r.Problem(kEnemyFile, countLine, "no animations");
  if (animations > 20)
    r.Problem(kEnemyFile, countLine, std::to_string(animations) + " animations; the table holds 20");
  for (unsigned a = 1; a <= animations; ++a) {
    const unsigned frames = static_cast<uint8_t>(w.Next());
    const int animationLine = w.numberLine;
    std::vector<int> spriteLine(frames + 1, 0);
    for (unsigned f = 1; f <= frames; ++f) {
      w.Next();
      spriteLine[f] = w.numberLine;
    }
    w.Next();  // points
    const std::string name = "animation " + std::to_string(a);
    if (frames == 0) r.Problem(kEnemyFile, animationLine, name + " has no frames");
    if (frames > 20)
      r.Problem(kEnemyFile, animationLine, name + " has " + std::to_string(frames) + " frames; it holds 20");
    if (a > 20) continue;
    const Animation& anim = g.animations[a];
    for (unsigned f = 1; f <= anim.frameCount; ++f)
      if (anim.sprites[f] > 30)
        r.Problem(kEnemyFile, spriteLine[f],
                  name + " frame " + std::to_string(f) + " shows sprite " + std::to_string(anim.sprites[f]) +
                      "; the sprites are 0 to 30");
  }
  return animations;
}

// The types, from the separator line on: their count and each move count against the table,
// noting where every type and move lies.
void WalkTypes(Walk& w, Report& r, EnemyLines& lines) {
  w.IntoBuffer();  // the separator line
  const unsigned types = static_cast<uint8_t>(w.Next());
  const int countLine = w.numberLine;
  if (types > 50)
    r.Problem(kEnemyFile, countLine, std::to_string(types) + " enemy types; the table holds 50");
  if (types < kExplosionType) r.Problem(kEnemyFile, countLine, "type 5, the explosion, is missing");
  lines.types = types;
  lines.typeLine.assign(types + 1, 0);
  lines.moveLine.assign(types + 1, {});
  for (unsigned t = 1; t <= types; ++t) {
    const int moves = static_cast<int16_t>(w.Next());
    const int typeLine = lines.typeLine[t] = w.numberLine;
    w.Next();
    w.Next();
    std::vector<int>& moveLine = lines.moveLine[t];
    moveLine.assign(static_cast<std::size_t>(std::max(moves, 0)) + 1, typeLine);
    for (int j = 1; j <= moves; ++j) {
      w.Next();
      moveLine[static_cast<std::size_t>(j)] = w.numberLine;
      w.Next();
      w.Next();
      w.Next();
    }
    const std::string name = "type " + std::to_string(t);
    if (moves < 1) r.Problem(kEnemyFile, typeLine, name + " has no moves");
    if (moves > 6)
      r.Problem(kEnemyFile, typeLine, name + " has " + std::to_string(moves) + " moves; a type holds 6");
  }
}

// Every move of type t shows an animation the file defines, and one with frames. False when a
// move shows none at all: its path is not followed then.
bool MovesShowAnimations(const Game& g, Report& r, const EnemyLines& lines, unsigned t) {
  const EnemyType& type = g.types[t];
  bool sound = type.moveCount >= 1;
  for (unsigned j = 1; j <= type.moveCount; ++j) {
    const unsigned a = type.animation[j];
    const std::string move = "type " + std::to_string(t) + " move " + std::to_string(j);
    if (a < 1 || a > std::min(lines.animations, 20u)) {
      r.Problem(kEnemyFile, lines.moveLine[t][j],
                move + " shows animation " + std::to_string(a) + ", which the file does not define");
      sound = false;
    } else if (g.animations[a].frameCount == 0) {
      r.Problem(kEnemyFile, lines.moveLine[t][j],
                move + " shows animation " + std::to_string(a) + ", which has no frames");
    }
  }
  return sound;
}

// An enemy can be hit wherever a shot or the ship can reach it: x 0..399, y 0..199 (just past
// the edge it is hit before it is parked). From each place the explosion must leave.
void CheckExplosionLeaves(const EnemyType& type, int typeLine, Report& r) {
  int failures = 0;
  PathEnd first{};
  uint16_t firstX = 0, firstY = 0;
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 400; ++x) {
      const PathEnd end = FollowPath(type, x, y);
      if (end.left) continue;
      if (failures++ == 0) {
        first = end;
        firstX = x;
        firstY = y;
      }
    }
  if (failures > 0)
    r.Problem(kEnemyFile, typeLine,
              "the explosion of an enemy hit at (" + std::to_string(firstX) + ", " + std::to_string(firstY) +
                  ") is still in the field at (" + std::to_string(first.x) + ", " + std::to_string(first.y) +
                  ") when its moves end" +
                  (failures > 1 ? " (and from " + std::to_string(failures - 1) + " more places)" : ""));
}

// Any other type starts inside the field, where it is seen, and leaves it before its moves end.
void CheckTypeLeaves(const EnemyType& type, unsigned t, int typeLine, Report& r) {
  const std::string name = "type " + std::to_string(t);
  if (!InField(type.startX, type.startY)) {
    r.Problem(kEnemyFile, typeLine,
              name + " starts at (" + std::to_string(type.startX) + ", " + std::to_string(type.startY) +
                  "), outside the field; it would vanish unseen");
    return;
  }
  const PathEnd end = FollowPath(type, type.startX, type.startY);
  if (!end.left)
    r.Problem(kEnemyFile, typeLine,
              name + " is still in the field at (" + std::to_string(end.x) + ", " + std::to_string(end.y) +
                  ") when its moves end after " + std::to_string(end.frames) + " frames");
}

EnemyFacts CheckEnemyData(const std::filesystem::path& dir, Report& r) {
  EnemyFacts facts;
  Session s(dir);
  Game& g = *s.game;
  try {
    LoadEnemyData(g);
  } catch (const ProgramStop& stop) {
    r.Unreadable(kEnemyFile, stop);
    return facts;
  }
  facts.read = true;
  const int fileLines = CountLines(dir, kEnemyFile);

  EnemyLines lines;
  {
    Walk w(g, kEnemyFile, fileLines);
    lines.animations = WalkAnimations(w, g, r);
    WalkTypes(w, r, lines);
    if (w.pastEnd)
      r.Problem(kEnemyFile, fileLines, "the file ends early; the numbers still to come read as 0");
  }

  facts.typeCount = lines.types;
  for (unsigned t = 1; t <= std::min(lines.types, 50u); ++t) {
    if (!MovesShowAnimations(g, r, lines, t)) continue;
    if (t == kExplosionType) {
      CheckExplosionLeaves(g.types[t], lines.typeLine[t], r);
    } else {
      CheckTypeLeaves(g.types[t], t, lines.typeLine[t], r);
    }
  }
  return facts;
}

// ---- levels ----

void CheckPage(Report& r, std::string_view file, const char* page, unsigned count, int countLine,
               const std::vector<int>& lineOf, const Table1<Text, 20>& lines) {
  if (count > 20)
    r.Problem(file, countLine,
              std::string(page) + " page of " + std::to_string(count) + " lines; a page holds 20");
  for (unsigned i = 1; i <= std::min(count, 20u); ++i)
    if (lines[i].size() > 50)
      r.Problem(file, lineOf[i],
                std::string(page) + " line " + std::to_string(i) + " is " + std::to_string(lines[i].size()) +
                    " characters; a line over 50 does not show");
}

void CheckLevel(const std::filesystem::path& dir, Report& r, unsigned level, const EnemyFacts& enemies) {
  const std::string file = "KALDREON.LV" + std::to_string(level);
  Session s(dir);
  Game& g = *s.game;
  try {
    InitDisplay(g);  // the level start clears the field and shows the level number
    g.state.level = static_cast<uint8_t>(level);
    LoadLevel(g);
  } catch (const ProgramStop& stop) {
    r.Unreadable(file, stop);
    return;
  }
  const int fileLines = CountLines(dir, file);

  Walk w(g, file, fileLines);
  const unsigned intro = static_cast<uint8_t>(w.Next());
  const int introCountLine = w.numberLine;
  std::vector<int> introLine(21, 0), outroLine(21, 0);
  for (unsigned i = 1; i <= std::min(intro, 20u); ++i) introLine[i] = w.PassLine();
  const unsigned outro = static_cast<uint8_t>(w.Next());
  const int outroCountLine = w.numberLine;
  for (unsigned i = 1; i <= std::min(outro, 20u); ++i) outroLine[i] = w.PassLine();
  w.reader.position = 0;
  const uint16_t length = w.Next();
  const int lengthLine = w.numberLine;
  const unsigned given = length % 256u;
  std::vector<int> entryLine(given + 1, 0);
  for (unsigned i = 1; i <= given; ++i) {
    w.Next();
    entryLine[i] = w.numberLine;
  }

  CheckPage(r, file, "intro", intro, introCountLine, introLine, g.introLines);
  CheckPage(r, file, "outro", outro, outroCountLine, outroLine, g.outroLines);
  if (length > 200)
    r.Problem(file, lengthLine, "schedule of " + std::to_string(length) + " entries; it holds 200");
  if (w.pastEnd)
    r.Problem(file, fileLines, "the file ends early; the schedule entries still to come read as 0");
  if (!enemies.read) return;
  for (unsigned i = 1; i <= std::min(given, 200u); ++i) {
    const unsigned entry = g.schedule.entries[i];
    if (entry != 0 && entry > enemies.typeCount)
      r.Problem(file, entryLine[i],
                "schedule entry " + std::to_string(i) + " names type " + std::to_string(entry) +
                    "; the enemy data defines " + std::to_string(enemies.typeCount));
  }
}

// ---- instructions, high scores, sprites ----

void CheckInstructions(const std::filesystem::path& dir, Report& r) {
  constexpr std::string_view kFile = "KALDREON.TXT";
  Session s(dir);
  Game& g = *s.game;
  try {
    TextFile f;
    g.m.OpenText(f, kFile);
    for (int line = 1; line <= 75; ++line) {
      Text text;
      g.m.ReadLine(f, text);
      if (text.size() > 50)
        r.Problem(kFile, line, "line of " + std::to_string(text.size()) + " characters; the page shows 50");
      if (text.view().find('%') != std::string_view::npos)
        r.Problem(kFile, line, "the first '%' of a line shows as '9'");
    }
    g.m.CloseText(f);
  } catch (const ProgramStop& stop) {
    r.Unreadable(kFile, stop);
    return;
  }
  if (const int lines = CountLines(dir, kFile); lines > 75)
    r.Problem(kFile, 76, "lines after the 75th are never shown");
}

void CheckHighScores(const std::filesystem::path& dir, Report& r) {
  constexpr std::string_view kFile = "KALDREON.SCO";
  Session s(dir);
  Game& g = *s.game;
  try {
    LoadHighScores(g);
  } catch (const ProgramStop& stop) {
    r.Unreadable(kFile, stop);
    return;
  }
  if (const int lines = CountLines(dir, kFile); lines < 20)
    r.Problem(kFile, lines,
              "only " + std::to_string(lines) + " lines; the table is 20 (name and score per entry)");
  for (int k = 1; k <= 10; ++k) {
    const std::string_view name = g.highScores[k].name.view();
    const std::string_view column = name.size() == 36 ? name.substr(30) : std::string_view{};
    const bool levelColumn = column == "   ALL" || (column.starts_with("     ") && column[5] >= '1' &&
                                                    column[5] <= '0' + kLastLevel);
    if (!levelColumn)
      r.Problem(kFile, 2 * k - 1,
                "entry " + std::to_string(k) + " is not a 30-character name and a level column");
    if (k > 1 && g.highScores[k].score > g.highScores[k - 1].score)
      r.Problem(kFile, 2 * k, "entry " + std::to_string(k) + " scores more than the one above it");
  }
}

void CheckSpriteSheet(const std::filesystem::path& dir, Report& r) {
  constexpr std::string_view kFile = "kaldreon.spr";
  Session s(dir);
  Game& g = *s.game;
  try {
    InitDisplay(g);
    LoadSprites(g);
  } catch (const ProgramStop& stop) {
    r.Unreadable(kFile, stop);
    return;
  }
  // The eraser must wipe a tile out completely: drawn alone, it leaves the field blank.
  g.gfx.ClearViewport();
  g.gfx.DrawImage(0, 0, g.sprites.images[kEraserSprite], kCopyMode);
  int set = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      set += g.gfx.PagePixel(g.gfx.DrawPage(), g.gfx.ViewportX() + x, g.gfx.ViewportY() + y);
  if (set > 0)
    r.Problem(kFile, 0, "tile 14, the eraser, has " + std::to_string(set) + " pixels set; it must be blank");
}

}  // namespace

PathEnd FollowPath(const EnemyType& type, uint16_t x, uint16_t y) {
  EnemySlot s{x, y, 0, 1, type.frames[1], 1};
  for (uint32_t frame = 0;; ++frame) {
    switch (StepFlight(type, s)) {
      case FlightStep::kOutOfField:
        return {true, frame, s.x, s.y};
      case FlightStep::kMovesRanOut:
        return {false, frame, s.x, s.y};
      // Even if it left in this very frame, the frame goes on to show a move the file never gave.
      case FlightStep::kLastMoved:
        return {false, frame + 1, s.x, s.y};
      case FlightStep::kMoved:
        break;
    }
  }
}

int CheckContent(const std::filesystem::path& dir, std::ostream& out) {
  Report r{out, dir};
  const EnemyFacts enemies = CheckEnemyData(dir, r);
  for (unsigned level = 1; level <= kLastLevel; ++level) CheckLevel(dir, r, level, enemies);
  CheckInstructions(dir, r);
  CheckHighScores(dir, r);
  CheckSpriteSheet(dir, r);
  CheckClearance(dir, r);
  CheckFairness(dir, r);
  return r.problems;
}

}  // namespace kal::check
