#include "platform/shutdown.h"

#include "platform/keyboard.h"

namespace kal {

// The tick goes first so that nothing sounds once the speaker is off.
void PutSystemBack(Game& g) {
  g.m.SetVector(kTickVector, g.systemTickHandler);
  SetKeyboardHandler(g, g.systemKeyboardHandler);
  g.gfx.CloseGraphics();
  FlushKeyboard(g);  // keys still waiting must not reach the command prompt
  g.m.SpeakerOff();
}

void Quit(Game& g) {
  PutSystemBack(g);
  g.m.ConsoleWriteLine("So long and thanx for fightin' this fish.");
  g.m.ConsoleWriteLine("");
  g.m.ExitProgram(0);
}

}  // namespace kal
