// The settings file: any text gives settings within their ranges and at most one warning line
// naming the file; the file the game would write for them reads back as the same settings,
// without a warning.
#include "desktop/settings.h"
#include "fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kal;
  if (size > kSettingsMaxBytes) return 0;  // never read: the reader refuses the file first
  const SettingsRead read = ParseSettings(std::string(fuzz::Bytes(data, size)), "fuzz.conf");
  FUZZ_EXPECT(read.warning.empty() || (read.warning.starts_with("kaldreon: fuzz.conf:") &&
                                       read.warning.find('\n') == std::string::npos));
  const Settings& s = read.settings;
  FUZZ_EXPECT(s.volume >= 0 && s.volume <= 100);
  if (s.window) {
    FUZZ_EXPECT(s.window->w >= 64 && s.window->w <= 16384 && s.window->h >= 48 && s.window->h <= 16384);
    FUZZ_EXPECT(s.window->x.has_value() == s.window->y.has_value());
    if (s.window->x) {
      FUZZ_EXPECT(*s.window->x >= kWindowPlaceMin && *s.window->x <= kWindowPlaceMax);
      FUZZ_EXPECT(*s.window->y >= kWindowPlaceMin && *s.window->y <= kWindowPlaceMax);
    }
  }
  const SettingsRead back = ParseSettings(FormatSettings(s), "fuzz.conf");
  FUZZ_EXPECT(back.warning.empty());
  FUZZ_EXPECT(back.settings == s);
  return 0;
}
