// The machine as its host sees it: the input the host hands in, the clocks and counters a backend
// or a test reads, the captures (screenshot, WAV) and the input scripts. Backends derive from it
// and implement the hooks of Machine; the program's entry and the tests hold one.
//
// A derived class, not a view object beside the machine: a backend is the machine's host and
// calls these from its own hooks without a handle, and a test holds its HeadlessMachine as both the
// game's machine and the host. Machine's state is private, open to this class alone (a friend), so
// the host's side is written once here and nowhere else. The game is handed a Machine&, whose
// public part is the game's services only; reaching this side would take a downcast and this
// header, which nothing of the game includes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/host_key.h"
#include "machine/key_map.h"
#include "machine/machine.h"
#include "machine/record/input_script.h"
#include "machine/record/replay.h"

namespace kal {

// Whether a run holds the player's table to itself (LockPlayersTable).
enum class TableLock : uint8_t { Held, Busy, None };

// The frame rate the PC runs at unless told otherwise, and the fastest it takes (--fps, a
// recording's).
inline constexpr int kDefaultFrameRate = 60;
inline constexpr int kMaxFrameRate = 1000;

struct MachineOptions {
  std::filesystem::path dataDir = ".";  // the game directory
  // The player's own directory: every file the game creates or renames goes there, and the one
  // file named userFile (the game's own name for it, matched without regard to case) is read from
  // there, copied from the game directory the first time. Empty: the game directory holds
  // everything, as on the PC. The game still sees one directory.
  std::filesystem::path userDir = {};
  std::string userFile = {};
  // No directory to keep the player's files in: userFile is read from the game directory and
  // nothing the game writes leaves the machine's memory (the run's table is gone with it).
  bool keepNothing = false;
  bool hercules = false;
  int fps = kDefaultFrameRate;
  std::optional<uint32_t> seed = std::nullopt;  // none: seeded from the clock
  std::filesystem::path wavPath = {};           // empty: no recording; written when the machine goes
  // Keep every speaker change of the run (for the WAV file and for tests). A windowed session
  // without a recording keeps none, so a long evening of play does not grow the machine's memory.
  bool keepSpeakerLog = true;
  std::ostream* out = nullptr;  // standard output when null
  std::ostream* err = nullptr;  // standard error when null
  // Set from a signal handler (SIGINT, SIGTERM, SIGHUP, SIGQUIT): taken like a click on the
  // window's close button.
  std::atomic<bool>* closeRequest = nullptr;
  int volume = 100;  // 0..100: the sound device and the recording alike
  // Where F12 saves its pictures; empty: the working directory.
  std::filesystem::path picturesDir = {};
  KeyMap keys = {};  // the player's keys and pad buttons to the PC's
  // While Space is held the machine lets it go and presses it again at every other frame's end:
  // the fastest the game takes a new shot (its trigger must be seen released for a frame).
  bool autoFire = false;
};

class MachineHost : public Machine {
 public:
  // Host input: queued with the time it happened, delivered as interrupts at the next machine call.
  void HostKeyDown(HostKey key, bool repeat = false);
  void HostKeyUp(HostKey key);
  void HostMouseMotion(int dx, int dy);         // in emulated-screen pixels
  void HostMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
  void HostKeyByte(uint8_t scanByte);           // a raw scan-code byte, for tests
  // A pad's hold on a PC key (the host has mapped the button already); the PC key stays down while
  // any player key or pad holds it.
  void HostPadKey(HostKey pc, bool down);
  // The player's map, from now on: a key held meanwhile goes up as the key it went down as.
  void SetKeyMap(const KeyMap& map);
  const KeyMap& Keys() const;
  void SetAutoFire(bool on);
  bool AutoFire() const;
  // The frame rate from the frame now running on (1..kMaxFrameRate): false, and nothing changes,
  // while a recording is made or played, which keeps the rate it names.
  bool SetFrameRate(int fps);
  bool FrameRateFixed() const;  // a recording is made or played
  void HostClose();             // window closed / signal
  // A frame may start early: when the player's input changes (a key or button going down or up,
  // the mouse moving) the next frame starts at once rather than at its grid point, but no more
  // than half a frame before it; the frames after it ease back onto the grid a sixteenth of a
  // frame each. Off, every frame waits for its grid point. A recording keeps where each frame
  // started early, and a replay starts its frames where the recording has them start, never for
  // the host's input and whatever this says: the replayed run is the recorded one, on any machine.
  void SetEarlyFrames(bool on);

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
  // The power-on keyboard handler holds vector 0x09: the program reads its keys as characters
  // from the BIOS buffer rather than through a handler of its own.
  bool BiosKeyboardHandlerInstalled() const;
  // The program waits for typed characters: it has read the type-ahead buffer with the power-on
  // keyboard handler in place within the last kTypedWaitUs of machine time (a host without a
  // keyboard may offer its letters then).
  static constexpr uint64_t kTypedWaitUs = 100000;
  bool WaitsForTypedKeys() const;
  // Free space of the game directory's disk for writes; a write past it fails with error 101.
  void SetDiskFree(std::optional<uint64_t> bytes);
  const MachineOptions& Options() const;
  // PNG of the shown page at native size (0 black, 1 white): the last picture shown, or the page
  // itself before anything was shown.
  bool WriteScreenshot(const std::filesystem::path& file) const;
  // What F12 does: the last picture shown, as the player saw it (4:3), saved as the next free
  // kaldreon-NNN.png in picturesDir; OnScreenshot hears where.
  void SaveScreenshot();
  // Only the input script will ask for screenshots (a headless run from the command line): the
  // last picture shown is then kept aside only while one of its shots is near, instead of a copy
  // of the page at every frame.
  void SetShotsFromScriptOnly(bool on);
  // Input script (format in the README); its actions fire as the machine clock reaches their
  // time, on either backend. Throws ScriptError. Further scripts add their actions.
  void LoadInputScript(std::string_view text);
  // The same from a file; one that cannot be read is a ScriptError of line 0.
  void LoadInputScriptFile(const std::filesystem::path& file);
  // The speaker output of the run so far as a 48 kHz mono 16-bit WAV file.
  bool WriteWav(const std::filesystem::path& file) const;
  // Writes the recordings (the WAV the options ask for, the replay recording's end) now rather
  // than when the machine goes (once: the machine then writes nothing more). False, with a
  // message on standard error, when one cannot be written whole (nothing of it is left); true
  // when there is none to write.
  bool SaveRecording();
  // The player's volume, 0..100 (clamped); the recording follows it from the time it is set.
  void SetVolume(int percent);
  int Volume() const;

