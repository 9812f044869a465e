#include "screens/intro.h"

#include <array>
#include <cstdlib>

#include "gfx/display.h"
#include "gfx/starfield.h"
#include "platform/mouse.h"
#include "platform/sound.h"

namespace kal {

namespace {

// The formation, left to right: member k shows sprite kIntroSprites[k].
constexpr Table1<uint8_t, 7> kIntroSprites = {{7, 4, 3, 1, 7, 3, 4}};

bool IntroSkipped(Game& g) {
  return g.keys.keySpace != 0 || MouseLeftButton(g);
}

}  // namespace

// Every step the player should see ends with EndFrame: the descent is 140 frames, each line pass
// one frame after its click burst (the burst's length is the speaker slots it spends), and every
// step of a disc growing or shrinking is a frame of its own, so the discs are seen to grow and to
// bite pieces out of the name.
void Intro(Game& g) {
  Surface& s = g.gfx;
  s.ClearScreen();

  // Descent: each frame one row lower, drawn over the last without erasing it.
  for (int i = 1; i <= 140; ++i) {
    MoveStars(g);
    g.m.SpeakerTone(1000);
    g.m.SpeakerOff();
    for (int k = 1; k <= 7; ++k) {
      s.DrawImage(30 * k + 65, 10 * std::abs(k - 4) + i, g.sprites.images[kIntroSprites[k]], kCopyMode);
    }
    g.m.EndFrame();
    if (IntroSkipped(g)) return;
  }

  s.SetTextSize(2);
  CentreText(g, 80, "Kaldreon");
  s.SetTextSize(1);

  // Lines flicker above the members in turn; the member count carries on from the descent's
  // last member, so the first pass takes member 1.
  std::array<uint8_t, 8> length{};  // [1..7]
  int k = 7;
  for (int t = 20; t <= 90; ++t) {
    if (IntroSkipped(g)) return;
    ClickBurst(g, static_cast<int16_t>(g.m.RandomBelow(100) + t));
    k = k % 7 + 1;
    const int x = 30 * k + 80;
    const int y = 10 * std::abs(k - 4) + 138;
    s.SetColour(0);
    s.MoveTo(x, y);
    s.LineBy(0, -length[k]);  // a single pixel while the member has no line yet
    length[k] = static_cast<uint8_t>(g.m.RandomBelow(20) + 40);
    s.SetColour(1);
    s.MoveTo(x, y);
    s.LineBy(0, -length[k]);
    g.m.EndFrame();
  }

  // Discs over the name; this phase always plays to its end.
  for (int d = 1; d <= 15; ++d) {
    const int cx = 264 - g.m.RandomBelow(128);
    const int cy = g.m.RandomBelow(16) + 80;
    s.SetFill(1, 1);
    s.SetColour(1);
    for (int r = 1; r <= 10; ++r) {
      s.FillSector(cx, cy, 0, 360, r);
      g.m.EndFrame();
    }
    s.SetFill(0, 0);
    s.SetColour(0);
    for (int r = 10; r >= 1; --r) {
      for (int n = 1; n <= 10; ++n)
        g.m.SpeakerTone(static_cast<uint16_t>(g.m.RandomBelow(2000) + 200 - 5 * r));
      g.m.SpeakerOff();
      s.FillSector(cx, cy, 0, 360, r);  // the first, at full radius, takes the disc and the name under it
      g.m.EndFrame();
    }
  }
}

}  // namespace kal
