// Recorded games for the board's tests, made as a player makes them: the real game on the headless
// machine, driven by an input script, recording as it plays. The game's own score table (written
// by the game at its name entry) is what a verification must agree with.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "content/high_scores.h"
#include "machine/headless/headless_machine.h"
#include "shell/run_game.h"
#include "support/temp_dir.h"

namespace kal::test {

inline const std::filesystem::path kShippedContent = std::filesystem::path(KALDREON_SOURCE_DIR) / "data";
inline const std::string kBoardGame = "kaldreon " KALDREON_VERSION;

// A table every score beats.
inline std::string LowTable() {
  std::string t;
  for (int i = 0; i < 10; ++i) t += "Nobody\r\n1\r\n";
  return t;
}

// A game played blind (firing, the mouse sweeping) for `playMs`, given up with Esc, and `name`
// typed at the prompt; the script ends `tailMs` after the name's Enter. With `idleMs` the run
// first waits that long on the title screen. `giveUp` false: the script ends during play.
inline std::string PlayScript(int playMs, const std::string& name, int idleMs = 0, bool giveUp = true,
                              int tailMs = 1100) {
  std::string s = "at 300 key Space tap\n";
  const int start = 1000 + idleMs;
  s += "at " + std::to_string(start) + " key Enter tap\n";
  int step = 8, x = 0;
  for (int t = start + 1100; t < start + playMs; t += 100) {
    x += step;
    if (x >= 150 || x <= -150) step = -step;
    s += "at " + std::to_string(t) + " mouse move " + std::to_string(step) + " 0\n";
    if ((t / 100) % 3 == 0)
      s += "at " + std::to_string(t) + " mouse left down\nat " + std::to_string(t + 40) + " mouse left up\n";
  }
  const int end = start + playMs;
  if (!giveUp) return s + "at " + std::to_string(end) + " end\n";
  s += "at " + std::to_string(end + 100) + " key Esc tap\n";
  s += "at " + std::to_string(end + 3500) + " key Space tap\n";
  if (!name.empty()) {
    s += "at " + std::to_string(end + 5500) + " type " + name + "\n";
    s += "at " + std::to_string(end + 6000) + " key Enter tap\n";
  }
  return s + "at " + std::to_string(end + 6000 + tailMs) + " end\n";
}

struct RecordedGame {
  std::string recording;
  std::string table;  // the score table as the game left it
};

// Plays `script` on a copy of the shipped content with `table`, recording it; with `early`, the
// frames start early when the player's input comes in the middle of their waits.
inline RecordedGame Record(const std::string& script, uint32_t seed, const std::string& table = LowTable(),
                           bool early = false) {
  TempDir dir;
  const std::filesystem::path content = dir.path() / "content";
  std::filesystem::create_directories(content);
  for (const auto& e : std::filesystem::directory_iterator(kShippedContent))
    std::filesystem::copy_file(e.path(), content / e.path().filename());
  dir.Write("content/KALDREON.SCO", table);
  std::ostringstream out, err;
  MachineOptions o;
  o.dataDir = content;
  o.userFile = std::string(kScoreFile);
  o.seed = seed;
  o.keepSpeakerLog = false;
  o.out = &out;
  o.err = &err;
  {
    HeadlessMachine m(o);
    m.SetEarlyFrames(early);
    m.LoadInputScript(script);
    if (!m.StartRecording(dir.path() / "game.rec", kBoardGame)) return {};
    RunProgram(m);
    m.SaveRecording();
  }
  return {dir.Read("game.rec"), dir.Read("content/KALDREON.SCO")};
}

// The score the game's table holds for `name` (hundreds of points, as the file keeps it), -1 if
// none.
inline long TableScore(const std::string& table, const std::string& name) {
  std::size_t at = 0;
  while (at < table.size()) {
    const std::size_t eol = table.find("\r\n", at);
    const std::string line = table.substr(at, eol - at);
    at = eol == std::string::npos ? table.size() : eol + 2;
    if (line.rfind(name, 0) == 0 && line.size() > name.size() && line[name.size()] == ' ') {
      const std::size_t next = table.find("\r\n", at);
      return std::stol(table.substr(at, next - at));
    }
  }
  return -1;
}

// What Debian's tidy says of a page with -errors: empty when it finds none (its status 0).
inline std::string TidyErrors(const std::string& html) {
  TempDir dir;
  dir.Write("page.html", html);
  const std::string command = "tidy -errors -quiet '" + (dir.path() / "page.html").string() + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "tidy did not start";
  std::string said;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) said += buf;
  const int status = pclose(p);
  return status == 0 ? std::string() : said.empty() ? "tidy failed" : said;
}

// The check line made good again after an edit: what a cheat who knows the format would do.
inline std::string Recheck(std::string rec) {
  rec.erase(rec.rfind("check "));
  char line[32];
  std::snprintf(line, sizeof line, "check %08x\n", Crc32(0, rec));
  return rec + line;
}

}  // namespace kal::test
