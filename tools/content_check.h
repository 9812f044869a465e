// The content checker: reads a game directory with the game's own loaders on a headless machine
// and reports every way the shipped files break what play relies on, as "FILE:LINE: message".
// Header-only so that the tool and its tests share one copy.
//
// The loaders fill the game's tables but keep no line numbers, so each file is also followed
// once more with the game's ReadNumber, in the order its loader reads it; that walk only notes
// on which line each record's numbers lie (a new line is read exactly when the reader's
// position is 0) and the raw counts the tables clamp. Every other value is taken from the tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "clearance.h"
#include "content/enemy_data.h"
#include "content/high_scores.h"
#include "content/level_file.h"
#include "content/number_reader.h"
#include "game/level_start.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "machine/headless/headless_machine.h"
#include "state/game.h"

namespace kal::check {

inline constexpr uint16_t kFieldMaxX = 370;  // a tile wholly inside the 400x200 field
inline constexpr uint16_t kFieldMaxY = 170;

struct Report {
  std::ostream& out;
  std::filesystem::path dir;
  int problems = 0;
  void Problem(std::string_view file, int line, const std::string& message) {
    out << (dir / std::string(file)).string() << ":" << line << ": " << message << "\n";
    ++problems;
  }
  // A file that stops the game as it reads it (missing, unreadable, cut short).
  void Unreadable(std::string_view file, const ProgramStop& stop) {
    Problem(file, 0, "the game cannot read this file (run-time error " + std::to_string(stop.code) + ")");
  }
};

// A fresh machine and game for one file, so that a file that stops the game (missing, unreadable)
// does not disturb the checks of the others.
struct Session {
  explicit Session(const std::filesystem::path& dir)
      : machine(Options(dir, console)), game(std::make_unique<Game>(machine)) {}
  static MachineOptions Options(const std::filesystem::path& dir, std::ostream& console) {
    MachineOptions o;
    o.dataDir = dir;
    o.seed = 1;
    o.out = &console;
    o.err = &console;
    return o;
  }
  std::ostringstream console;  // the run-time error report goes here, not to the checker's output
  HeadlessMachine machine;
  std::unique_ptr<Game> game;
};

// The lines of a file as the game's text reader sees them (CR LF or LF, Ctrl-Z ends the text);
// used only to know where a file ends.
inline int CountLines(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string found = entry.path().filename().string();
    if (found.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(found[i])) !=
          std::toupper(static_cast<unsigned char>(name[i])))
        same = false;
    if (!same) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (auto z = text.find('\x1A'); z != std::string::npos) text.resize(z);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
  }
  return 0;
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

// Where a path ends, by the rules of the enemies' movement: 16-bit positions, 8-bit signed steps,
// an 8-bit move timer counted down before it is tested (frames 0 lasts 256), the next move taken
// in the frame the timer runs out.
struct PathEnd {
  bool left;        // out of the field before the given moves ran out
  uint32_t frames;  // frames moved
  uint16_t x, y;    // where it was when it left, or when the moves ran out
};

inline PathEnd FollowPath(const EnemyType& type, uint16_t x, uint16_t y) {
  unsigned move = 1;
  uint8_t timer = type.moveCount >= 1 ? type.frames[1] : 0;
  for (uint32_t frame = 0;; ++frame) {
    if (x > kFieldMaxX || y > kFieldMaxY) return {true, frame, x, y};
    if (move > type.moveCount) return {false, frame, x, y};
    x = static_cast<uint16_t>(x + type.dx[move]);
    y = static_cast<uint16_t>(y + type.dy[move]);
    timer = static_cast<uint8_t>(timer - 1);
    if (timer == 0) {
      ++move;
      // Even if it left in this very frame, the frame goes on to show a move the file never gave.
      if (move > type.moveCount) return {false, frame + 1, x, y};
      timer = type.frames[move];
    }
  }
}

struct EnemyFacts {
  bool read = false;
  unsigned typeCount = 0;  // types the file defines, as the schedules may name them
};

