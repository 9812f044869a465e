// The PC the game runs on: one interface, two backends (SdlMachine with a real window, sound and
// clock; HeadlessMachine with a virtual clock and scripted input). The machine model itself lives
// here and is shared: interrupt vectors, keyboard controller and BIOS buffer, mouse driver (INT 0x33),
// timer tick, speaker, files, console and the run-time error stop.
//
// Interrupts (keyboard bytes on 0x09, timer ticks on 0x1C) are delivered only inside machine calls,
// in time order, never nested: the game is one thread of control and a run is reproducible from its
// input. Graphics operations are a software library (gfx()) and deliver nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "machine/host_key.h"
#include "machine/surface.h"

namespace kal {

// A handler "address" on an interrupt vector: a function and what it runs on.
struct Handler {
  void (*fn)(void* ctx) = nullptr;
  void* ctx = nullptr;
  friend bool operator==(const Handler&, const Handler&) = default;
};

inline constexpr uint8_t kKeyboardVector = 0x09;
inline constexpr uint8_t kTickVector = 0x1C;
inline constexpr uint8_t kMouseVector = 0x33;

struct RegisterBlock {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

// DOS error codes used by the run-time error stop.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrReadPastEnd = 100;
inline constexpr int kErrWriteFailed = 101;
inline constexpr int kErrOutOfMemory = 203;

// A line of an input script that does not parse; the run does not start.
struct ScriptError {
  int line;
  std::string message;
};

// Thrown by ExitProgram and by the run-time error stop; RunProgram catches it and returns the code.
struct ProgramStop {
  int code;
};

// Open files are slots in the machine's file table; the records are the game's, plain data.
struct TextFile {
  int slot = -1;
};
struct ByteFile {
  int slot = -1;
};

// One speaker change on the machine clock: a divisor (1193181 div hz) or 0 for silence.
struct SpeakerChange {
  uint64_t timeUs;
  uint16_t divisor;
};

struct MachineOptions {
  std::filesystem::path dataDir = ".";  // the game directory
  bool hercules = false;
  int fps = 60;
  std::optional<uint32_t> seed = std::nullopt;  // none: seeded from the clock
  int scale = 0;                                // 0: fit the desktop
  bool fullscreen = false;
  std::filesystem::path wavPath = {};  // empty: no recording
  // Keep every speaker change of the run (for the WAV file and for tests). A windowed session
  // without a recording keeps none, so a long evening of play does not grow the machine's memory.
  bool keepSpeakerLog = true;
  std::ostream* out = nullptr;  // standard output when null
  std::ostream* err = nullptr;  // standard error when null
  // Set from a signal handler (SIGINT, SIGTERM): taken like a click on the window's close button.
  std::atomic<bool>* closeRequest = nullptr;
};

class Machine {
 public:
  static constexpr uint32_t kPitHz = 1193181;
  static constexpr uint64_t kCallCostUs = 10;     // virtual time of a machine call
  static constexpr uint64_t kSpeakerSlotUs = 10;  // each direct speaker operation's slot

  explicit Machine(const MachineOptions& options);
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---------------- services the game calls ----------------
  Surface& gfx() { return surface_; }

  void SpeakerTone(uint16_t hz);  // hz <= 18 changes nothing
  void SpeakerOff();
  void DelayMs(uint16_t ms);

  bool KeyWaiting();
  uint8_t ReadNextKey();  // waits (sleeping) when the buffer is empty

  Handler GetVector(uint8_t n);
  void SetVector(uint8_t n, Handler handler);
  void SoftwareInterrupt(uint8_t n, RegisterBlock& regs);  // 0x33: the mouse driver
  uint8_t PortIn(uint16_t port);                           // 0x60: keyboard data
  void PortOut(uint16_t port, uint8_t value);              // 0x20 <- 0x20: end of interrupt

  void SeedRandom();
  uint16_t RandomBelow(uint16_t n);  // 0 for n == 0
  void SetCtrlBreakCheck(bool on);

