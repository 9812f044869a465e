// The player's own controls: which of the PC's keys each key of the player's keyboard, and each
// button of a pad, sends. The map is applied where host keys become scan codes, so the window,
// the browser tab and an input script (whose keys are the player's) all go through it, and a
// recording holds what reached the PC, whatever the map. The default map is the plain machine:
// every key is itself, and a pad's south button is Space, east Enter and Start P.
//
// The machine's own keys (F1 the menu, F11 fullscreen, F12 the screenshot) are never mapped,
// neither from nor to; nor is a pad's Back, the pad's way into the menu. The D-pad and the left
// stick are the cursor keys and the right stick the mouse, always.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/host_key.h"

namespace kal {

// The pad buttons the player may give a PC key, by their place on the pad.
enum class PadButton : uint8_t { South, East, West, North, Start, LeftShoulder, RightShoulder, Count };
inline constexpr std::size_t kPadButtons = static_cast<std::size_t>(PadButton::Count);
inline constexpr std::size_t kHostKeys = static_cast<std::size_t>(HostKey::Count);

// Its name in the settings file: "south", "east", "west", "north", "start", "lshoulder", "rshoulder".
std::string_view PadButtonName(PadButton b);
bool PadButtonFromName(std::string_view name, PadButton& b);  // without regard to case

struct KeyMap {
  // The PC key each player key sends; none: the key does nothing.
  std::array<std::optional<HostKey>, kHostKeys> keys = IdentityKeys();
  std::array<std::optional<HostKey>, kPadButtons> pad = DefaultPad();

  std::optional<HostKey> PcKeyOf(HostKey player) const { return keys[static_cast<std::size_t>(player)]; }
  std::optional<HostKey> PcKeyOf(PadButton b) const { return pad[static_cast<std::size_t>(b)]; }
  friend bool operator==(const KeyMap&, const KeyMap&) = default;

  static constexpr std::array<std::optional<HostKey>, kHostKeys> IdentityKeys() {
    std::array<std::optional<HostKey>, kHostKeys> k{};
    for (std::size_t i = 0; i < kHostKeys; ++i) k[i] = static_cast<HostKey>(i);
    return k;
  }
  static constexpr std::array<std::optional<HostKey>, kPadButtons> DefaultPad() {
    std::array<std::optional<HostKey>, kPadButtons> p{};
    p[static_cast<std::size_t>(PadButton::South)] = HostKey::Space;
    p[static_cast<std::size_t>(PadButton::East)] = HostKey::Enter;
    p[static_cast<std::size_t>(PadButton::Start)] = HostKey::P;
    return p;
  }
};

// F1, F11 and F12: the machine's, never the PC's.
bool IsMachineKey(HostKey key);

// The PC keys the game cannot be played without: the cursor keys, Space, Esc, Enter, P and S.
// The first of them no key of the player's keyboard sends, if any.
std::optional<HostKey> MissingNeededKey(const KeyMap& map);
// The line that says why such a map is refused: "Nothing would send Space".
std::string WhyRefused(HostKey missing);
// The one refusal of such a map, wherever it came from (the settings file, the tab's options):
// the keyboard's part of the map goes back to the plain machine's, and the line says why ("Nothing
// would send Space; the default keys are used") for the caller to put after where the map came
// from. None, and the map untouched, when the game can be played with it.
std::optional<std::string> RefuseUnplayableKeys(KeyMap& map);

// One line of the settings file's [keys] section, PLAYERKEY = PCKEY (the input script's key names,
// or "none"), or of its [pad] section, BUTTON = PCKEY. Changes map and gives nothing, or leaves it
// and says what is wrong with the line.
std::optional<std::string> ParseKeyLine(std::string_view player, std::string_view pc, KeyMap& map);
std::optional<std::string> ParsePadLine(std::string_view button, std::string_view pc, KeyMap& map);
// The sections' lines: [keys] the keys that are not themselves, [pad] every button; each line ends
// in a newline, the section headers not included.
std::string FormatKeyLines(const KeyMap& map);
std::string FormatPadLines(const KeyMap& map);
// A PC key's name as the settings file and the menu write it ("none" for none).
std::string_view PcKeyName(std::optional<HostKey> key);

}  // namespace kal
