// Recordings: any file is either refused with its reason or, once read, replayed on the shipped
// content until its end or the budget. Most changes to a recording break its check line, which
// would stop every input at the first door: each input is also tried with the check line it
// would have, so that the reader's own rules and the replaying machine are what is fuzzed. A
// replay writes nothing: the game directory is as it was laid, whatever the recording said.
#include <algorithm>
#include <cstdio>
#include <set>

#include "fuzz_rig.h"
#include "machine/dos_services.h"
#include "machine/record/replay.h"
#include "shell/run_game.h"

namespace {

// The text with its last line (if a check line) replaced by the check the rest deserves.
std::string Rechecked(std::string_view text) {
  std::string body(text);
  if (!body.empty() && body.back() != '\n') body += '\n';
  const std::size_t last = body.rfind('\n', body.size() - 2);
  const std::size_t start = last == std::string::npos ? 0 : last + 1;
  if (body.compare(start, 6, "check ") == 0) body.resize(start);
  char check[32];
  std::snprintf(check, sizeof check, "check %08x\n", kal::Crc32(0, body));
  return body + check;
}

// The program the recording names on its second line: any name reads here.
std::string GameOf(std::string_view text) {
  const std::size_t first = text.find('\n');
  if (first == std::string_view::npos) return {};
  const std::size_t second = text.find('\n', first + 1);
  std::string_view line = text.substr(first + 1, second == std::string_view::npos ? 0 : second - first - 1);
  return line.starts_with("game ") ? std::string(line.substr(5)) : std::string();
}

void TryRecording(std::string_view text) {
  using namespace kal;
  kal::Replay replay;
  try {
    replay = ParseReplay(text, GameOf(text));
  } catch (const ReplayError& e) {
    FUZZ_EXPECT(!e.message.empty() && e.message.find('\n') == std::string::npos);
    return;
  }
  FUZZ_EXPECT(!replay.records.empty() && replay.records.size() <= kReplayMaxRecords);
  FUZZ_EXPECT(replay.records.back().kind == ReplayRecord::Kind::End);
  FUZZ_EXPECT(IsRunEndStatus(replay.records.back().value, replay.records.back().down));
  uint64_t previous = 0;
  for (const ReplayRecord& r : replay.records) {
    FUZZ_EXPECT(r.timeUs >= previous && r.timeUs <= kReplayMaxUs && r.lagUs <= r.timeUs);
    previous = r.timeUs;
    if (r.kind == ReplayRecord::Kind::Read || r.kind == ReplayRecord::Kind::File)
      FUZZ_EXPECT(IsGameFileName(r.name));
    FUZZ_EXPECT(r.bytes.size() <= kReplayMaxFileBytes);
  }

  fuzz::LayGameDir({});
  std::ostringstream out, err;
  MachineOptions o = fuzz::GameOptions(out, err);
  o.seed.reset();
  o.userFile = "KALDREON.SCO";
  o.hercules = replay.hercules;
  o.fps = replay.fps;
  fuzz::BoundedMachine m(o, 5'000'000);
  try {
    m.LoadReplay(std::move(replay));
  } catch (const ReplayError& e) {
    FUZZ_EXPECT(e.message.starts_with("line "));
    return;
  }
  const int code = fuzz::Stop([&] { RunProgram(m); });
  FUZZ_EXPECT(code == -1);
  // Nothing of the replay reached the disk.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::Scratch().path()))
    names.insert(entry.path().filename().string());
  FUZZ_EXPECT(names.size() == fuzz::ShippedFiles().size());
  for (const auto& [name, bytes] : fuzz::ShippedFiles()) FUZZ_EXPECT(fuzz::Scratch().Read(name) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = kal::fuzz::Bytes(data, size);
  TryRecording(text);
  TryRecording(Rechecked(text));
  return 0;
}