  void OpenText(TextFile& f, std::string_view name);
  void CreateText(TextFile& f, std::string_view name);
  void ReadLine(TextFile& f, Text& line);
  void WriteLine(TextFile& f, std::string_view text);
  void CloseText(TextFile& f);
  void OpenBytes(ByteFile& f, std::string_view name);
  uint8_t ReadByte(ByteFile& f);
  void SeekByte(ByteFile& f, uint32_t position);
  void CloseBytes(ByteFile& f);
  // Replaces `to` with `from` in one step (DOS rename over an existing name).
  void ReplaceFile(std::string_view from, std::string_view to);

  void ConsoleWriteLine(std::string_view text);
  [[noreturn]] void ExitProgram(int code);
  // "Runtime error NNN at OP FILE." on standard error after the stop handler has run and the
  // machine has closed the window, silenced the audio and released the mouse.
  [[noreturn]] void RuntimeError(int code, std::string_view operation, std::string_view file);
  // The game's own clean-up before the run-time error report (handlers back, screen, speaker).
  void SetStopHandler(Handler handler);
  // Called inside a machine call when the window is closed or SIGINT/SIGTERM arrives: the game's Quit.
  void SetCloseHandler(Handler handler);

  // Shows the frame and waits for the next frame deadline (the one place the game is paced).
  void EndFrame();

  // ---------------- the machine's side, for backends and tests ----------------
  // Host input: queued with the time it happened, delivered as interrupts at the next machine call.
  void HostKeyDown(HostKey key, bool repeat = false);
  void HostKeyUp(HostKey key);
  void HostMouseMotion(int dx, int dy);         // in emulated-screen pixels
  void HostMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
  void HostKeyByte(uint8_t scanByte);           // a raw scan-code byte, for tests
  void HostClose();                             // window closed / signal

  uint64_t NowUs() const;
  uint64_t TickCount() const;   // timer ticks delivered so far
  uint64_t FrameCount() const;  // EndFrame calls so far
  bool MousePresent() const;
  void SetMousePresent(bool present);
  bool CtrlBreakCheck() const;
  std::span<const SpeakerChange> SpeakerLog() const;  // every change of the run, in order
  bool SpeakerSounding() const;
  uint16_t SpeakerDivisor() const;
  std::size_t BiosBufferCount() const;
  // Free space of the game directory's disk for writes; a write past it fails with error 101.
  void SetDiskFree(std::optional<uint64_t> bytes);
  const MachineOptions& Options() const { return options_; }
  // PNG of the shown page at native size (0 black, 1 white): the last picture shown, or the page
  // itself before anything was shown.
  bool WriteScreenshot(const std::filesystem::path& file) const;
  // Input script (format in the README); its actions fire as the machine clock reaches their
  // time, on either backend. Throws ScriptError. Further scripts add their actions.
  void LoadInputScript(std::string_view text);
  // The speaker output of the run so far as a 48 kHz mono 16-bit WAV file.
  bool WriteWav(const std::filesystem::path& file) const;

 protected:
  // Backend hooks.
  virtual uint64_t ClockUs() const = 0;     // the machine clock
  virtual void Advance(uint64_t us) = 0;    // a call's cost (headless: the virtual clock moves)
  virtual void WaitUntil(uint64_t us) = 0;  // sleep (or jump) until then
  virtual void PollHost() = 0;              // gather host events into the input queue
  virtual void Present(bool frameEnd) = 0;  // show the surface's shown page
  virtual void Idle() = 0;                  // a poll found nothing new: let the host rest
  virtual void OnSpeakerChange(const SpeakerChange&) {}
  virtual void OnStop() {}            // close window, stop audio, release mouse
  virtual void ToggleFullscreen() {}  // F11 or Alt+Enter

  // A headless run ends (status 124) 60 s of machine time after its script's last action.
  void SetScriptTimeout(bool on);
  // When the machine next has something to do by itself (a tick, a script action): a backend
  // that rests sleeps no longer than this.
  uint64_t NextWakeUs() const;
  std::ostream& ErrStream() const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  MachineOptions options_;
  Surface surface_;
};

}  // namespace kal
