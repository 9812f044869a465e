#include "board/verify.h"

#include <new>
#include <sstream>

#include "content/high_scores.h"
#include "machine/exit_status.h"
#include "machine/headless/headless_machine.h"
#include "screens/screens.h"
#include "shell/program_version.h"
#include "shell/run_game.h"

namespace kal {

namespace {

Verdict Refused(std::string reason) {
  Verdict v;
  v.reason = std::move(reason);
  return v;
}

// The program a recording names on its second line, before anything else is believed of it.
std::string_view GameLine(std::string_view text) {
  const std::size_t first = text.find('\n');
  if (first == std::string_view::npos) return {};
  const std::size_t second = text.find('\n', first + 1);
  if (second == std::string_view::npos) return {};
  const std::string_view line = text.substr(first + 1, second - first - 1);
  return line.starts_with("game ") ? line.substr(5) : std::string_view{};
}

// The first line of what the machine said, to pass on as the reason.
std::string FirstLine(const std::string& said) {
  std::string line = said.substr(0, said.find('\n'));
  const std::string prefix = "kaldreon: ";
  if (line.starts_with(prefix)) line.erase(0, prefix.size());
  return line;
}

// Every game of the run, with the name its score was entered under: the table after the game's
// high-score step, against the table before it (the run may stop anywhere in that step, once
// the name is saved: the name then counts).
class Collector : public GameWatcher {
 public:
  explicit Collector(const MachineHost& m) : machine_(m) {}
  void GameStarted(const Game& g) override {
    TakeName(g);
    inGame = true;
  }
  void GameEnded(const Game& g) override {
    inGame = false;
    cheat = cheat || g.cheatMode;
    // A game of cheat mode enters no score at home, and none here.
    if (g.cheatMode) return;
    PlayedGame p;
    p.points = static_cast<uint32_t>(g.state.score) * 100;
    p.level = g.state.level;
    p.won = g.state.level > kLastLevel;
    p.endFrame = machine_.FrameCount();
    games.push_back(p);
    before_ = g.highScores;
    naming_ = true;
  }
  void RunEnded(const Game& g) override { TakeName(g); }

  bool inGame = false;
  bool cheat = false;
  std::vector<PlayedGame> games;

 private:
  void TakeName(const Game& g) {
    if (!naming_) return;
    naming_ = false;
    for (int k = 1; k <= 10; ++k) {
      const std::string_view was = before_[k].name, now = g.highScores[k].name;
      if (before_[k].score == g.highScores[k].score && was == now) continue;
      std::string name(now.substr(0, std::min<std::size_t>(now.size(), 30)));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      games.back().typed = name;
      return;
    }
  }
  const MachineHost& machine_;
  Table1<HighScoreEntry, 10> before_;
  bool naming_ = false;
};

}  // namespace

std::string_view BoardGameVersion() {
  return kProgramVersion;
}

Verdict VerifyRecording(std::string_view recording, const std::vector<HostedContent>& hosted,
                        const VerifyLimits& limits) {
  if (!recording.starts_with(kReplayFormat)) return Refused("not a Kaldreon recording");
  const std::string_view game = GameLine(recording);
  if (game.empty()) return Refused("the recording does not name the program that made it");
  if (game != kProgramVersion)
    return Refused("recorded by " + std::string(game) + ": this board verifies " +
                   std::string(kProgramVersion) + " only");
  Replay replay;
  try {
    replay = ParseReplay(recording, kProgramVersion);
  } catch (const ReplayError& e) {
    return Refused("the recording does not read: " + e.message);
  } catch (const std::bad_alloc&) {
    return Refused("the recording does not fit in the verifier's memory");
  }
  const ReplayRecord end = replay.records.back();
  if (end.timeUs > limits.maxMachineUs)
    return Refused("the recording is longer than the " + std::to_string(limits.maxMachineUs / 3600000000) +
                   " hours of play a board verifies");
  const HostedContent* content = ContentOf(replay, hosted);
  if (!content) return Refused("the recording was played on a content this board does not host");

  std::ostringstream out, err;
  MachineOptions o;
  o.dataDir = content->dir;
  o.userFile = std::string(kScoreFile);
  o.keepNothing = true;  // nothing of a verification reaches the disk
  o.keepSpeakerLog = false;
  o.hercules = replay.hercules;
  o.fps = replay.fps;
  o.out = &out;
  o.err = &err;
  HeadlessMachine machine(o);
  try {
    machine.LoadReplay(std::move(replay));
  } catch (const ReplayError& e) {
    return Refused("the recording does not read: " + e.message);
  }
  Collector games(machine);
  const int code = RunProgram(machine, &games);
  if (machine.ReplayDiverged()) return Refused(FirstLine(err.str()));
  if (static_cast<uint64_t>(code) != end.value || code == kExitReplayUnusable) {
    const std::string said = FirstLine(err.str());
    return Refused(said.empty() ? "the replay does not end as the recording did" : said);
  }
  if (games.inGame) return Refused("the recording ends inside a game");
  if (games.games.empty())
    return Refused(games.cheat ? "only games of cheat mode, which score nothing"
                               : "the recording plays no game");
  Verdict v;
  v.verified = true;
  v.content = content->id;
  v.games = std::move(games.games);
  return v;
}

}  // namespace kal
