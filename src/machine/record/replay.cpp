/*
 * Turns a run into recording text and turns that text back into checked records. ReplayWriter
 * sends its opening lines and each record through Line, which extends a running CRC and passes the
 * bytes to a file or to memory; ParseReplay walks the same lines in order, computes the same CRC
 * and hands record bodies to Record. Open or OpenInMemory must come before Write, and Finish ends
 * the recording. Reading is strict: the first thing that does not fit throws ReplayError, so a
 * caller gets a whole Replay or none.
 */
#include "machine/record/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <new>

#include "machine/dos_services.h"
#include "machine/exit_status.h"
#include "machine/record/host_file.h"

namespace kal {

namespace {

// Entry n is the CRC-32 remainder of the single byte n, lowest bit first, worked out at compile
// time. Crc32 can then take a whole byte per step instead of eight shifts.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

// The next blank-separated word, taken off the front of s.
std::string_view Word(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Only a blank separates words, so a tab or carriage return stays inside one and makes it fail
  // later. With nothing left the word is empty, which Number refuses and which Record takes as the
  // proper end of a line. The result is a view into the caller's text and must not outlive it.
  std::size_t n = 0;
  while (n < s.size() && s[n] != ' ') ++n;
  const std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

// The whole word must be the number and must fit T: "12x" fails because the parse stops early, and
// "256" fails for a uint8_t. The value may already be overwritten when this returns false, as with
// "12x", so callers must test the result first.
template <typename T>
bool Number(std::string_view w, T& value, int base = 10) {
  if (w.empty() || w.front() == '+') return false;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value, base);
  return ec == std::errc() && end == w.data() + w.size();
}

// Fills from the right and keeps just the lowest digits: 0x1e with 4 digits gives "001e", and
// 0x1234 with 2 gives "34".
std::string Hex(uint64_t v, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

// The length is tested before anything is stored, so an oversized word costs no memory here. An
// empty word succeeds with no bytes, which lets a file record carry an empty file.
bool FromHex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0 || hex.size() / 2 > kReplayMaxFileBytes) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    uint8_t b = 0;
    if (!Number(hex.substr(i, 2), b, 16)) return false;
    bytes.push_back(static_cast<char>(b));
  }
  return true;
}

// Carries the current line number into the helpers, so that a failure deep inside Record still
// names the line at fault.
struct Reader {
  int line = 0;
  [[noreturn]] void Fail(const std::string& why) const {
    throw ReplayError{"line " + std::to_string(line) + ": " + why};
  }
};

// Parses what follows the time on a record line. Each branch notes a bad field in ok, and the
// shared test at the bottom reports it; a branch calls Fail itself where a more exact message is
// possible. Time, lag and line number are filled in by ParseReplay.
ReplayRecord Record(std::string_view rest, const Reader& r) {
  ReplayRecord rec;
  const std::string_view kind = Word(rest);
  auto word = [&] { return Word(rest); };
  bool ok = true;
  if (kind == "seed") {
    rec.kind = ReplayRecord::Kind::Seed;
    ok = Number(word(), rec.value);
  } else if (kind == "key") {
    rec.kind = ReplayRecord::Kind::Key;
    ok = Number(word(), rec.byte, 16);
  } else if (kind == "move") {
    rec.kind = ReplayRecord::Kind::Move;
    ok = Number(word(), rec.dx) && Number(word(), rec.dy) && rec.dx >= -32768 && rec.dx <= 32767 &&
         rec.dy >= -32768 && rec.dy <= 32767;
  } else if (kind == "button") {
    rec.kind = ReplayRecord::Kind::Button;
    ok = Number(word(), rec.byte) && rec.byte <= 2;
    // Taken outside the && chain, so the word is consumed and down is set whether or not the
    // button number was good.
    const std::string_view how = word();
    ok = ok && (how == "down" || how == "up");
    rec.down = how == "down";
  } else if (kind == "close") {
    rec.kind = ReplayRecord::Kind::Close;
  } else if (kind == "read" || kind == "file") {
    rec.kind = kind == "read" ? ReplayRecord::Kind::Read : ReplayRecord::Kind::File;
    const std::string_view name = word();
    // A name is only ever looked up among the game's own: anything that could be a path (or a
    // device) is damage, whatever else the line holds.
    if (!IsGameFileName(name))
      r.Fail("a " + std::string(kind) + " record whose name is no file of the game directory");
    rec.name = std::string(name);
    ok = rec.kind == ReplayRecord::Kind::Read ? Number(word(), rec.hash, 16) : FromHex(word(), rec.bytes);
  } else if (kind == "frame") {
    rec.kind = ReplayRecord::Kind::Frame;
    // A frame at most every microsecond: no frame number beyond the recording's time.
    ok = Number(word(), rec.value) && rec.value <= kReplayMaxUs && Number(word(), rec.hash, 16);
  } else if (kind == "early") {
    rec.kind = ReplayRecord::Kind::Early;
    ok = Number(word(), rec.value) && rec.value <= kReplayMaxUs;
  } else if (kind == "end") {
    rec.kind = ReplayRecord::Kind::End;
    // Declarators are initialised left to right, so code gets the first word and by the second. As
    // arguments of a single call their order would not be fixed.
    const std::string_view code = word(), by = word();
    ok = Number(code, rec.value) && (by == "game" || by == "machine");
    rec.down = by == "game";
    if (ok && !IsRunEndStatus(rec.value, rec.down)) r.Fail("an end with a status no run ends with");
  } else {
    r.Fail("unknown record '" + std::string(kind) + "'");
  }
  // A word left over is as much an error as a bad field: "close 1" is refused.
  if (!ok || !Word(rest).empty())
    r.Fail(std::string(kind == "early" || kind == "end" ? "an " : "a ") + std::string(kind) +
           " record that does not read");
  return rec;
}

}  // namespace

