// Recording a run and playing it back. The recording holds what the machine delivered to the game
// and when: every input at the machine time its interrupt ran (and how long it had waited), each
// seed, a hash of every file the game read (of the player's own file, the bytes it read), a
// hash of the picture every 60 frames, and where a frame started early for the player's input. Played back,
// the input comes from the recording at those times in place of the host's, which on the same machine clock
// is the same run: the game cannot tell. The player's file is then the machine's, in memory, and so is
// everything the game writes: a replay touches nothing on the disk but the content it reads.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "machine/dos_services.h"
#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"

namespace kal {

namespace {

constexpr uint64_t kFramesPerCheck = 60;
constexpr uint64_t kPastEndUs = 60000000;  // a replay that has not ended a minute after its end

bool IsInput(ReplayRecord::Kind k) {
  return k == ReplayRecord::Kind::Key || k == ReplayRecord::Kind::Move || k == ReplayRecord::Kind::Button ||
         k == ReplayRecord::Kind::Close;
}

// The hash of the whole of an open file, read through its descriptor (never again by its name)
// a piece at a time: a content file of any size costs the machine one buffer, never its size.
uint64_t HashOf(int fd) {
  uint64_t hash = kReplayHashStart;
  uint8_t buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return hash;
    hash = ReplayHash(buf, static_cast<std::size_t>(n), hash);
    at += n;
  }
}

}  // namespace

bool MachineHost::StartRecording(const std::filesystem::path& file, std::string_view game) {
  Impl& s = *impl_;
  auto writer = std::make_unique<ReplayWriter>();
  if (!writer->Open(file, game, s.options.hercules, s.options.fps)) return false;
  s.recorder = std::move(writer);
  s.game = std::string(game);
  return true;
}

void MachineHost::StartRecordingInMemory(std::string_view game, std::size_t maxBytes) {
  Impl& s = *impl_;
  auto writer = std::make_unique<ReplayWriter>();
  writer->OpenInMemory(game, s.options.hercules, s.options.fps, maxBytes);
  s.recorder = std::move(writer);
  s.game = std::string(game);
}

std::string MachineHost::RecordingSoFar() const {
  const Impl& s = *impl_;
  return s.recorder ? s.recorder->SoFar(s.lastClockUs) : std::string();
}

void MachineHost::LoadReplay(Replay replay) {
  Impl& s = *impl_;
  // The player's file as the game read it then, held by the machine: the player's table today
  // neither changes the replayed game nor is changed by it. A recording carries the one file the
  // game keeps for its player, once; any other file record is damage.
  std::deque<MemoryFile> carried;
  for (ReplayRecord& r : replay.records) {
    if (r.kind != ReplayRecord::Kind::File) continue;
    const std::string at = "line " + std::to_string(r.line) + ": ";
    if (!s.IsUserFile(r.name))
      throw ReplayError{at + "a file record for " + r.name +
                        ", which the game never reads from the recording"};
    for (const MemoryFile& m : carried)
      if (SameIgnoringCase(m.name, r.name)) throw ReplayError{at + "a second file record for " + r.name};
    carried.push_back({r.name, std::move(r.bytes)});
  }
  s.memoryFiles = std::move(carried);
  s.filesInMemory = true;
  s.replay = std::move(replay.records);
  s.replaying = true;
  s.replayNext = s.replaySeed = s.replayRead = s.replayFrame = s.replayEarly = 0;
  s.replayEndUs = s.replay.empty() ? 0 : s.replay.back().timeUs;
  // A script's deadline comes after the replay's own, which says why the run did not end.
  if (s.scriptLoaded) s.scriptEndUs = std::max(s.scriptEndUs, s.replayEndUs + kPastEndUs + 1);
  s.SkipToReplayInput();
}

bool MachineHost::ReplayDiverged() const {
  return impl_->diverged;
}

// replayNext to the next input or the end; replayNextUs to when it is due (the end of a run the
// game ended itself is only a deadline: by then the game should have ended as it did).
void Machine::Impl::SkipToReplayInput() {
  while (replayNext < replay.size() && !IsInput(replay[replayNext].kind) &&
         replay[replayNext].kind != ReplayRecord::Kind::End)
    ++replayNext;
  if (replayNext == replay.size()) {
    replayNextUs = UINT64_MAX;
    return;
  }
  const ReplayRecord& r = replay[replayNext];
  replayNextUs = r.kind == ReplayRecord::Kind::End && r.down ? r.timeUs + kPastEndUs : r.timeUs;
}

