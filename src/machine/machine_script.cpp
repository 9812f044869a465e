// Input scripts on the machine clock: loaded (and merged with what is still to come), fired as
// the clock reaches each action, and the end of a headless run 60 s after the last one.
#include <algorithm>

#include "machine/machine.h"
#include "machine/machine_host.h"
#include "machine/machine_impl.h"
#include "machine/record/host_file.h"
#include "machine/record/png_file.h"

namespace kal {

void MachineHost::LoadInputScript(std::string_view text) {
  Impl& s = *impl_;
  std::vector<ScriptAction> actions = ParseInputScript(text);
  const uint64_t now = s.started ? ClockUs() : 0;
  uint64_t last = now;
  for (const ScriptAction& a : actions) last = std::max(last, a.timeUs);
  if (s.scriptLoaded) last = std::max(last, s.scriptEndUs - 60000000);
  last = std::max(last, s.replayEndUs);  // a replay's shots never cut the replay short
  // The actions still to come and the new ones, in time order (a stable merge keeps ties as written).
  s.script.erase(s.script.begin(), s.script.begin() + static_cast<std::ptrdiff_t>(s.scriptNext));
  s.scriptNext = 0;
  const auto middle = static_cast<std::ptrdiff_t>(s.script.size());
  for (ScriptAction& a : actions) s.script.push_back(std::move(a));
  std::inplace_merge(s.script.begin(), s.script.begin() + middle, s.script.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.timeUs < b.timeUs; });
  s.scriptLoaded = true;
  s.scriptEndUs = last + 60000000;
}

void MachineHost::LoadInputScriptFile(const std::filesystem::path& file) {
  std::string text;
  const HostRead read = ReadHostFile(file, kScriptMaxBytes, text);
  if (read != HostRead::Ok) throw ScriptError{0, "the file " + HostReadReason(read, kScriptMaxBytes)};
  LoadInputScript(text);
}

void MachineHost::SetScriptTimeout(bool on) {
  impl_->scriptTimeout = on;
}

void Machine::Impl::FireScript(uint64_t now) {
  while (scriptNext < script.size() && script[scriptNext].timeUs <= now) {
    const ScriptAction& a = script[scriptNext++];
    switch (a.kind) {
      case ScriptAction::Kind::KeyDown:
        KeyDown(a.key, false);
        break;
      case ScriptAction::Kind::KeyUp:
        KeyUp(a.key);
        break;
      case ScriptAction::Kind::MouseMove:
        MouseMotion(a.dx, a.dy);
        break;
      case ScriptAction::Kind::MouseDown:
      case ScriptAction::Kind::MouseUp:
        MouseButton(a.dx, a.kind == ScriptAction::Kind::MouseDown);
        break;
      case ScriptAction::Kind::Shot:
        if (shownWidth == 0) PresentIfChanged();  // the last picture shown, never a half-drawn one
        // A run that was to make a picture and could not is a failed run, not one to go on with.
        // A script may come from anyone: its shot makes a new file, or writes again one this run
        // made, and never touches anything else that is there.
        {
          const bool ours = std::find(shotsMade.begin(), shotsMade.end(), a.file) != shotsMade.end();
          std::error_code ec;
          if (!ours &&
              std::filesystem::symlink_status(a.file, ec).type() != std::filesystem::file_type::not_found) {
            Err() << kProgramName << ": " << a.file
                  << " is there already: a shot makes a new file and never replaces one\n";
            machine.OnStop();
            throw ProgramStop{kExitCaptureFailed};
          }
          if (!WriteScreenshot(a.file, ours ? CaptureMode::Own : CaptureMode::New)) {
            Err() << kProgramName << ": could not write " << a.file << "\n";
            machine.OnStop();
            throw ProgramStop{kExitCaptureFailed};
          }
          if (!ours) shotsMade.push_back(a.file);
        }
        break;
      case ScriptAction::Kind::Close:
        QueueClose();
        break;
      case ScriptAction::Kind::End:
        NoteStop(0, false);
        machine.OnStop();
        throw ProgramStop{0};
    }
  }
  if (scriptLoaded && scriptTimeout && now >= scriptEndUs) {
    Err() << kProgramName << ": stopped 60 s of machine time after the script's last action\n";
    NoteStop(kExitTimedOut, false);
    machine.OnStop();
    throw ProgramStop{kExitTimedOut};
  }
}

}  // namespace kal