inline EnemyFacts CheckEnemyData(const std::filesystem::path& dir, Report& r) {
  constexpr std::string_view kFile = "KALDREON.DAT";
  EnemyFacts facts;
  Session s(dir);
  Game& g = *s.game;
  try {
    LoadEnemyData(g);
  } catch (const ProgramStop& stop) {
    r.Unreadable(kFile, stop);
    return facts;
  }
  facts.read = true;
  const int fileLines = CountLines(dir, kFile);

  Walk w(g, kFile, fileLines);
  w.IntoBuffer();  // the header line
  w.reader.position = 0;
  const unsigned animations = static_cast<uint8_t>(w.Next());
  const int countLine = w.numberLine;
  if (animations == 0) r.Problem(kFile, countLine, "no animations");
  if (animations > 20)
    r.Problem(kFile, countLine, std::to_string(animations) + " animations; the table holds 20");
  std::vector<int> animationLine(animations + 1, 0);
  for (unsigned a = 1; a <= animations; ++a) {
    const unsigned frames = static_cast<uint8_t>(w.Next());
    animationLine[a] = w.numberLine;
    std::vector<int> spriteLine(frames + 1, 0);
    for (unsigned f = 1; f <= frames; ++f) {
      w.Next();
      spriteLine[f] = w.numberLine;
    }
    w.Next();  // points
    const std::string name = "animation " + std::to_string(a);
    if (frames == 0) r.Problem(kFile, animationLine[a], name + " has no frames");
    if (frames > 20)
      r.Problem(kFile, animationLine[a], name + " has " + std::to_string(frames) + " frames; it holds 20");
    if (a > 20) continue;
    const Animation& anim = g.animations[a];
    for (unsigned f = 1; f <= anim.frameCount; ++f)
      if (anim.sprites[f] > 30)
        r.Problem(kFile, spriteLine[f],
                  name + " frame " + std::to_string(f) + " shows sprite " + std::to_string(anim.sprites[f]) +
                      "; the sprites are 0 to 30");
  }

  w.IntoBuffer();  // the separator line
  const unsigned types = static_cast<uint8_t>(w.Next());
  const int typeCountLine = w.numberLine;
  if (types > 50) r.Problem(kFile, typeCountLine, std::to_string(types) + " enemy types; the table holds 50");
  if (types < 5) r.Problem(kFile, typeCountLine, "type 5, the explosion, is missing");
  std::vector<int> typeLine(types + 1, 0);
  std::vector<std::vector<int>> moveLine(types + 1);
  for (unsigned t = 1; t <= types; ++t) {
    const int moves = static_cast<int16_t>(w.Next());
    typeLine[t] = w.numberLine;
    w.Next();
    w.Next();
    moveLine[t].assign(static_cast<std::size_t>(std::max(moves, 0)) + 1, typeLine[t]);
    for (int j = 1; j <= moves; ++j) {
      w.Next();
      moveLine[t][j] = w.numberLine;
      w.Next();
      w.Next();
      w.Next();
    }
    const std::string name = "type " + std::to_string(t);
    if (moves < 1) r.Problem(kFile, typeLine[t], name + " has no moves");
    if (moves > 6)
      r.Problem(kFile, typeLine[t], name + " has " + std::to_string(moves) + " moves; a type holds 6");
  }
  if (w.pastEnd) r.Problem(kFile, fileLines, "the file ends early; the numbers still to come read as 0");

  facts.typeCount = types;
  for (unsigned t = 1; t <= std::min(types, 50u); ++t) {
    const EnemyType& type = g.types[t];
    const std::string name = "type " + std::to_string(t);
    bool movesSound = type.moveCount >= 1;
    for (unsigned j = 1; j <= type.moveCount; ++j) {
      const unsigned a = type.animation[j];
      if (a < 1 || a > std::min(animations, 20u)) {
        r.Problem(kFile, moveLine[t][j],
                  name + " move " + std::to_string(j) + " shows animation " + std::to_string(a) +
                      ", which the file does not define");
        movesSound = false;
      } else if (g.animations[a].frameCount == 0) {
        r.Problem(kFile, moveLine[t][j],
                  name + " move " + std::to_string(j) + " shows animation " + std::to_string(a) +
                      ", which has no frames");
      }
    }
    if (!movesSound) continue;
    if (t == 5) {
      // An enemy can be hit wherever a shot or the ship can reach it: x 0..399, y 0..199 (just
      // past the edge it is hit before it is parked). From each place the explosion must leave.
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
        r.Problem(kFile, typeLine[t],
                  "the explosion of an enemy hit at (" + std::to_string(firstX) + ", " +
                      std::to_string(firstY) + ") is still in the field at (" + std::to_string(first.x) +
                      ", " + std::to_string(first.y) + ") when its moves end" +
                      (failures > 1 ? " (and from " + std::to_string(failures - 1) + " more places)" : ""));
      continue;
    }
    if (type.startX > kFieldMaxX || type.startY > kFieldMaxY) {
      r.Problem(kFile, typeLine[t],
                name + " starts at (" + std::to_string(type.startX) + ", " + std::to_string(type.startY) +
                    "), outside the field; it would vanish unseen");
      continue;
    }
    const PathEnd end = FollowPath(type, type.startX, type.startY);
    if (!end.left)
      r.Problem(kFile, typeLine[t],
                name + " is still in the field at (" + std::to_string(end.x) + ", " + std::to_string(end.y) +
                    ") when its moves end after " + std::to_string(end.frames) + " frames");
  }
  return facts;
}

inline void CheckPage(Report& r, std::string_view file, const char* page, unsigned count, int countLine,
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

inline void CheckLevel(const std::filesystem::path& dir, Report& r, unsigned level,
                       const EnemyFacts& enemies) {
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

inline void CheckInstructions(const std::filesystem::path& dir, Report& r) {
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

inline void CheckHighScores(const std::filesystem::path& dir, Report& r) {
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
    const bool levelColumn =
        column == "   ALL" || (column.starts_with("     ") && column[5] >= '1' && column[5] <= '8');
    if (!levelColumn)
      r.Problem(kFile, 2 * k - 1,
                "entry " + std::to_string(k) + " is not a 30-character name and a level column");
    if (k > 1 && g.highScores[k].score > g.highScores[k - 1].score)
      r.Problem(kFile, 2 * k, "entry " + std::to_string(k) + " scores more than the one above it");
  }
}

inline void CheckSpriteSheet(const std::filesystem::path& dir, Report& r) {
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
  g.gfx.DrawImage(0, 0, g.sprites.images[14], kCopyMode);
  int set = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      set += g.gfx.PagePixel(g.gfx.DrawPage(), g.gfx.ViewportX() + x, g.gfx.ViewportY() + y);
  if (set > 0)
    r.Problem(kFile, 0, "tile 14, the eraser, has " + std::to_string(set) + " pixels set; it must be blank");
}

// Checks every content file of the directory; returns the number of problems reported.
inline int CheckContent(const std::filesystem::path& dir, std::ostream& out) {
  Report r{out, dir};
  const EnemyFacts enemies = CheckEnemyData(dir, r);
  for (unsigned level = 1; level <= 8; ++level) CheckLevel(dir, r, level, enemies);
  CheckInstructions(dir, r);
  CheckHighScores(dir, r);
  CheckSpriteSheet(dir, r);
  CheckClearance(dir, r);
  return r.problems;
}

}  // namespace kal::check