// Zero is good for either kind of end. Beyond that the two sets are separate: a machine stop may
// only be the timeout status, and a game's end only one of the listed DOS errors.
bool IsRunEndStatus(uint64_t code, bool byGame) {
  if (code == 0) return true;
  if (!byGame) return code == kExitTimedOut;
  static constexpr int kDosStops[] = {
      kErrFileNotFound, kErrPathNotFound, kErrTooManyFiles,    kErrAccessDenied,     kErrReadPastEnd,
      kErrWriteFailed,  kErrFileNotOpen,  kErrNotOpenForInput, kErrNotOpenForOutput, kErrOutOfMemory};
  for (const int c : kDosStops)
    if (code == static_cast<uint64_t>(c)) return true;
  return false;
}

// Xor first, then multiply, as FNV-1a requires; the product wraps modulo 2^64. With size 0 the
// starting value comes back unchanged.
uint64_t ReplayHash(const uint8_t* data, std::size_t size, uint64_t before) {
  uint64_t h = before;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  return h;
}

uint64_t ReplayHash(std::string_view bytes) {
  return ReplayHash(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The inversion on entry undoes the one on the previous return, so calls chain: start with 0 and
// pass each result to the next call, and the outcome equals one CRC over all the bytes joined.
uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  crc = ~crc;
  for (const char c : bytes) crc = kCrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

Replay ParseReplay(std::string_view text, std::string_view game) {
  Reader r;
  Replay replay;
  uint32_t crc = 0;
  uint64_t previousUs = 0;
  bool ended = false, checked = false;
  while (!text.empty()) {
    ++r.line;
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) r.Fail("the file is cut short in the middle of a line");
    // The newline is kept in whole because the writer's CRC covers it too.
    const std::string_view whole = text.substr(0, eol + 1);
    std::string_view ln = whole.substr(0, eol);
    text.remove_prefix(eol + 1);
    if (checked) r.Fail("more after the check line");
    if (r.line == 1) {
      if (ln != kReplayFormat)
        throw ReplayError{"not a Kaldreon recording (it does not start with \"" + std::string(kReplayFormat) +
                          "\")"};
    } else if (r.line == 2) {
      if (!ln.starts_with("game ")) r.Fail("the program that made it is not named");
      replay.game = std::string(ln.substr(5));
      if (replay.game != game)
        throw ReplayError{"recorded by " + replay.game + "; this is " + std::string(game) +
                          ", which plays only its own recordings"};
    } else if (r.line == 3) {
      std::string_view rest = ln;
      const std::string_view m = Word(rest), adapter = Word(rest), fps = Word(rest);
      if (m != "machine" || (adapter != "cga" && adapter != "hercules") || !Number(fps, replay.fps) ||
          replay.fps < 1 || replay.fps > 1000 || !Word(rest).empty())
        r.Fail("the machine line does not read");
      replay.hercules = adapter == "hercules";
    } else if (ln.starts_with("check ")) {
      uint32_t want = 0;
      // Six characters of "check " and exactly eight hex digits make 14, so a shortened checksum
      // is refused even if its value would match.
      if (!Number(ln.substr(6), want, 16) || ln.size() != 14) r.Fail("the check line does not read");
      if (want != crc) throw ReplayError{"the file is damaged: its check does not match its contents"};
      if (!ended) r.Fail("the check comes before the end record");
      checked = true;
      // Skips the CRC update below, since the check line does not cover itself.
      continue;
    } else {
      if (ended) r.Fail("a record after the end");
      std::string_view rest = ln;
      std::string_view time = Word(rest);
      uint64_t t = 0, lag = 0;
      // For "1500-200 key 1e" the dash splits the word into time 1500 and lag 200: the key came at
      // 1300 and was delivered at 1500. The lag may not exceed the time, or the input would
      // predate the start of the run.
      if (const std::size_t dash = time.find('-'); dash != std::string_view::npos) {
        if (!Number(time.substr(dash + 1), lag)) r.Fail("a lag that does not read");
        time = time.substr(0, dash);
      }
      if (!Number(time, t) || lag > t) r.Fail("a record starts with its machine time in microseconds");
      if (t > kReplayMaxUs) r.Fail("time " + std::to_string(t) + " lies past 24 hours of machine time");
      // Equal times are allowed, since several records can fall on the same microsecond.
      if (t < previousUs) r.Fail("time " + std::to_string(t) + " is before the previous record's");
      previousUs = t;
      if (replay.records.size() == kReplayMaxRecords)
        r.Fail("more than " + std::to_string(kReplayMaxRecords) + " records");
      ReplayRecord rec = Record(rest, r);
      rec.timeUs = t;
      rec.lagUs = lag;
      rec.line = r.line;
      const bool input = rec.kind == ReplayRecord::Kind::Key || rec.kind == ReplayRecord::Kind::Move ||
                         rec.kind == ReplayRecord::Kind::Button || rec.kind == ReplayRecord::Kind::Close;
      if (lag > 0 && !input) r.Fail("only input comes with a lag");
      ended = rec.kind == ReplayRecord::Kind::End;
      replay.records.push_back(std::move(rec));
    }
    crc = Crc32(crc, whole);
  }
  if (r.line < 3) throw ReplayError{"the file is cut short before its machine line"};
  if (!checked) throw ReplayError{"the file is cut short: it has no end and check lines"};
  return replay;
}

// A failed read and exhausted memory while parsing both become ReplayError, so a caller has one
// type to catch for them. The parsed records own copies of their strings, so the text can go when
// this returns.
Replay ReadReplayFile(const std::filesystem::path& file, std::string_view game) {
  std::string text;
  const HostRead read = ReadHostFile(file, kReplayMaxBytes, text);
  if (read != HostRead::Ok) throw ReplayError{HostReadReason(read, kReplayMaxBytes)};
  try {
    return ParseReplay(text, game);
  } catch (const std::bad_alloc&) {
    throw ReplayError{"does not fit in memory"};
  }
}

// An open fp_ here means Finish never ran, because Finish clears it.
ReplayWriter::~ReplayWriter() {
  if (!fp_) return;
  std::fclose(fp_);
  ::unlink(path_.c_str());  // never finished: no check line, so nothing could play it
}

bool ReplayWriter::Open(const std::filesystem::path& file, std::string_view game, bool hercules, int fps) {
  // Without waiting: a FIFO nobody reads would hold open() for ever; then only a regular file
  // is emptied and written.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  struct stat st;
  // The type test must come before ftruncate, so nothing but a regular file is touched.
  // Non-blocking mode served only the open and is switched off again before stdio uses the
  // descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  fp_ = ::fdopen(fd, "wb");
  if (!fp_) {
    ::close(fd);
    return false;
  }
  // Both fp_ and path_ are set before Begin: Line drops text while there is no destination, and
  // the path is needed to remove an unfinished file.
  path_ = file;
  Begin(game, hercules, fps);
  return true;
}

// Resets the CRC, the clock and the failure flag before the first line, because the opening lines
// count towards the CRC as well.
void ReplayWriter::Begin(std::string_view game, bool hercules, int fps) {
  crc_ = 0;
  lastUs_ = 0;
  failed_ = false;
  Line(std::string(kReplayFormat));
  Line("game " + std::string(game));
  Line(std::string("machine ") + (hercules ? "hercules " : "cga ") + std::to_string(fps));
}

void ReplayWriter::OpenInMemory(std::string_view game, bool hercules, int fps, std::size_t maxBytes) {
  inMemory_ = true;
  maxBytes_ = maxBytes;
  memory_.clear();
  Begin(game, hercules, fps);
}

// The single way into the recording for lines the CRC covers. A failure is only remembered here;
// Finish reports it for a file, and SoFar returns an empty string for memory.
void ReplayWriter::Line(const std::string& text) {
  if (!fp_ && !inMemory_) return;
  const std::string whole = text + "\n";
  crc_ = Crc32(crc_, whole);
  if (inMemory_) {
    // Past its bound the run is no longer kept: what was kept goes, never half a recording.
    if (failed_ || memory_.size() + whole.size() > maxBytes_) {
      failed_ = true;
      // Swapping with an empty string gives the buffer back, which clear() need not do. As failed_
      // stays set, later and shorter lines cannot start the text again with a gap.
      std::string().swap(memory_);
      return;
    }
    memory_ += whole;
    return;
  }
  if (std::fwrite(whole.data(), 1, whole.size(), fp_) != whole.size()) failed_ = true;
}

// Builds the ending in a local string and extends a copy of the CRC, so the recording itself goes
// on undisturbed. If the last record is at 5000 and timeUs is 4000, the end is written at 5000 to
// keep times in order.
std::string ReplayWriter::SoFar(uint64_t timeUs) const {
  if (!inMemory_ || failed_) return {};
  const std::string end = std::to_string(std::max(lastUs_, timeUs)) + " end 0 machine\n";
  return memory_ + end + "check " + Hex(Crc32(crc_, end), 8) + "\n";
}

void ReplayWriter::Write(const ReplayRecord& r) {
  // A record noted late (a file's bytes as its reading ended) never goes back in time.
  lastUs_ = std::max(lastUs_, r.timeUs);
  // Appended, not "-" + to_string: GCC 12 at -O2 and above sees a false overlap in the latter
  // (-Wrestrict).
  std::string s = std::to_string(lastUs_);
  if (r.lagUs > 0) s.append("-").append(std::to_string(r.lagUs));
  s += ' ';
  switch (r.kind) {
    case ReplayRecord::Kind::Seed:
      s += "seed " + std::to_string(r.value);
      break;
    case ReplayRecord::Kind::Key:
      s += "key " + Hex(r.byte, 2);
      break;
    case ReplayRecord::Kind::Move:
      s += "move " + std::to_string(r.dx) + " " + std::to_string(r.dy);
      break;
    case ReplayRecord::Kind::Button:
      s += "button " + std::to_string(r.byte) + (r.down ? " down" : " up");
      break;
    case ReplayRecord::Kind::Close:
      s += "close";
      break;
    case ReplayRecord::Kind::Read:
      s += "read " + r.name + " " + Hex(r.hash, 16);
      break;
    case ReplayRecord::Kind::File: {
      s += "file " + r.name + " ";
      for (const char c : r.bytes) s += Hex(static_cast<uint8_t>(c), 2);
      break;
    }
    case ReplayRecord::Kind::Frame:
      s += "frame " + std::to_string(r.value) + " " + Hex(r.hash, 16);
      // A second of play is on the disk even if the program is killed.
      if (fp_) std::fflush(fp_);
      break;
    case ReplayRecord::Kind::Early:
      s += "early " + std::to_string(r.value);
      break;
    case ReplayRecord::Kind::End:
      s += "end " + std::to_string(r.value) + (r.down ? " game" : " machine");
      break;
  }
  Line(s);
}

// A memory recording is simply dropped, so SoFar must be called before this if its text is wanted.
bool ReplayWriter::Finish(uint64_t timeUs, int code, bool byGame) {
  if (inMemory_) {
    inMemory_ = false;  // nothing to write: the run's recording goes with the machine
    std::string().swap(memory_);
    return true;
  }
  if (!fp_) return false;
  ReplayRecord end;
  end.timeUs = timeUs;
  end.kind = ReplayRecord::Kind::End;
  // Keeps the low eight bits, as a process exit status does: 256 would be recorded as 0.
  end.value = static_cast<uint64_t>(code & 0xFF);
  end.down = byGame;
  Write(end);
  // Taken after Write, so the CRC includes the end record. The line goes straight to fwrite
  // because it must stay outside the CRC.
  const std::string check = "check " + Hex(crc_, 8) + "\n";
  const bool ok = std::fwrite(check.data(), 1, check.size(), fp_) == check.size() && !failed_;
  bool closed = std::fflush(fp_) == 0;
  // Flush hands stdio's buffer to the kernel, fsync then sends it to the disk, and only then is
  // the file closed. Each call stands left of the &&, so it runs even after an earlier one failed
  // and the file is closed in any case.
  closed = ::fsync(::fileno(fp_)) == 0 && closed;
  closed = std::fclose(fp_) == 0 && closed;
  fp_ = nullptr;
  if (ok && closed) return true;
  ::unlink(path_.c_str());
  return false;
}

}  // namespace kal
