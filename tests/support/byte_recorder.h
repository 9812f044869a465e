// A stand-in keyboard handler of a program: records each byte the PC's keyboard interrupt hears
// and acknowledges it, as the game's own handler does.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/machine.h"

namespace kal::test {

struct ByteRecorder {
  Machine* m;
  std::vector<uint8_t> bytes;
  static void Handle(void* ctx) {
    auto& r = *static_cast<ByteRecorder*>(ctx);
    r.bytes.push_back(r.m->PortIn(0x60));
    r.m->PortOut(0x20, 0x20);
  }
  // What came since the last look, after a machine call that lets the waiting bytes in.
  std::vector<uint8_t> Take() {
    m->KeyWaiting();
    return std::exchange(bytes, {});
  }
};

}  // namespace kal::test
