// The machine's inner state, shared by the files of the machine model (machine.cpp lists them, one
// a concern). Not for the game.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bios_keyboard.h"
#include "machine/key_map.h"
#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/record/capture_file.h"
#include "machine/record/input_script.h"
#include "machine/record/replay.h"
#include "machine/record/wav_file.h"

namespace kal {

// Tick k of the 8253 timer's channel 0 at 1193181 / 65536 Hz, in whole microseconds.
inline uint64_t TickTimeUs(uint64_t k) {
  return k * 65536 * 1000000 / Machine::kPitHz;
}

// A host event waiting for the next machine call, stamped with the machine time it happened.
struct InputEvent {
  enum class Kind : uint8_t { KeyByte, MouseMove, MouseButton, Close };
  uint64_t timeUs;
  Kind kind;
  uint8_t byte;  // key byte, or the mouse button
  bool down;
  int16_t dx, dy;
};

// What marks the machine's own scratch files (a write that takes an old file's place at its
// close): a player names no file of theirs like this, so only these are ever removed.
inline constexpr std::string_view kScratchMark = ".kaldreon-save-";
// Whether the directory entry `entry` is a scratch file of ours for the file named `file`.
bool IsScratchOf(std::string_view entry, std::string_view file);

struct OpenFile {
  std::FILE* fp = nullptr;
  std::string name;  // as the game named it, for the error report
  bool writing = false;
  bool ended = false;  // a text file's Ctrl-Z or end was reached
  // A file written over an existing one goes to `scratch` beside it first and takes the place of
  // `replaces` only when closed whole; both empty when the file is written where it stands.
  std::filesystem::path scratch, replaces;
  // Written into memory (open_memstream's buffer), kept under `name` when closed.
  bool inMemory = false;
  char* memoryBytes = nullptr;
  std::size_t memorySize = 0;
  // Recording: the bytes the game read of the player's file, by their place in it (what it
  // never read stays 0), for the recording's file record when reading ends.
  bool noteBytes = false;
  std::string seen;
};

// A file of the game directory held by the machine instead of the disk.
struct MemoryFile {
  std::string name;
  std::string bytes;
};

struct Machine::Impl {
  Impl(Machine& m, const MachineOptions& o) : machine(m), options(o), keyMap(o.keys), autoFire(o.autoFire) {}
  Machine& machine;
  MachineOptions options;

  // ---- interrupts ----
  Handler vectors[256] = {};
  static constexpr std::size_t kQueue = 4096;
  InputEvent queue[kQueue] = {};
  std::size_t queueHead = 0, queueCount = 0;
  uint8_t port60 = 0;
  bool inInterrupt = false;
  bool stopping = false;
  bool closePending = false, inClose = false;
  Handler stopHandler, closeHandler;

  // ---- timer and frames ----
  bool started = false;
  uint64_t epochUs = 0;         // where the tick and frame grids start on the clock
  uint64_t frameEpochUs = 0;    // where the frame grid starts: moved when the frame rate changes
  uint64_t lastFrameEndUs = 0;  // the grid point the last frame waited for
  uint64_t ticks = 0;           // ticks delivered
  uint64_t tickIndex = 0;       // ticks due so far, delivered or skipped
  uint64_t nextTickUs = 0;
  uint64_t frames = 0;
  uint64_t frameStartUs = 0;  // where the frame in progress began (the end of the last frame's wait)
  int idlePolls = 0;          // polls in a row that found nothing since the last wait
  // Early frames (SetEarlyFrames): the player's input changed since the current frame started,
  // the grid point the current frame was due at (by its number from the epoch), and how long
  // before it the frame started.
  bool earlyFrames = false;
  bool playerInput = false;
  uint64_t frameSlot = 0;
  uint64_t frameLeadUs = 0;

  // ---- when the host is heard ----
  // A recording holds only the machine time of each input, so the call that takes an input must
  // follow from the time alone. Two calls can meet at one time: a frame's end or a delay begins at
  // the time of the call before it, with no machine time between, and the host may speak in either
  // (real time passed while the game drew). So a call hears the host (takes its queued input and
  // the recording's) unless it is one of the game's own calls inside a frame that began less than a
  // frame ago — the frame's input comes at its end, as the window has always delivered it — or it
  // starts where the call before it heard the host and ended. The replay asks the same question.
  bool waiting = false;                // Service runs inside a wait (WaitTo, ReadNextKey)
  bool heard = false;                  // the last Service heard the host
  uint64_t serviceStartUs = 0;         // the clock where this Service began
  uint64_t serviceEndUs = UINT64_MAX;  // the clock where the last Service ended
  bool Hears(uint64_t now) const;
  // A wait's Service, which hears the host but for the call before it (see Hears).
  void WaitingService() {
    struct Reset {
      bool& f;
      ~Reset() { f = false; }
    } reset{waiting};
    waiting = true;
    Service();
  }