  // Records the run (format in replay.h) from the machine's start: every input delivered, the
  // seeds, the files read, a check of the picture every 60 frames; the end and the check line
  // are written when the machine goes. game names the program. false when the file cannot be
  // created. Call before the run starts.
  bool StartRecording(const std::filesystem::path& file, std::string_view game);
  // The same, kept in memory only (at most maxBytes; a longer run stops being kept), so that any
  // game of the run can be sent on later without the player having asked for a file.
  void StartRecordingInMemory(std::string_view game, std::size_t maxBytes);
  // The run's recording in memory as if the machine had stopped it now (format in replay.h);
  // empty when none is kept. A machine call's context only: the game's own thread.
  std::string RecordingSoFar() const;
  // Plays a recording back: its input, seeds and the player's file as it was recorded replace
  // the host's (the window's machine keys still work, and closing the window still quits); the
  // run stops where the recording stopped. The player's file and whatever the game writes are
  // held in memory: nothing of a replay reaches the disk. The machine must have been made with
  // the recording's adapter and frame rate. Call before the run starts. Throws ReplayError,
  // naming the line, for a file record of any name but the player's file (or a second one).
  void LoadReplay(Replay replay);
  // One game at a time on a player's table: the table is locked where it really is (through a
  // link, at the file it names: the directory that holds it, or a lock file beside it where that
  // directory cannot be read; an advisory lock, flock) until the machine goes. Busy when another
  // run holds it after waiting up to waitMs for it (or a close request came while waiting); None
  // when there is nothing to guard (a replay, a table kept nowhere) or no lock can be had, where
  // the game's save merges with the table on the disk. Taking it removes the scratch files of
  // saves killed before. Call before the run starts.
  TableLock LockPlayersTable(uint32_t waitMs);
  // A replay that found the game going another way than the recording (its message was printed).
  bool ReplayDiverged() const;

 protected:
  explicit MachineHost(const MachineOptions& options) : Machine(options) {}

  // A headless run ends (status 124) 60 s of machine time after its script's last action.
  void SetScriptTimeout(bool on);
  // When the machine next has something to do by itself (a tick, a script action): a backend
  // that rests sleeps no longer than this.
  uint64_t NextWakeUs() const;
  // The run is on its way out (a close taken or waiting, a stop under way): a backend must not
  // stand still for anything now, or the way out would wait on it.
  bool Leaving() const;
};

}  // namespace kal