// The next recorded input, if it is due now and nothing of the machine's own comes before it;
// a tick that fell due before the input came goes first, as it did.
bool Machine::Impl::DeliverReplayed(uint64_t now) {
  const ReplayRecord& r = replay[replayNext];
  if (!IsInput(r.kind) || r.timeUs > now) return false;
  const uint64_t came = r.timeUs - r.lagUs;
  // A call takes only what had come by the time it began: what came later waits for the next.
  if (came > serviceStartUs) return false;
  if (nextTickUs <= now && nextTickUs <= came) return false;
  InputEvent e{came, InputEvent::Kind::KeyByte, r.byte, r.down, 0, 0};
  switch (r.kind) {
    case ReplayRecord::Kind::Move:
      e.kind = InputEvent::Kind::MouseMove;
      e.dx = static_cast<int16_t>(r.dx);
      e.dy = static_cast<int16_t>(r.dy);
      break;
    case ReplayRecord::Kind::Button:
      e.kind = InputEvent::Kind::MouseButton;
      break;
    case ReplayRecord::Kind::Close:
      e.kind = InputEvent::Kind::Close;
      break;
    default:
      break;
  }
  ++replayNext;
  SkipToReplayInput();
  RunEvent(e);
  return true;
}

// The end of the recording: a run the machine stopped stops here too; one the game ended should
// have ended by now.
void Machine::Impl::FeedReplay(uint64_t now) {
  if (replayNext >= replay.size() || replay[replayNext].kind != ReplayRecord::Kind::End) return;
  const ReplayRecord& end = replay[replayNext];
  if (!end.down && now >= end.timeUs) {
    replayNextUs = UINT64_MAX;
    machine.OnStop();
    throw ProgramStop{static_cast<int>(end.value)};
  }
  if (end.down && now >= end.timeUs + kPastEndUs) {
    // The game went on where the recorded one ended: it left the recording, like a picture that
    // differs, and no script's deadline speaks for it.
    replayNextUs = UINT64_MAX;
    diverged = true;
    Err() << kProgramName
          << ": the replay ran a minute past the end of the recording without ending as it did\n";
    machine.OnStop();
    throw ProgramStop{kExitReplayUnusable};
  }
}

void Machine::Impl::RecordInput(const InputEvent& e) {
  ReplayRecord r;
  r.timeUs = machine.ClockUs();
  r.lagUs = r.timeUs > e.timeUs ? r.timeUs - e.timeUs : 0;
  r.byte = e.byte;
  r.down = e.down;
  switch (e.kind) {
    case InputEvent::Kind::KeyByte:
      r.kind = ReplayRecord::Kind::Key;
      break;
    case InputEvent::Kind::MouseMove:
      r.kind = ReplayRecord::Kind::Move;
      r.dx = e.dx;
      r.dy = e.dy;
      break;
    case InputEvent::Kind::MouseButton:
      r.kind = ReplayRecord::Kind::Button;
      break;
    case InputEvent::Kind::Close:
      r.kind = ReplayRecord::Kind::Close;
      break;
  }
  recorder->Write(r);
}

// Recording: the bytes the game reads of the player's file the first time (noted as it reads,
// recorded when it stops reading), any other file's hash. Replaying: the content must be the one
// recorded, or the game would go its own way without saying why.
void Machine::Impl::NoteRead(OpenFile& f, std::string_view name) {
  const bool user = IsUserFile(name);
  if (user) {
    if (recorder && !userFileRecorded) {
      userFileRecorded = true;
      f.noteBytes = true;
    }
    return;
  }
  if (f.inMemory || (!recorder && !replaying)) return;
  const int fd = ::fileno(f.fp);
  if (fd < 0) return;  // the game's own file, written in this run: not the content
  const uint64_t hash = HashOf(fd);
  if (recorder) {
    ReplayRecord r;
    r.timeUs = machine.ClockUs();
    r.name = std::string(name);
    r.kind = ReplayRecord::Kind::Read;
    r.hash = hash;
    recorder->Write(r);
  }
  if (!replaying) return;
  while (replayRead < replay.size() && replay[replayRead].kind != ReplayRecord::Kind::Read) ++replayRead;
  if (replayRead == replay.size()) return;  // the game has gone its own way; the pictures will say so
  const ReplayRecord& want = replay[replayRead++];
  if (SameIgnoringCase(want.name, name) && want.hash != hash)
    Refuse("the replay was recorded with another " + std::string(name) + " than the one in " +
           options.dataDir.string());
}

