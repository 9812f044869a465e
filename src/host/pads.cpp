/*
 * Turns the pads' raw state into held PC keys, newly pressed buttons and mouse motion. Read merges
 * all slots into one Reading and keeps each slot's buttons and stick directions for the next call,
 * so a pad should stay in its slot between calls. Hush and Restart change how the next Read treats
 * held buttons and elapsed time.
 */
#include "host/pads.h"

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

// The buttons the player's map gives a PC key; the D-pad is the cursor keys always.
struct MappedButton {
  PadKey key;
  PadButton as;
};
constexpr MappedButton kMapped[] = {
    {PadKey::South, PadButton::South},
    {PadKey::East, PadButton::East},
    {PadKey::West, PadButton::West},
    {PadKey::North, PadButton::North},
    {PadKey::Start, PadButton::Start},
    {PadKey::LeftShoulder, PadButton::LeftShoulder},
    {PadKey::RightShoulder, PadButton::RightShoulder},
};
struct DpadKey {
  PadKey key;
  HostKey pc;
};
constexpr DpadKey kDpad[] = {
    {PadKey::Up, HostKey::Up},
    {PadKey::Down, HostKey::Down},
    {PadKey::Left, HostKey::Left},
    {PadKey::Right, HostKey::Right},
};

void Set(HostKeys& keys, HostKey k) {
  keys.set(static_cast<std::size_t>(k));
}

// A motion's whole pixels, the fraction kept for the next.
int Whole(double& rest, double add) {
  // Truncation goes toward zero, so both directions behave alike: 1.92 gives 1 and keeps 0.92,
  // -1.92 gives -1 and keeps -0.92.
  rest += add;
  const double whole = std::trunc(rest);
  rest -= whole;
  return static_cast<int>(whole);
}

}  // namespace

std::optional<MenuInput> MenuInputOfPad(PadKey key) {
  switch (key) {
    case PadKey::Up:
      return MenuInput::Up;
    case PadKey::Down:
      return MenuInput::Down;
    case PadKey::Left:
      return MenuInput::Left;
    case PadKey::Right:
      return MenuInput::Right;
    case PadKey::South:
      return MenuInput::Choose;
    case PadKey::East:
      return MenuInput::Back;
    case PadKey::West:
      return MenuInput::Clear;
    default:
      return std::nullopt;
  }
}

bool PadClosesMenu(PadKey key) {
  return key == PadKey::Back || key == PadKey::Start;
}

PadReader::Reading PadReader::Read(std::span<const PadState> pads, const KeyMap& map, uint64_t nowUs) {
  Reading r;
  double vx = 0, vy = 0;
  bool backBefore = false, back = false;
  // Runs over every slot, not just the pads given, so that a pad that has gone lets go of its
  // buttons and directions.
  for (std::size_t p = 0; p < stickX_.size(); ++p) {
    PadState s = p < pads.size() ? pads[p] : PadState{};
    const uint32_t now = s.present ? s.buttons : 0;
    r.pressed |= now & ~buttons_[p];
    // A hush takes in everything held now; later readings can only drop bits from it, as each
    // button is let go. The pressed bits above and buttons_ below use the unmasked state.
    hushed_[p] = hushNext_ ? now : hushed_[p] & now;
    s.buttons &= ~hushed_[p];
    // Has to be read before buttons_ is overwritten on the next line.
    backBefore = backBefore || ((buttons_[p] >> static_cast<int>(PadKey::Back)) & 1u) != 0;
    buttons_[p] = now;
    if (!s.present) {
      stickX_[p] = stickY_[p] = 0;
      continue;
    }
    back = back || s.Holds(PadKey::Back);
    for (const MappedButton& b : kMapped) {
      const std::optional<HostKey> pc = map.PcKeyOf(b.as);
      if (pc && s.Holds(b.key)) Set(r.held, *pc);
    }
    for (const DpadKey& d : kDpad)
      if (s.Holds(d.key)) Set(r.held, d.pc);
    // The previous direction sets the threshold: a reading of 12000 keeps a direction already held
    // but does not start one.
    stickX_[p] = StickDirection(s.leftX, stickX_[p]);
    stickY_[p] = StickDirection(s.leftY, stickY_[p]);
    if (stickX_[p] < 0) Set(r.held, HostKey::Left);
    if (stickX_[p] > 0) Set(r.held, HostKey::Right);
    if (stickY_[p] < 0) Set(r.held, HostKey::Up);
    if (stickY_[p] > 0) Set(r.held, HostKey::Down);
    vx += StickSpeed(s.rightX);
    vy += StickSpeed(s.rightY);
  }
  hushNext_ = false;
  r.menuWanted = back && !backBefore;
  // A clock that went backwards gives 0 here instead of a huge unsigned difference.
  const uint64_t elapsed = std::min(nowUs - std::min(nowUs, lastUs_), kPadStepMaxUs);
  lastUs_ = nowUs;
  if (vx == 0) restX_ = 0;
  if (vy == 0) restY_ = 0;
  // At full tilt, 2000 microseconds make 0.96 pixel: the first reading moves 0, the second 1.
  r.dx = Whole(restX_, vx * double(elapsed) / 1e6);
  r.dy = Whole(restY_, vy * double(elapsed) / 1e6);
  return r;
}

void PadReader::Restart(uint64_t nowUs) {
  // Without this the next reading would count the standstill as motion, up to kPadStepMaxUs.
  lastUs_ = nowUs;
  restX_ = restY_ = 0;
}

}  // namespace kal
