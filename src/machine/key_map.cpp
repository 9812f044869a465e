/*
 * Reads the player's key and pad settings line by line into a KeyMap, writes them back as text,
 * and checks that the keyboard can still send what the game needs. The two tables in the map are
 * indexed by the number of the HostKey or PadButton, and an empty entry is written "none". The
 * parsers return nothing on success and a message on refusal. They judge one line at a time, so
 * the check for needed keys belongs after the last line.
 */
#include "machine/key_map.h"

#include <iterator>

#include "machine/dos_services.h"

namespace kal {

namespace {

// 'TEXT' and what is wrong with it. Appended piece by piece: GCC 12 at -O3 takes a literal added to
// a temporary string for an overlap.
std::string Quoted(std::string_view text, std::string_view what) {
  return std::string("'").append(text).append("'").append(what);
}

// Indexed by PadButton's number, so the order must follow that enum; the assertion below catches a
// wrong count but not two names swapped.
constexpr std::string_view kPadNames[] = {"south", "east",      "west",     "north",
                                          "start", "lshoulder", "rshoulder"};
static_assert(std::size(kPadNames) == kPadButtons, "a name for every pad button");

// In the order the refusal names them: steering first, then what a game cannot go without.
constexpr HostKey kNeeded[] = {HostKey::Left, HostKey::Right, HostKey::Up, HostKey::Down, HostKey::Space,
                               HostKey::Esc,  HostKey::Enter, HostKey::P,  HostKey::S};

// A PC key as the file names it: a key name, or "none".
std::optional<std::string> ReadPcKey(std::string_view text, std::optional<HostKey>& out) {
  if (SameIgnoringCase(text, "none")) {
    out.reset();
    return std::nullopt;
  }
  HostKey k{};
  if (!HostKeyFromName(text, k)) return Quoted(text, " is no key");
  if (IsMachineKey(k)) return std::string(HostKeyInfoOf(k).name) + " is the machine's own key, not the PC's";
  out = k;
  return std::nullopt;
}

}  // namespace

std::string_view PadButtonName(PadButton b) {
  return kPadNames[static_cast<std::size_t>(b)];
}

bool PadButtonFromName(std::string_view name, PadButton& b) {
  for (std::size_t i = 0; i < kPadButtons; ++i) {
    if (SameIgnoringCase(name, kPadNames[i])) {
      b = static_cast<PadButton>(i);
      return true;
    }
  }
  return false;
}

bool IsMachineKey(HostKey key) {
  return key == HostKey::F1 || key == HostKey::F11 || key == HostKey::F12;
}

// Returns the first key of kNeeded that no player key sends. Pad buttons do not count, and entries
// of the machine's own keys are skipped. With Left set to A and nothing else set to Left, the
// answer is Left.
std::optional<HostKey> MissingNeededKey(const KeyMap& map) {
  for (HostKey needed : kNeeded) {
    bool sent = false;
    for (std::size_t i = 0; i < kHostKeys && !sent; ++i)
      sent = !IsMachineKey(static_cast<HostKey>(i)) && map.keys[i] == needed;
    if (!sent) return needed;
  }
  return std::nullopt;
}

std::string WhyRefused(HostKey missing) {
  return std::string("Nothing would send ").append(HostKeyInfoOf(missing).name);
}

std::optional<std::string> RefuseUnplayableKeys(KeyMap& map) {
  const std::optional<HostKey> missing = MissingNeededKey(map);
  if (!missing) return std::nullopt;
  // The whole keyboard table goes back to identity, not just the missing key; the pad table stays
  // as read.
  map.keys = KeyMap::IdentityKeys();
  return WhyRefused(*missing).append("; the default keys are used");
}

std::optional<std::string> ParseKeyLine(std::string_view player, std::string_view pc, KeyMap& map) {
  HostKey from{};
  if (!HostKeyFromName(player, from)) return Quoted(player, " is no key");
  if (IsMachineKey(from)) return std::string(HostKeyInfoOf(from).name) + " is the machine's own key";
  std::optional<HostKey> to;
  // Parsed into a local first, so a refused line leaves the map's earlier entry untouched.
  if (auto why = ReadPcKey(pc, to)) return why;
  map.keys[static_cast<std::size_t>(from)] = to;
  return std::nullopt;
}

std::optional<std::string> ParsePadLine(std::string_view button, std::string_view pc, KeyMap& map) {
  PadButton b{};
  if (!PadButtonFromName(button, b)) return Quoted(button, " is no pad button");
  std::optional<HostKey> to;
  if (auto why = ReadPcKey(pc, to)) return why;
  map.pad[static_cast<std::size_t>(b)] = to;
  return std::nullopt;
}

std::string_view PcKeyName(std::optional<HostKey> key) {
  return key ? HostKeyInfoOf(*key).name : std::string_view("none");
}

std::string FormatKeyLines(const KeyMap& map) {
  std::string out;
  for (std::size_t i = 0; i < kHostKeys; ++i) {
    const auto player = static_cast<HostKey>(i);
    // Only differences from identity are written, so reading them back must start from an identity
    // table. A key that sends nothing differs too and gives, for example, "A = none".
    if (map.keys[i] == player) continue;
    out.append(HostKeyInfoOf(player).name).append(" = ").append(PcKeyName(map.keys[i])).append("\n");
  }
  return out;
}

std::string FormatPadLines(const KeyMap& map) {
  std::string out;
  for (std::size_t i = 0; i < kPadButtons; ++i)
    out.append(kPadNames[i]).append(" = ").append(PcKeyName(map.pad[i])).append("\n");
  return out;
}

}  // namespace kal