void Machine::Impl::NoteReadEnd(OpenFile& f) {
  f.noteBytes = false;
  if (!recorder) return;
  ReplayRecord r;
  r.timeUs = lastClockUs;
  r.kind = ReplayRecord::Kind::File;
  r.name = f.name;
  r.bytes = std::move(f.seen);
  f.seen.clear();
  recorder->Write(r);
}

void Machine::Impl::NoteFrame() {
  if (frames % kFramesPerCheck != 0) return;
  const Surface& gfx = machine.surface_;
  const auto page = gfx.ShownPixels();
  const uint64_t hash = ReplayHash(page.data(), page.size());
  if (recorder) {
    ReplayRecord r;
    r.timeUs = machine.ClockUs();
    r.kind = ReplayRecord::Kind::Frame;
    r.value = frames;
    r.hash = hash;
    recorder->Write(r);
  }
  if (!replaying || diverged) return;
  while (replayFrame < replay.size() &&
         (replay[replayFrame].kind != ReplayRecord::Kind::Frame || replay[replayFrame].value < frames))
    ++replayFrame;
  if (replayFrame == replay.size() || replay[replayFrame].value != frames) return;
  if (replay[replayFrame].hash != hash) {
    diverged = true;
    Err() << kProgramName << ": the replay leaves the recorded game at frame " << frames
          << ": its picture differs from the recording's\n";
  }
}

void Machine::Impl::NoteEarlyStart(uint64_t startUs) {
  if (!recorder) return;
  ReplayRecord r;
  r.timeUs = startUs;
  r.kind = ReplayRecord::Kind::Early;
  r.value = frames;
  recorder->Write(r);
}

uint64_t Machine::Impl::ReplayedEarlyStart(uint64_t target, uint64_t earliest) {
  while (replayEarly < replay.size() && replay[replayEarly].kind != ReplayRecord::Kind::Early) ++replayEarly;
  if (replayEarly == replay.size() || replay[replayEarly].value > frames) return UINT64_MAX;
  const ReplayRecord& r = replay[replayEarly++];
  // A live run only ever starts a frame early within what its wait allows; an early start the
  // replay cannot take there (another frame's, or out of reach) means it has left the recording.
  const uint64_t now = machine.ClockUs();
  if (r.value == frames && r.timeUs >= earliest && r.timeUs >= now && r.timeUs < target) return r.timeUs;
  if (!diverged) {
    diverged = true;
    Err() << kProgramName << ": the replay leaves the recorded game at frame " << frames
          << ": the recording starts frame " << r.value + 1 << " early where this replay cannot\n";
  }
  return UINT64_MAX;
}

void Machine::Impl::NoteStop(int code, bool byGame) {
  if (stopped) return;  // the first stop is the one that ended the run
  stopped = true;
  stopCode = code;
  stopByGame = byGame;
  stopUs = started ? machine.ClockUs() : 0;
}

bool Machine::Impl::FinishRecording() {
  if (!recorder) return true;
  for (OpenFile& f : files)
    if (f.fp && f.noteBytes) NoteReadEnd(f);
  const uint64_t end = stopped ? stopUs : lastClockUs;
  const bool ok = recorder->Finish(end, stopped ? stopCode : 0, stopped ? stopByGame : false);
  if (!ok) Err() << kProgramName << ": the recording could not be written whole, and none is left\n";
  recorder.reset();
  return ok;
}

// A replay that cannot go on: the game's clean-up, the window closed, the reason, status 65.
void Machine::Impl::Refuse(std::string_view message) {
  stopping = true;
  if (stopHandler.fn) {
    try {
      stopHandler.fn(stopHandler.ctx);
    } catch (const ProgramStop&) {
    }
  }
  machine.OnStop();
  stopping = false;
  Out().flush();
  Err() << kProgramName << ": " << message << "\n";
  throw ProgramStop{kExitReplayUnusable};
}

}  // namespace kal
