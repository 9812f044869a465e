// The one game state: every record the game keeps, as plain data with fixed-size tables, and the
// machine it runs on. Created once by the program's entry and passed by reference to every
// operation (MoveShots(g)). Nothing in here allocates after start-up.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/table.h"
#include "base/text.h"
#include "machine/machine.h"

namespace kal {

// ---- game state and flow ----
struct GameState {
  uint16_t score = 0;  // hundreds of points
  int8_t lives = 0;
  uint16_t nextBonus = 0;
  uint8_t praiseIndex = 1;  // next praise entry, 1..6; 7 once all have been shown
  Text bannerText;
  uint8_t bannerTimer = 0;  // frames of banner life left; 0: no banner
  uint8_t level = 1;        // 1..8; 9 once level 8 has been cleared
};

struct PraiseEntry {
  uint16_t threshold;  // hundreds of points
  const char* text;
};

// ---- keyboard ----
struct KeyState {
  uint8_t keyRight = 0, keyLeft = 0, keyUp = 0, keyDown = 0, keyEsc = 0, keySpace = 0, keyEnter = 0, keyS = 0,
          keyP = 0, keyPgDn = 0, keyEnd = 0, keyPgUp = 0, keyHome = 0;
};

// ---- mouse ----
struct MouseRequest {
  uint16_t function = 0;
  uint16_t buttons = 0;
  uint16_t x = 0;
  uint16_t y = 0;
};

// ---- sound ----
struct SoundEffect {
  int16_t tones[20];
  uint8_t length;
  uint8_t priority;
};

struct SoundSequencer {
  uint8_t soundStep = 1;
  uint8_t soundCurrent = 6;  // the closing page's silent effect: the run opens with its two steps
  bool soundOn = false;
  uint8_t toggleLockout = 0;
};

// ---- sprites and stars ----
struct SpriteBank {
  // Image 0 is the ship (38x40), 1..30 the 30x30 tiles; reserved once by LoadSprites.
  std::array<std::vector<uint8_t>, 31> images;
};

struct Starfield {
  Table1<uint16_t, 50> x;
  Table1<uint16_t, 50> y;
  Table1<uint8_t, 50> kind;   // 1 pixel, 2 cross
  Table1<uint8_t, 50> speed;  // rows per step, 1..5
};

// ---- enemy data ----
struct Animation {
  uint8_t frameCount = 0;
  uint8_t points = 0;  // hundreds of points
  Table1<uint8_t, 20> sprites;
};

struct EnemyType {
  uint16_t startX = 0;
  uint16_t startY = 0;
  Table1<uint8_t, 6> frames;  // 0 lasts 256 frames
  Table1<int8_t, 6> dx;
  Table1<int8_t, 6> dy;
  Table1<uint8_t, 6> animation;
  uint8_t moveCount = 0;  // moves the file gave (at most 6 kept): play never runs past them
};

// ---- level ----
struct SpawnSchedule {
  uint16_t length = 0;
  Table1<uint8_t, 200> entries;
};

// ---- high scores ----
struct HighScoreEntry {
  Text name;
  uint16_t score = 0;
};

// ---- play records ----
// The field is 400x200: a 30x30 tile lies wholly inside it with x at most 370 and y at most 170,
// and the ship keeps to the same bounds.
inline constexpr uint16_t kFieldMaxX = 370;
inline constexpr uint16_t kFieldMaxY = 170;
// Where the ship starts each level, and the row an empty enemy slot waits on, below the field.
inline constexpr uint16_t kShipStartX = 200;
inline constexpr uint16_t kShipStartY = 140;
inline constexpr uint16_t kParked = 60000;

struct Shot {
  int16_t x = 0;
  int16_t y = -1;  // negative: free
};

struct EnemySlot {
  uint16_t x = 0;
  uint16_t y = kParked;
  uint8_t type = 0;
  uint8_t moveIndex = 1;
  uint8_t moveTimer = 0;
  uint8_t frameIndex = 1;
};

struct Game {
  explicit Game(Machine& machine) : m(machine), gfx(machine.gfx()) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Machine& m;
  Surface& gfx;

  // game state and flow
  GameState state;
  bool cheatMode = false;

  // input and sound
  KeyState keys;
  Handler systemKeyboardHandler;
  Handler gameKeyboardHandler;
  MouseRequest mouse;
  SoundSequencer sound;
  Handler systemTickHandler;

  // graphics assets
  SpriteBank sprites;
  Starfield stars;

  // content
  Table1<Animation, 20> animations;
  uint8_t animationCount = 0;  // animations the file defined (at most 20 kept)
  Table1<EnemyType, 50> types;
  uint8_t typeCount = 0;  // types the file defined (at most 50 kept)
  Table1<Text, 20> introLines;
  Table1<Text, 20> outroLines;
  SpawnSchedule schedule;
  Table1<HighScoreEntry, 10> highScores;
  Table1<HighScoreEntry, 10> savedHighScores;  // the table as this run last read or wrote it

  // play records
  uint16_t shipX = kShipStartX;
  uint16_t shipY = kShipStartY;
  bool fireReady = true;  // the trigger counts as released before the first frame of the run
  Table1<Shot, 5> shots;
  Table1<EnemySlot, 10> slots;
  uint16_t spawnClock = 0;
  uint16_t schedulePosition = 0;
};

}  // namespace kal
