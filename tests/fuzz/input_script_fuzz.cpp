// Input scripts: any text is either refused with its line or, once loaded, drives the whole game
// on the shipped content (intro, title, play, the table) until its end or the budget.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "fuzz_rig.h"
#include "machine/record/input_script.h"
#include "shell/run_game.h"

namespace {

// No action of a script that loads may lie past 24 hours of machine time.
constexpr uint64_t kScriptTimeLimitUs = 24ull * 3600 * 1000 * 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  // Screenshots a script asks for land in the scratch directory, never beside the fuzzer.
  static const bool inScratch = chdir(fuzz::Scratch().path().c_str()) == 0;
  FUZZ_EXPECT(inScratch);
  const std::string_view text = fuzz::Bytes(data, size);
  fuzz::LayGameDir({{"play.txt", text}});

  std::vector<ScriptAction> actions;
  try {
    actions = ParseInputScript(text);
  } catch (const ScriptError& e) {
    FUZZ_EXPECT(e.line >= 1);
    return 0;
  }
  for (std::size_t i = 1; i < actions.size(); ++i) FUZZ_EXPECT(actions[i - 1].timeUs <= actions[i].timeUs);
  for (const ScriptAction& a : actions) FUZZ_EXPECT(a.timeUs <= kScriptTimeLimitUs);
  // A shot names a file anywhere on the host; only plain names are taken here.
  if (std::any_of(actions.begin(), actions.end(), [](const ScriptAction& a) {
        return a.kind == ScriptAction::Kind::Shot && a.file.find('/') != std::string::npos;
      }))
    return 0;

  std::ostringstream out, err;
  fuzz::BoundedMachine m(fuzz::GameOptions(out, err), 15'000'000);
  bool loaded = true;  // a script that parsed loads from its file as well
  try {
    m.LoadInputScriptFile((fuzz::Scratch().path() / "play.txt").string());
  } catch (const ScriptError&) {
    loaded = false;
  }
  FUZZ_EXPECT(loaded);
  const int code = fuzz::Stop([&] { RunProgram(m); });
  FUZZ_EXPECT(code == -1);  // RunProgram gives the stop as its result
  return 0;
}
