// Recordings of a run: everything the machine fed the game, each at the machine time it was
// delivered, so that playing it back gives the same game on either backend. A text file, one
// record a line:
//
//   kaldreon-replay 1              the format
//   game kaldreon 1.0.0            the program that recorded it: only the same one replays it
//   machine cga 60                 the adapter (cga | hercules) and the frame rate
//   T seed N                       each time the game seeds its random numbers
//   T key HH                       a scan-code byte on interrupt 9 (hex)
//   T-L key HH                     the same, delivered at T though it came L microseconds before
//                                  (the machine was busy with earlier interrupts); any input record
//                                  may carry its L
//   T move DX DY                   mouse motion, emulated pixels
//   T button B down|up             mouse button 0 left, 1 right, 2 middle
//   T close                        the window's close button (or a signal)
//   T read NAME HASH               a file the game opened for reading, and its bytes' hash
//   T file NAME HEX                the player's own file as far as the game first read it, byte for
//                                  byte (what it did not read is not carried)
//   T frame N HASH                 the picture at frame N, every 60 frames: where a replay leaves
//                                  the recorded game, it says so
//   T early N                      the wait after frame N ended at T, before its time, because the
//                                  player's input changed (early frames): a replay starts frame N+1
//                                  there too; a frame without one waits as the grid has it
//   T end CODE game|machine        how the run ended: by the game itself, or stopped by the machine
//   check HHHHHHHH                 CRC-32 of every byte above this line
//
// T is machine microseconds, never decreasing, and never past 24 hours (the input script's limit).
// NAME is one file of the game directory (IsGameFileName); an end's CODE is a status the run can
// end with. A file that breaks any of this, one larger than kReplayMaxBytes or with more than
// kReplayMaxRecords records, or another program's recording, is refused before the machine starts.
// A recording is data: nothing in it ever names a file on the host's disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

inline constexpr std::string_view kReplayFormat = "kaldreon-replay 1";
// The most a recording may hold: far more than a day of play records, little enough that
// a hostile file costs bounded memory and time.
inline constexpr std::size_t kReplayMaxBytes = 32u << 20;
inline constexpr std::size_t kReplayMaxRecords = 2'000'000;
inline constexpr std::size_t kReplayMaxFileBytes = 1u << 20;  // one carried file
inline constexpr uint64_t kReplayMaxUs = 24ull * 3600 * 1000000;

// Whether a run can end with `code`: a machine stop (the script's end 0, its timeout 124), or the
// game's own end (0 at Quit, a run-time error's DOS code).
bool IsRunEndStatus(uint64_t code, bool byGame);

// A recording that cannot be played: damaged, cut short, or made by another program.
struct ReplayError {
  std::string message;
};

struct ReplayRecord {
  enum class Kind : uint8_t { Seed, Key, Move, Button, Close, Read, File, Frame, Early, End };
  uint64_t timeUs = 0;  // when the machine delivered it
  uint64_t lagUs = 0;   // input: how long before that it came
  Kind kind = Kind::End;
  uint8_t byte = 0;    // key byte or button
  bool down = false;   // button; End: ended by the game itself
  int dx = 0, dy = 0;  // motion
  uint64_t value = 0;  // seed, hash, frame number (Frame, Early), exit code
  uint64_t hash = 0;   // Frame: the picture's hash
  std::string name;    // Read, File
  std::string bytes;   // File
  int line = 0;        // where it stands in the recording, for a message about it
};

struct Replay {
  std::string game;  // "kaldreon 1.0.0"
  bool hercules = false;
  int fps = 60;
  std::vector<ReplayRecord> records;  // in time order; the last is the End
};

// Reads a recording made by `game`; throws ReplayError naming the line at fault.
Replay ParseReplay(std::string_view text, std::string_view game);
// The same from a file.
Replay ReadReplayFile(const std::filesystem::path& file, std::string_view game);

// The hashes a recording keeps: FNV-1a (64 bits) of bytes, and CRC-32 for the check line.
inline constexpr uint64_t kReplayHashStart = 0xCBF29CE484222325ull;
uint64_t ReplayHash(std::string_view bytes);
// The hash of what came before (from kReplayHashStart) and these bytes after it: a file hashed a
// piece at a time has the hash of its whole.
uint64_t ReplayHash(const uint8_t* data, std::size_t size, uint64_t before = kReplayHashStart);
uint32_t Crc32(uint32_t crc, std::string_view bytes);

// Writes a recording as it happens, line by line; the check line goes last, at Finish.
class ReplayWriter {
 public:
  ReplayWriter() = default;
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  // false when the file cannot be created, or is there and is not a regular file (a FIFO or a
  // device is never opened for writing: it could hold the program in open() for ever).
  bool Open(const std::filesystem::path& file, std::string_view game, bool hercules, int fps);
  // Or into memory, as long as it stays within maxBytes (a longer run is no longer kept).
  void OpenInMemory(std::string_view game, bool hercules, int fps, std::size_t maxBytes);
  // A recording held in memory as it would end now: everything so far, then an end record (the
  // machine stopped the run at timeUs) and the check line. Empty when none is kept (a file's, or
  // one past its bound).
  std::string SoFar(uint64_t timeUs) const;
  void Write(const ReplayRecord& r);
  // The end record and the check line; true when everything reached the disk. A recording that
  // could not be written whole is removed: a partial one could never be played.
  bool Finish(uint64_t timeUs, int code, bool byGame);
  bool IsOpen() const { return fp_ != nullptr || inMemory_; }

 private:
  void Begin(std::string_view game, bool hercules, int fps);  // the three lines that open a recording
  void Line(const std::string& text);
  std::FILE* fp_ = nullptr;
  std::filesystem::path path_;
  uint32_t crc_ = 0;
  uint64_t lastUs_ = 0;
  bool failed_ = false;
  bool inMemory_ = false;
  std::string memory_;
  std::size_t maxBytes_ = 0;
};

}  // namespace kal
