// The player's input as the window and the browser tab both hand it to the machine: which keys the
// game has been told are held, the pointer taken and given back, the mouse's buttons, and the
// letting go of all of it when the host loses the keyboard (or a key released in another window
// would stay down in the game for ever).
//
// Keys: the keyboard's keys are the player's (the machine maps them to the PC's), the pads' are PC
// keys already (the pad map gave them); a PC key is down for the game while any of them holds it.
// The keyboard's own repeat sends the make code again, and a key goes up only if it was told down.
// With an Esc guard (host/esc_guard.h), keys and pads ask it first: what it holds back never
// reaches the machine, its release included.
//
// Held until the game has looked: the game reads which keys and buttons are held once a frame, or
// polls while it waits, so a press and its release that both come before it looks (a tap on a
// touch screen is often 0 ms long) would come and go unseen. The backend says when the game has
// looked (Looked: a frame's end, an idle poll) and lets the kept releases go when it polls (Poll);
// a release waits until two looks have passed since its press (host/held_presses.h). A press again
// while its release still waits is a new keystroke (the second letter of a name tapped twice).
//
// Pointer: the machine has the pointer only while it is captured (the window's relative mode, the
// tab's pointer lock). The click that takes it is the machine's, not a shot in the game; the middle
// button gives it back. Motion comes in the host's pixels over the picture and reaches the game in
// emulated-screen pixels (view::MotionScaler).
#pragma once

#include "host/held_presses.h"
#include "host/view.h"
#include "machine/machine_host.h"

namespace kal {

class EscGuard;

class HeldKeys {
 public:
  explicit HeldKeys(MachineHost& machine) : machine_(machine) {}
  // The player's keys and pads pass the guard on their way to the machine (none: they do not).
  void Guard(EscGuard* guard) { guard_ = guard; }

  // A key of the keyboard (or of the page's own controls) went down or up; repeat: the keyboard's
  // own repeat of a held key.
  void Keyboard(HostKey key, bool down, bool repeat);
  bool Holds(HostKey key) const { return keyboard_[std::size_t(key)]; }
  // The PC keys the pads hold now.
  void Pads(const HostKeys& held);
  bool PadsHoldAny() const { return pads_.any(); }
  // The game has looked at its input (a frame ended, or it polled and found nothing new).
  void Looked() { ++looks_; }
  // The releases kept for the game's look go to the machine now that it has seen their press.
  void Poll();
  // Everything the game believes held goes up; the pads' keys are read again at their next reading.
  void ReleaseAll();

 private:
  MachineHost& machine_;
  EscGuard* guard_ = nullptr;
  HostKeys keyboard_, pads_;  // what each has told the machine is held
  HeldPresses presses_;       // the keyboard's releases kept until the game has looked
  uint64_t looks_ = 0;
};

// The mouse's buttons as HostMouseButton numbers them, from the host's own order of left, middle,
// right (SDL's 1, 2, 3 less one; the DOM's 0, 1, 2); -1 for any other button.
int MachineButton(int leftMiddleRight);

class Pointer {
 public:
  static constexpr int kButtons = 3;  // left, right, middle
  static constexpr int kMiddle = 2;

  explicit Pointer(MachineHost& machine) : machine_(machine) {}

  // What a button asks of the host's pointer.
  enum class Wish { None, Take, GiveBack };
  // A button went down or up (HostMouseButton's number). The backend then takes or gives back the
  // pointer as asked and says so with Captured.
  Wish Button(int button, bool down);
  // The backend took the pointer or gave it back (or the host took it away): motion starts afresh,
  // and the game's buttons go up when it is given back.
  void Captured(bool on);
  bool IsCaptured() const { return captured_; }
  // A button of the host's own controls that is the game's whatever the capture (a finger's tap on
  // the picture is the left button).
  void Press(int button, bool down);
  // Host motion over a picture of this size (host pixels); nothing unless captured.
  void Move(int hostDx, int hostDy);
  // A finger dragged on the picture: the game's motion without the pointer taken.
  void Drag(int hostDx, int hostDy);
  // The picture's size on the host for the emulated screen's size; motion is scaled by it (a size
  // given again changes nothing, the fractions kept).
  void Scale(view::Size picture, view::Size screen);
  // As HeldKeys': the game has looked, and the kept releases go.
  void Looked() { ++looks_; }
  void Poll();
  // The game's buttons go up; a click half made is forgotten.
  void ReleaseButtons();

 private:
  MachineHost& machine_;
  bool captured_ = false;
  view::MotionScaler motion_;
  view::Size picture_{}, screen_{};
  bool down_[kButtons] = {};
  bool swallowUp_[kButtons] = {};
  HeldPresses presses_;
  uint64_t looks_ = 0;
};

}  // namespace kal
