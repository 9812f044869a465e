// kaldreon-fair-hits: how many of the lives the graded playthrough pilots lose are false kills
// (rammed while no lit pixels of the ship and the enemy lie within two pixels of each other).
// It flies the very pilots and grades of the playthrough test, which it takes in whole, and
// watches each game from the machine's side with the checker's RamsOfFrame.
// A measuring program, not a test: build/kaldreon-fair-hits prints the counts and runs nothing
// else of that file; with --each it names every false kill (level, type, sprite, offset), and
// with a family's name (weighs, blind, straight) it flies only that family.
#include <cstdio>
#include <string>
#include <vector>

#include "fairness.h"
#include "tools/playthrough_test.cpp"  // NOLINT: the pilots, the grades and their runs

namespace kal {
namespace {

struct RamCount {
  int rams = 0, falseKills = 0;
};

class WatchingMachine : public PilotedMachine {
 public:
  using PilotedMachine::PilotedMachine;
  Game* game = nullptr;
  check::Pictures pictures{};
  RamCount count;
  bool each = false;  // print every false kill

 protected:
  void PollHost() override {
    // The first look in a frame sees the one before it whole: rams are settled, nothing moved yet.
    if (game != nullptr && FrameCount() != lastFrame_) {
      lastFrame_ = FrameCount();
      Look(*game);
    }
    PilotedMachine::PollHost();
  }

 private:
  void Look(Game& g) {
    const int lost = lastLives_ - g.state.lives;
    if (lost > 0) {
      const check::Rams r = check::RamsOfFrame(g, pictures, last_, lost);
      count.rams += r.rams;
      count.falseKills += r.falseKills;
      if (each && r.falseKills > 0) Name(g);
    }
    for (std::size_t i = 1; i <= 10; ++i) last_[i - 1] = g.slots[i];
    lastLives_ = g.state.lives;
  }

  // The false kills of this frame, one by one: each slot asked alone, by the count's own rule (a
  // shot's explosion out of the ship's reach is no ram).
  void Name(const Game& g) const {
    for (std::size_t i = 1; i <= 10; ++i) {
      const EnemySlot& was = last_[i - 1];
      std::array<EnemySlot, 10> alone{};  // type 0: not in play
      alone[i - 1] = was;
      if (check::RamsOfFrame(g, pictures, alone, 1).falseKills == 0) continue;
      const EnemySlot at = check::NextFrame(g, was);
      std::printf("  false kill: level %d type %d sprite %d at (%+d, %+d) from the ship\n", g.state.level,
                  was.type, check::ShownSprite(g, at),
                  static_cast<int16_t>(static_cast<uint16_t>(at.x - g.shipX)),
                  static_cast<int16_t>(static_cast<uint16_t>(at.y - g.shipY)));
    }
  }

  uint64_t lastFrame_ = ~0ull;
  std::array<EnemySlot, 10> last_{};
  int lastLives_ = 0;
};

RamCount FlyWatched(Skill skill, bool each) {
  MachineOptions options;
  options.dataDir = KALDREON_SOURCE_DIR "/data";
  options.seed = 7;
  WatchingMachine m(options);
  auto game = std::make_unique<Game>(m);
  Game& g = *game;
  StartUp(g);
  m.pictures = check::TakePictures(g);
  m.each = each;
  Pilot pilot(g, skill);
  m.pilot = &pilot;
  m.game = &g;
  PlayGame(g);
  m.pilot = nullptr;
  m.game = nullptr;
  return m.count;
}

}  // namespace
}  // namespace kal

int main(int argc, char** argv) {
  using namespace kal;
  bool each = false;
  std::string only;  // a family's name, or every family
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--each")
      each = true;
    else if (arg == "weighs" || arg == "blind" || arg == "straight")
      only = arg;
    else {
      std::fprintf(stderr, "usage: kaldreon-fair-hits [--each] [weighs|blind|straight]\n");
      return 2;
    }
  }
  // The pilots who weigh the paths, then the two path-blind families, ten games a grade.
  std::vector<const Grade*> grades = {&kNovice, &kMiddling, &kCareful, &kExpert};
  for (const Grade& g : kPathBlind) grades.push_back(&g);
  for (const Grade& g : kStraight) grades.push_back(&g);
  RamCount all;
  std::printf("%-9s %5s %6s %12s\n", "grade", "runs", "rammed", "false kills");
  for (std::size_t i = 0; i < grades.size(); ++i) {
    const Grade* gr = grades[i];
    const char* family = i < 4 ? "" : i < 4 + std::size(kPathBlind) ? "blind " : "straight ";
    const std::string familyName = i < 4 ? "weighs" : i < 4 + std::size(kPathBlind) ? "blind" : "straight";
    if (!only.empty() && only != familyName) continue;
    RamCount grade;
    int runs = 0;
    for (int run = 0; run < (2 * gr->band + 1) * gr->phases; ++run) {
      Skill s = gr->skill;
      s.reactionFrames += run / gr->phases - gr->band;
      s.phase = run % gr->phases;
      const RamCount c = FlyWatched(s, each);
      grade.rams += c.rams;
      grade.falseKills += c.falseKills;
      ++runs;
    }
    std::printf("%s%-9s %5d %6d %12d\n", family, gr->name, runs, grade.rams, grade.falseKills);
    all.rams += grade.rams;
    all.falseKills += grade.falseKills;
  }
  std::printf("%-9s %5s %6d %12d\n", "all", "", all.rams, all.falseKills);
  return 0;
}
