#include "platform/sdl/sdl_machine.h"
// Not built yet: the windowed backend comes with the machine's issue.
