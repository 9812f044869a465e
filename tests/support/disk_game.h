// A game on a fresh headless machine whose game directory is a temp dir, with the display set up
// as at start-up; the console goes to strings. Stop(...) runs a call that must end in the
// run-time error stop and gives its exit code.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "gfx/display.h"
#include "machine/headless/headless_machine.h"
#include "state/game.h"
#include "support/temp_dir.h"

namespace kal::test {

struct DiskGame {
  explicit DiskGame(bool hercules = false) : m(Options(hercules)) { InitDisplay(g); }

  // The same seed for every test game: a test may replay the draws on a twin machine.
  static constexpr uint32_t kSeed = 1234;
  static MachineOptions Seeded() {
    MachineOptions o;
    o.seed = kSeed;
    return o;
  }

  // Exit code of the stop the call ends in; -1 when it returns normally.
  int Stop(const std::function<void()>& call) {
    try {
      call();
    } catch (const ProgramStop& stop) {
      return stop.code;
    }
    return -1;
  }

  // A pixel of the drawing page in play-field coordinates.
  int FieldPixel(int x, int y) const {
    return g.gfx.PagePixel(g.gfx.DrawPage(), g.gfx.ViewportX() + x, g.gfx.ViewportY() + y);
  }

  MachineOptions Options(bool hercules) {
    MachineOptions o = Seeded();
    o.dataDir = dir.path();
    o.hercules = hercules;
    o.out = &out;
    o.err = &err;
    return o;
  }

  TempDir dir;
  std::ostringstream out, err;
  HeadlessMachine m;
  Game g{m};
};

}  // namespace kal::test
