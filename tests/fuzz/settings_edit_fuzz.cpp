// The settings file's writer against its reader: for any file and any change the window could
// make to what was read from it, the edited file reads back without a warning as the changed
// settings (or is too large to write, which the writer then refuses).
//
// The input: a first byte that says how many changes follow, four bytes a change, then the file.
#include <algorithm>
#include <array>

#include "desktop/settings.h"
#include "fuzz_rig.h"
#include "host/settings/settings_table.h"

namespace {

using namespace kal;

// A value for every field the player can change, from four bytes.
Settings Donor(const uint8_t* b) {
  Settings d;
  d.volume = b[0] % 101;
  d.fullscreen = (b[1] & 1) != 0;
  if ((b[1] & 2) != 0) d.window = WindowPlace{64 + b[2] * 8, 48 + b[3] * 4, {}, {}};
  if ((b[1] & 4) != 0) d.window = WindowPlace{640, 480, b[2] - 128, b[3] - 128};
  d.scale = (b[1] & 8) != 0 ? ScaleMode::Integer : ScaleMode::Sharp;
  if ((b[1] & 16) != 0) d.colour = static_cast<Phosphor>(b[2] % 3);
  d.pauseOnFocusLoss = (b[1] & 32) != 0;
  d.hercules = (b[1] & 64) != 0;
  d.autoFire = (b[1] & 128) != 0;
  d.speed = static_cast<GameSpeed>(b[0] % kGameSpeedPercents.size());
  d.escGuard = (b[3] & 1) != 0;
  d.earlyFrames = (b[3] & 2) != 0;
  const auto key = [](uint8_t v) { return static_cast<HostKey>(v % kHostKeys); };
  d.keys.keys[static_cast<std::size_t>(key(b[2]))] = key(b[3]);
  d.keys.pad[b[0] % kPadButtons] = key(b[3]);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t changes = std::min<std::size_t>(data[0] % 5, (size - 1) / 4);
  const std::size_t textAt = 1 + changes * 4;
  if (size - textAt > kSettingsMaxBytes) return 0;  // never read: the reader refuses the file first
  const std::string text(fuzz::Bytes(data + textAt, size - textAt));
  const SettingsRead before = ParseSettings(text, "fuzz.conf");
  Settings s = before.settings;
  SettingRowSet named;
  const auto rows = SettingRows();
  for (std::size_t i = 0; i < changes; ++i) {
    const uint8_t* b = data + 1 + i * 4;
    const SettingRow& row = rows[b[0] % rows.size()];
    const Settings donor = Donor(b);
    Settings changed = s;
    row.take(donor, changed);
    // Only what the window can make: a map with every key the game needs and none of the
    // machine's own keys, which is exactly what a new file of those settings holds.
    if (MissingNeededKey(changed.keys) || !ParseSettings(FormatSettings(changed), "new.conf").warning.empty())
      continue;
    s = changed;
    // The keeper may name a row whose value went back to what the file has.
    named.set(static_cast<std::size_t>(&row - rows.data()));
  }
  const std::string out = EditSettings(text, s, named | DifferingRows(before.settings, s));
  if (out.size() > kSettingsMaxBytes) return 0;  // WriteSettings refuses to write it
  const SettingsRead back = ParseSettings(out, "fuzz.conf");
  if (!back.warning.empty() || !(back.settings == s)) {
    std::fprintf(stderr, "edited file:\n%s\nwarning: %s\n", out.c_str(), back.warning.c_str());
  }
  FUZZ_EXPECT(back.warning.empty());
  FUZZ_EXPECT(back.settings == s);
  return 0;
}
