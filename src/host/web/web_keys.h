// The browser's keys as the machine's: KeyboardEvent.code (the key's place on the keyboard, not
// what it types) to HostKey, and which keys the page keeps from the browser. Free of Emscripten,
// so the table is tested with the rest of the machine.
#pragma once

#include <optional>
#include <string_view>

#include "host/machine_keys.h"
#include "machine/host_key.h"

namespace kal {

// "KeyA", "ArrowLeft", "NumpadEnter", ... to the host key; none for keys the PC does not have.
std::optional<HostKey> HostKeyFromCode(std::string_view code);

// Whether the browser's own action for the key is suppressed: every key the game or the machine
// reads, except the function keys a player expects from the browser (F5 reload, F12 tools). With
// Ctrl or Meta held the key still reaches the game but the browser's shortcut stands.
bool KeepFromBrowser(HostKey key, bool ctrlOrMeta);

// A key going down as MachineKeys reads it: KeyboardEvent.key is what the key shows ("-", "+",
// "=", "0", the keypad's alike); a key that shows no single character has no label.
KeyChord KeyChordOfKey(std::string_view key, bool ctrl, bool alt);

}  // namespace kal