  // ---- keyboard ----
  BiosKeyboard bios;
  // When the program last read the type-ahead buffer with the power-on keyboard handler in place
  // (it wants typed characters: a name, a letter to choose); UINT64_MAX: never.
  uint64_t typedReadUs = UINT64_MAX;
  void ReadingTyped();
  bool altHeld = false;
  std::array<bool, static_cast<std::size_t>(HostKey::Count)> swallowed = {};  // machine keys held
  KeyMap keyMap;
  // The PC key each held player key went down as (the map may change while it is held), and how
  // many player keys and pad buttons hold each PC key: it goes up for the game with the last.
  std::array<std::optional<HostKey>, kHostKeys> sentAs = {};
  std::array<uint8_t, kHostKeys> holders = {};
  std::array<bool, kHostKeys> padHolds = {};
  bool autoFire = false;
  bool autoFireUp = false;  // auto-fire has let Space go for this frame while the player holds it

  // ---- mouse driver ----
  bool mousePresent = true;
  int mouseX = 0, mouseY = 0, minX = 0, maxX = 639, minY = 0, maxY = 199;
  uint16_t buttons = 0;

  // ---- speaker ----
  bool sounding = false;
  uint16_t divisor = 0;
  std::vector<SpeakerChange> log;
  bool recordingSaved = false;
  int volume = 100;
  std::vector<VolumeChange> volumeLog;  // kept with the speaker's log, for the recording

  // ---- services ----
  uint64_t random = 0;
  bool ctrlBreak = true;
  std::optional<uint64_t> diskFree;
  static constexpr int kFiles = 16;
  OpenFile files[kFiles];

  // ---- presentation ----
  uint64_t shownChanges = ~uint64_t{0};  // the surface's change count at the last presentation
  // Busy waits show what changed at most at the display's rate, never once per poll: a screen
  // that redraws on every pass (the name entry) would otherwise copy the page thousands of times
  // a second.
  static constexpr uint64_t kBusyPresentUs = 1000000 / 60;
  uint64_t lastPresentUs = 0;
  bool presentedOnce = false;
  std::vector<uint8_t> shown;  // the last picture presented, when it was kept (see KeepShown)
  int shownWidth = 0, shownHeight = 0;
  // Only the script takes screenshots (a headless run): the presented picture is copied aside
  // only when one of the script's shots is near; otherwise the page itself is the picture until
  // the game draws on it again, and nobody asks for it after that.
  bool shotsFromScriptOnly = false;
  bool shownKept = false;  // shown holds the picture of shownChanges

  // ---- the player's own directory (machine_user_files.cpp) ----
  std::filesystem::path userDir;  // the options'
  // A replay, or a player with nowhere to keep a table: what the game writes stays in memory,
  // and so does the player's file as the recording carried it. Newest last; a file read from
  // memory reads bytes that stay where they are until the machine goes.
  bool filesInMemory = false;
  std::deque<MemoryFile> memoryFiles;
  const MemoryFile* FindMemoryFile(std::string_view name) const;
  int lockFd = -1;  // the table's lock, held for the run (LockPlayersTable)
  // The directory a name of the game is looked up in: the user directory for what the game
  // creates, renames or keeps as the user file, the game directory for the rest.
  const std::filesystem::path& DirFor(std::string_view name, bool writing);
  bool IsUserFile(std::string_view name) const;

  // ---- recording and replay (machine_replay.cpp) ----
  std::unique_ptr<ReplayWriter> recorder;
  std::string game;                                             // the program named in the recording
  std::vector<ReplayRecord> replay;                             // the records being played back
  std::size_t replayNext = 0;                                   // the next input record
  std::size_t replaySeed = 0, replayRead = 0, replayFrame = 0;  // the next of each kind
  std::size_t replayEarly = 0;                                  // the next early start
  bool replaying = false;
  bool userFileRecorded = false;
  bool diverged = false;
  uint64_t replayNextUs = UINT64_MAX;  // when the replay next has something to do
  uint64_t replayEndUs = 0;
  int stopCode = 0;
  bool stopByGame = true, stopped = false;
  uint64_t stopUs = 0;
  void RecordInput(const InputEvent& e);
  void FeedReplay(uint64_t now);
  bool DeliverReplayed(uint64_t now);
  void SkipToReplayInput();
  uint64_t NextSeed();
  void NoteRead(OpenFile& f, std::string_view name);
  void NoteReadEnd(OpenFile& f);
  void NoteFrame();
  // The frame's early start: recording, the wait after frame `frames` that ended at `startUs`
  // before its time; replaying, where the recording has that wait end (UINT64_MAX: at its time),
  // which must lie within what the wait allows (from `earliest` and the clock now, before `target`).
  void NoteEarlyStart(uint64_t startUs);
  uint64_t ReplayedEarlyStart(uint64_t target, uint64_t earliest);
  void NoteStop(int code, bool byGame);
  bool FinishRecording();
  [[noreturn]] void Refuse(std::string_view message);

