// The Esc guard: Esc gives up a game and, where the program reads characters (the title, the
// name entry), quits it; one stray press, or the Esc still held after a page it dismissed, costs a
// whole game. With the guard on, the first Esc the player presses is held back (its repeats and
// its release with it) and the picture says what a second does; a second press within two seconds
// reaches the PC as any Esc does.
//
// Only the player's own keys and pads pass through here: each backend hands the guard its player's
// key events before they reach the machine. A script, a recording and the menu's Send Esc go to
// the machine as they are, and a recording keeps what reached the PC, so a replay is exact.
//
// Which words the note says comes from the PC, not the game: while the power-on keyboard handler
// holds vector 0x09, the program is reading characters (the title, the name entry), where Esc
// quits; anywhere else Esc gives up.
//
// The two seconds are the machine's: a pause in the menu or away from the window spends none.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "machine/machine_host.h"

namespace kal {

class EscGuard {
 public:
  static constexpr uint64_t kConfirmUs = 2000000;
  static constexpr std::string_view kGivesUp = "Esc again gives up";
  static constexpr std::string_view kQuits = "Esc again quits";

  EscGuard(MachineHost& machine, bool on) : machine_(machine), on_(on) {}

  void SetOn(bool on);
  bool On() const { return on_; }

  // A key of the player's keyboard went down (repeat: its own repeat) or up: true when the guard
  // keeps it from the machine. Only a key that sends the PC's Esc is ever kept.
  bool TakesKey(HostKey player, bool down, bool repeat);
  // The pads' hold on a PC key changed: true when the guard keeps it from the machine.
  bool TakesPad(HostKey pc, bool down);
  // The host let go of all input: what was held back is forgotten, its release with it.
  void Forget();

  // What the picture says now (empty: nothing), on the machine's clock.
  std::string_view Note() const;

 private:
  // A new press of Esc: true when it is held back.
  bool HoldsBack();

  MachineHost& machine_;
  bool on_;
  std::bitset<kHostKeys> keysDown_, keysHeld_;  // player keys down that send Esc; of them, held back
  bool padDown_ = false, padHeld_ = false;
  uint64_t untilUs_ = 0;  // a second Esc before this reaches the PC; 0: none held back
  bool quits_ = false;    // the note's words: the program was reading characters
};

}  // namespace kal
