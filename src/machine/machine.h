// The PC the game runs on. The machine model lives here and is shared by every backend:
// interrupt vectors, keyboard controller and BIOS buffer, mouse driver (INT 0x33), timer tick,
// speaker, files, console and the run-time error stop. The game is handed a Machine& and sees only
// the services below; the host's side (input, clocks, captures, test questions) is MachineHost in
// machine_host.h, which backends, the program's entry and tests use.
//
// Interrupts (keyboard bytes on 0x09, timer ticks on 0x1C) are delivered only inside machine calls,
// in time order, never nested: the game is one thread of control and a run is reproducible from its
// input. Graphics operations are a software library (gfx()) and deliver nothing.
//
// A backend (HeadlessMachine with a virtual clock, SdlMachine with a window, sound and the real
// clock, WebMachine in a browser tab) derives from MachineHost and implements the protected hooks
// below; each hook's declaration says when it runs and what it does. What every hook keeps: only
// the model calls it, on the game's thread, from inside a machine call (ToggleFullscreen,
// OnScreenshot and OnMenuKey answer a host key at once). A hook never calls back into game code or makes a
// machine call, never runs an interrupt handler or delivers input itself (the model delivers, in
// time order), never draws on the surface, and never throws. Only Advance, WaitUntil and Idle
// sleep, none past the time it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/text.h"
#include "machine/exit_status.h"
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

struct MachineOptions;
class MachineHost;

class Machine {
 public:
  static constexpr uint32_t kPitHz = 1193181;
  static constexpr uint64_t kCallCostUs = 10;     // virtual time of a machine call
  static constexpr uint64_t kSpeakerSlotUs = 10;  // each direct speaker operation's slot

  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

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

  // Files. Names are relative to the game directory and matched without regard to case; a name
  // that is no file of it (a separator, a drive, "..", a device's name, more than 12 characters)
  // is error 3. A text line is read up
  // to a CR (one LF after it is skipped too), at most 255 characters kept and the rest of the line
  // dropped; Ctrl-Z or the end of a text file ends its text, and every line after that is empty.
  // Written lines end in CR LF. Every failure is the run-time error stop with the DOS code, naming
  // the operation and the file: the calls return only when they succeeded. Only regular files
  // open; anything else (a directory, a FIFO, a device) is error 5.
  void OpenText(TextFile& f, std::string_view name);
  // OpenText with the I/O check off for a file that is not there: false, and f stays closed
  // (any other failure stops as OpenText does).
  bool OpenTextIfThere(TextFile& f, std::string_view name);
  // Created or emptied, for writing. An existing file keeps its old content until CloseText has
  // the new content whole on the disk, and then the new takes its place in one step; a failure
  // before that leaves it as it was. A read-only file is error 5; through a symbolic link the
  // file it names is written.
  void CreateText(TextFile& f, std::string_view name);
  void ReadLine(TextFile& f, Text& line);
  void WriteLine(TextFile& f, std::string_view text);
  void CloseText(TextFile& f);
  void OpenBytes(ByteFile& f, std::string_view name);
  uint8_t ReadByte(ByteFile& f);
  void SeekByte(ByteFile& f, uint32_t position);  // past the end is allowed; the next read fails
  void CloseBytes(ByteFile& f);

  void ConsoleWriteLine(std::string_view text);
  [[noreturn]] void ExitProgram(int code);
  // "Runtime error NNN at OP FILE." on standard error after the stop handler has run and the
  // machine has closed the window, silenced the audio and released the mouse.
  [[noreturn]] void RuntimeError(int code, std::string_view operation, std::string_view file);
  // The game's own clean-up before the run-time error report (handlers back, screen, speaker).
  void SetStopHandler(Handler handler);
  // Called inside a machine call when the window is closed or SIGINT/SIGTERM arrives: the game's Quit.
  // Never while a file is open for writing: the close then comes at the first call after that file
  // is closed, so that what the game was writing reaches the disk whole.
  void SetCloseHandler(Handler handler);

  // Shows the frame and waits for the next frame deadline (the one place the game is paced).
  void EndFrame();

 protected:
  // Only a backend makes a machine (through MachineHost).
  explicit Machine(const MachineOptions& options);

  // Backend hooks (the rules all of them keep are at the top of this file).

  // The machine clock in microseconds, read throughout; it never goes back.
  virtual uint64_t ClockUs() const = 0;
  // Opens every machine call with its cost: a virtual clock moves by it; a real one may sleep to
  // stay no more than a few milliseconds ahead of real time.
  virtual void Advance(uint64_t us) = 0;
  // The game waits (DelayMs, EndFrame, ReadNextKey with nothing to read): returns once
  // ClockUs() >= us; a virtual clock jumps there.
  virtual void WaitUntil(uint64_t us) = 0;
  // The wait for a frame that may start early (MachineHost::SetEarlyFrames): as WaitUntil, but it
  // may return sooner when the host has news (the player's input above all) for PollHost to hand
  // in; the machine then decides whether the frame starts. A clock that only waits move (the
  // window's steady clock) moves to where the news came, later than before and never past us.
  // A replay never asks: its frames start where its recording has them.
  virtual void WaitUntilOrInput(uint64_t us) { WaitUntil(us); }
  // Opens every machine call outside an interrupt handler and every turn of a wait: hands the
  // host's new input to the host methods (HostKeyDown, HostMouseMotion, HostClose, ...), which
  // queue it with its time.
  virtual void PollHost() = 0;
  // Shows the surface's shown page, a whole picture in one step and never a part of one: at every
  // EndFrame (true), and when a waiting or polling game changed the page (false, at most 60 times
  // a second; a backend may hold it back to its display's rate).
  virtual void Present(bool frameEnd) = 0;
  // The game waits for a key, or polled several times and nothing came: the backend may rest
  // until NextWakeUs() or a host event.
  virtual void Idle() = 0;
  // Each speaker change, in time order, stamped with machine time.
  virtual void OnSpeakerChange(const SpeakerChange&) {}
  // The program stops: close the window and the audio, let go of the mouse. It may come more
  // than once.
  virtual void OnStop() {}
  // F11 or Alt+Enter was pressed.
  virtual void ToggleFullscreen() {}
  // F1 was pressed: the backend opens its machine menu at its next poll, never inside the hook.
  virtual void OnMenuKey() {}
  // Advance for a file call: the machine clock moves by the cost all the same, but a backend on
  // real time need not wait for it (the PC's disk is the host's, as fast as that is, so loading
  // is not slowed to the machine's slots).
  virtual void AdvanceFile(uint64_t us) { Advance(us); }
  // F12 was pressed: where its picture was saved, or could not be.
  virtual void OnScreenshot(std::string_view /*file*/, bool /*saved*/) {}

 private:
  friend class MachineHost;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Surface surface_;
};

}  // namespace kal