  // ---- input script ----
  std::vector<ScriptAction> script;
  std::size_t scriptNext = 0;
  bool scriptLoaded = false;
  bool scriptTimeout = false;
  uint64_t scriptEndUs = 0;  // status 124 from this time on
  uint64_t lastClockUs = 0;  // the clock at the latest machine call, for the recording's length

  // Interrupts (machine_interrupts.cpp). Every machine call starts at Enter: its cost on the
  // clock, then the host's news and the interrupts that are due, in time order. Returns whether
  // anything was delivered. Inline, as every call of every concern opens with it.
  bool Enter(uint64_t costUs) {
    if (!started) Start();
    machine.Advance(costUs);
    if (inInterrupt) return false;  // a handler's own calls take time but never nest interrupts
    return Service();
  }
  // A file call's opening: the same, its cost taken as loading time (see AdvanceFile).
  bool EnterFile() {
    if (!started) Start();
    machine.AdvanceFile(Machine::kCallCostUs);
    if (inInterrupt) return false;
    return Service();
  }
  void Start();
  bool Service();
  bool Deliver();
  bool DeliveryDue(uint64_t now) const {
    return nextTickUs <= now ||
           (heard && ((queueCount > 0 && queue[queueHead].timeUs <= now) || replayNextUs <= now));
  }
  void Interrupt(const Handler& h);
  void RunEvent(const InputEvent& e);
  void QueueEvent(const InputEvent& e);  // the host's input: none reaches a replayed game
  void Enqueue(const InputEvent& e);
  void QueueClose();
  static void TickNothing(void*) {}

  // Keyboard (machine_keyboard.cpp).
  void KeyDown(HostKey key, bool repeat);
  void KeyUp(HostKey key);
  void QueueKeyBytes(HostKey key, bool down);
  void PcKeyDown(HostKey pc, bool repeat);
  void PcKeyUp(HostKey pc);
  void PcKeyRepeat(HostKey pc);
  bool KeyQueued(HostKey pc) const;  // a byte of the key waits in the queue
  void AutoFire();
  static void BiosHandler(void* impl);

  // Mouse driver (machine_mouse.cpp).
  void MouseMotion(int dx, int dy);
  void MouseButton(int button, bool down);
  void ClampMouse();

  // Timer, waits and presentation (machine_timer.cpp). WaitTo waits, delivering on time, until
  // the clock reaches target; WaitForFrame the same for a frame to start then, or as soon as the
  // clock reaches earliest once the player's input has changed (a replay: where the recording's
  // early start has it).
  void WaitTo(uint64_t target, bool present);
  void WaitForFrame(uint64_t target, uint64_t earliest);
  uint64_t WakeTime(uint64_t target) const;
  void PollFoundNothing();
  void PresentIfChanged();
  void Snapshot();
  bool ShotNear(uint64_t now) const;
  bool WriteScreenshot(const std::filesystem::path& file, CaptureMode mode) const;
  // The names the script's shots made in this run: the only files a shot may write again.
  std::vector<std::string> shotsMade;
  // F12: the last picture shown as the player saw it (4:3), the next free kaldreon-NNN.png in
  // the pictures directory; the backend hears where.
  void SaveScreenshot();

  // Speaker (machine_speaker.cpp).
  void SpeakerSet(bool on, uint16_t div);
  bool WriteWav(const std::filesystem::path& file) const;
  bool SaveRecording();

  // Files (machine_files.cpp): the open file behind a record, opening into a free slot, closing;
  // each stops the run on failure. Abandon drops a replacement being written (its scratch file
  // goes, the file it was to replace stays as it was); Writing tells whether any file is open for
  // writing.
  OpenFile& FileSlot(int slot, std::string_view op, bool writing);
  int OpenSlot(std::string_view name, bool writing, std::string_view op, bool orNone = false);
  void CloseSlot(int& slot, std::string_view op);
  static void Abandon(OpenFile& f);
  void Release(OpenFile& f);  // the machine goes: a file still open is dropped as a stop leaves it
  bool Writing() const;

  // Console (machine_console.cpp): standard output and error, or the streams of the options.
  std::ostream& Out() const;
  std::ostream& Err() const;

  // Input script (machine_script.cpp).
  void FireScript(uint64_t now);
  bool ScriptDue(uint64_t now) const {
    return (scriptNext < script.size() && script[scriptNext].timeUs <= now) ||
           (scriptLoaded && scriptTimeout && now >= scriptEndUs);
  }
};

}  // namespace kal
