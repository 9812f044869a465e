// The window's event pump: the host's events to the machine's input or the window's state, at
// most once a millisecond; and the pause while the window is unfocused or minimised.
#include <string>
#include <string_view>

#include "host/sdl/sdl_machine.h"
#include "host/sdl/sdl_window.h"
#include "machine/exit_status.h"

namespace kal {

namespace {
constexpr uint64_t kPumpEveryUs = 1000;
constexpr uint64_t kMenuHoldUs = 1000000;  // the right button held this long opens the menu
// The title while the window's pause stands the PC still says why and how it goes on (the
// program's title first, so the taskbar still names the game).
constexpr std::string_view kUnfocusedPause = " - Paused while the window is not in front: click it to go on";
constexpr std::string_view kMinimisedPause = " - Paused while minimised: bring the window back to go on";
}  // namespace

void SdlMachine::PollHost() {
  Host& h = *host_;
  if (h.window == nullptr) return;
  if (!h.machineClock.LookDue()) return;
  // The game may make many machine calls in a frame; asking the display server once a
  // millisecond is plenty and spares the system calls.
  const uint64_t now = h.clock.Us();
  if (now - h.lastPumpUs >= kPumpEveryUs || now < h.lastPumpUs) {
    PumpDisplay(h.display);
    h.lastPumpUs = now;
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT:  // the window's close button
        HostClose();
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        h.pads.Handle(e);
        break;
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        OnKey(e.key);
        break;
      case SDL_MOUSEMOTION:
        OnMouseMotion(e.motion);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        OnMouseButton(e.button);
        break;
      default:
        break;
    }
  }
  h.keys.Poll();
  h.pointer.Poll();
  ReadPads();
  if (h.settings.Now().pauseOnFocusLoss && (h.focusLost || h.minimised) && !Leaving()) StandStill();
  if (h.rightSinceUs && now >= *h.rightSinceUs + kMenuHoldUs) h.menuWanted = true;
  h.menuActions.Poll(*this, now);
  if (h.menuWanted && !Leaving()) RunMenu();
  // The guard's note comes and goes whether or not the game draws meanwhile.
  if (h.escGuard.Note().empty() == h.escNoteShown) h.repaint = true;
  if (h.repaint) Repaint();
  h.machineKeys.Tick(now);
}

void SdlMachine::OnWindowEvent(const SDL_WindowEvent& e) {
  Host& h = *host_;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      h.framebufferStale = true;
      h.repaint = true;
      KeepWindowPlace();
      break;
    case SDL_WINDOWEVENT_MOVED:
      KeepWindowPlace();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      h.repaint = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      h.focusLost = false;
      Capture(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      h.focusLost = true;
      Capture(false);
      ReleaseAll();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      h.minimised = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      h.minimised = false;
      break;
    default:
      break;
  }
}

// The window unfocused or minimised: the PC stands still where it is, no frames, no ticks, the
// speaker silent, the process asleep on the display connection. The clock is held back by the
// time it stood, so the machine goes on from the very microsecond it stopped at.
void SdlMachine::StandStill() {
  Host& h = *host_;
  const uint64_t from = h.clock.Us();
  h.audio.Hold(true);
  const auto say = [&] {
    ShowNote(std::string(kProgramTitle).append(h.minimised ? kMinimisedPause : kUnfocusedPause));
  };
  say();
  // A close or a signal is taken at once (within a tenth of a second for a signal, which wakes
  // no display connection); the way out then never stands still again (Leaving).
  bool closed = false;
  while (h.window != nullptr && (h.focusLost || h.minimised) && !Leaving()) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
    if (e.type == SDL_QUIT) {
      closed = true;
      break;
    }
    if (e.type == SDL_WINDOWEVENT) {
      OnWindowEvent(e.window);
      say();  // minimised or only behind another window now
    }
    if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) h.pads.Handle(e);
    if (h.repaint) Repaint();
    // Keys, the mouse and the pads' buttons meanwhile are not the game's.
  }
  h.clock.Hold(h.clock.Us() - from);
  // Stamped once the clock is back where the PC stood: at the time it came, the close would
  // wait for as long as the window stood still.
  if (closed) HostClose();
  h.lastPumpUs = h.clock.Us();
  h.audio.Hold(false);
  h.machineKeys.ForgetNote();
  ShowNote({});
}

}  // namespace kal
