// The windowed machine driven through its host, with SDL's own synthetic events on its dummy video
// driver: the window losing focus stops the PC where it stands; a game controller (a virtual one,
// plugged in and out) is another keyboard and mouse; the phosphor tints the window only.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "desktop/settings_keeper.h"
#include "host/esc_guard.h"
#include "host/menu_overlay.h"
#include "host/sdl/sdl_gamepad.h"
#include "host/sdl/sdl_machine.h"
#include "machine/headless/headless_machine.h"
#include "machine/record/replay.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

// Fixture for the tests that open a window. SDL reads these variables when its video, audio and
// joystick subsystems start, so they have to be set before the first SdlMachine is built. Once for
// the whole suite is enough, because the environment stays as set between tests.
class SdlHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The dummy window never has the keyboard's focus; a pad's presses count all the same.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  }
};

// SDL copies the event into its queue, so the local may go out of scope at once, and the push is
// allowed from a second thread. The window id stays 0: the tests rely on the host acting on the
// event without it.
void PushWindowEvent(uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}

// CPU time of the calling thread alone. Sleeping adds nothing to it and neither does the work of
// other threads, so it tells a sleeping wait from a busy one.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void CountTick(void* n) {
  ++*static_cast<int*>(n);
}

TEST_F(SdlHost, LosingFocusStopsThePcWhereItStandsUntilItComesBack) {
  // The title meanwhile says why the PC stands and how it goes on.
  const std::string unfocused = "Kaldreon - Paused while the window is not in front: click it to go on";
  const std::string minimised = "Kaldreon - Paused while minimised: bring the window back to go on";
  for (const auto& [pause, goesOff, comesBack, title] :
       {std::tuple{true, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, unfocused},
        std::tuple{true, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, minimised},
        std::tuple{false, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
                   std::string("Kaldreon")}}) {
    SCOPED_TRACE(std::to_string(pause) + " " + std::to_string(goesOff));
    SdlMachine m(MachineOptions{}, WindowOptions{.pauseOnFocusLoss = pause});
    int ticks = 0;
    m.SetVector(kTickVector, Handler{CountTick, &ticks});
    m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
    m.EndFrame();
    const uint64_t frames = m.FrameCount();
    PushWindowEvent(static_cast<uint8_t>(goesOff));
    std::string titleInside;
    std::thread back([&m, &titleInside, comesBack = comesBack] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      titleInside = m.WindowTitle();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      PushWindowEvent(static_cast<uint8_t>(comesBack));
    });
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuSeconds();
    const uint64_t machine0 = m.NowUs();
    const int ticks0 = ticks;
    m.DelayMs(5);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    const double cpuMs = (ThreadCpuSeconds() - cpu0) * 1000;
    const uint64_t machineMs = (m.NowUs() - machine0) / 1000;
    back.join();
    EXPECT_EQ(titleInside, title);
    EXPECT_STREQ(m.WindowTitle(), "Kaldreon");
    if (pause) {
      EXPECT_GE(wallMs, 350) << "the PC stood still until the window came back";
      EXPECT_LT(machineMs, 30u) << "and its clock went on from where it stopped";
      EXPECT_LE(ticks - ticks0, 1) << "no ticks while it stood";
      EXPECT_EQ(m.FrameCount(), frames);
      EXPECT_LT(cpuMs, 40) << "asleep meanwhile";
    } else {
      EXPECT_LT(wallMs, 200) << "--no-pause-on-focus-loss: it runs on";
    }
  }
}

// A virtual controller plugged in for the object's lifetime. Declare it after the machine, so that
// it is detached before the machine is destroyed. A null joystick_ means it is not plugged in,
// either because attaching or opening failed or because Unplug has run.
class Pad {
 public:
  Pad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "test pad";
    index_ = SDL_JoystickAttachVirtualEx(&d);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  }
  ~Pad() { Unplug(); }
  bool Ok() const { return joystick_ != nullptr; }
  // Sets the state that SDL reads at its next joystick update and sends no event by itself. The
  // machine must run between a press and its release, or the press is never seen.
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
  // The destructor calls this again after an explicit Unplug, so the null check makes the second
  // call do nothing.
  void Unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
    joystick_ = nullptr;
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// The game's side: every byte its keyboard interrupt hears.
struct Heard {
  SdlMachine* m = nullptr;
  std::vector<uint8_t> bytes;
  static void Key(void* ctx) {
    auto& h = *static_cast<Heard*>(ctx);
    h.bytes.push_back(h.m->PortIn(0x60));
  }
  // Hands over the bytes and leaves the list empty, so each check sees just what arrived since the
  // one before.
  std::vector<uint8_t> Take() { return std::exchange(bytes, {}); }
};

// Lets the machine poll for a while, as a running game does.
void Play(SdlMachine& m, int ms) {
  // Short steps give the machine many chances to poll: 30 ms is six calls of 5 ms. A remainder
  // below 5 ms is dropped.
  for (int i = 0; i < ms / 5; ++i) m.DelayMs(5);
}

// Frames of the game, which looks at its input at each frame's end: a key tapped in no time at
// all is held until it has looked twice.
void Frames(SdlMachine& m, int n) {
  for (int i = 0; i < n; ++i) m.EndFrame();
}

using Bytes = std::vector<uint8_t>;

TEST_F(SdlHost, AGamePadIsAnotherKeyboardAndMouse) {
  SdlMachine m(MachineOptions{});
  Heard heard{&m, {}};
  m.SetVector(kKeyboardVector, Handler{Heard::Key, &heard});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();  // the pads open after the first picture
  Pad pad;
  ASSERT_TRUE(pad.Ok()) << SDL_GetError();
  for (int i = 0; i < 100 && m.PadCount() == 0; ++i) Play(m, 10);
  ASSERT_EQ(m.PadCount(), 1) << "plugged in while the game runs";

  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  Play(m, 30);
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  Play(m, 30);
  EXPECT_EQ(heard.Take(), (Bytes{0x39, 0xB9})) << "the south button is Space";

  const struct {
    SDL_GameControllerButton button;
    Bytes bytes;
  } buttons[] = {{SDL_CONTROLLER_BUTTON_START, {0x19, 0x99}},
                 {SDL_CONTROLLER_BUTTON_Y, {}},  // north: nothing unless the player gives it a key
                 {SDL_CONTROLLER_BUTTON_B, {0x1C, 0x9C}},
                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {0xE0, 0x50, 0xE0, 0xD0}}};
  for (const auto& b : buttons) {
    pad.Button(b.button, true);
    Play(m, 20);
    pad.Button(b.button, false);
    Play(m, 20);
    EXPECT_EQ(heard.Take(), b.bytes) << b.button;
  }

  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -6000);  // inside the dead zone
  Play(m, 30);
  EXPECT_EQ(heard.Take(), Bytes{});
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);  // up and to the left: two keys
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
  Play(m, 30);
  const Bytes diagonal = heard.Take();
  EXPECT_EQ(diagonal.size(), 4u);
  for (const Bytes& key : {Bytes{0xE0, 0x4B}, Bytes{0xE0, 0x48}})
    EXPECT_NE(std::search(diagonal.begin(), diagonal.end(), key.begin(), key.end()), diagonal.end());
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -12000);  // eased back, past the dead zone's edge: still held
  Play(m, 30);
  EXPECT_EQ(heard.Take(), Bytes{});

  RegisterBlock r;
  r.ax = 0;
  m.SoftwareInterrupt(kMouseVector, r);
  r.ax = 3;
  m.SoftwareInterrupt(kMouseVector, r);
  const int x0 = r.cx;
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  Play(m, 200);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
  r.ax = 3;
  m.SoftwareInterrupt(kMouseVector, r);
  EXPECT_GT(r.cx, x0 + 40) << "the right stick moves the mouse";
  EXPECT_LT(r.cx, x0 + 200);

  pad.Unplug();
  for (int i = 0; i < 100 && m.PadCount() == 1; ++i) Play(m, 10);
  EXPECT_EQ(m.PadCount(), 0);
  const Bytes released = heard.Take();
  EXPECT_EQ(released.size(), 4u) << "the keys it held go up with it";
  for (std::size_t i = 1; i < released.size(); i += 2) EXPECT_GE(released[i], 0x80);
}

void PushKey(SDL_Scancode code) {
  for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
  }
}

// Keys pressed by a player's hand while the machine's thread is in the menu: after `after` ms,
// one every 30 ms.
std::thread TypeLater(int after, std::vector<SDL_Scancode> keys) {
  return std::thread([after, keys = std::move(keys)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    for (const SDL_Scancode k : keys) {
      PushKey(k);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
}

// The machine menu in the window: a pad's Back and F1 open it, the PC stands still while it is
// open as it does in the background, what the player changes there is the machine's and the
// settings file's at once (a remapped key works with the next press), and Send Esc is a tap.
TEST_F(SdlHost, ThePadsBackAndF1OpenTheMenuWhileThePcStandsStill) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon.conf";
  SettingsKeeper keeper(file, Settings{});
  SdlMachine m(MachineOptions{.keepSpeakerLog = false}, WindowOptions{}, &keeper);
  Heard heard{&m, {}};
  m.SetVector(kKeyboardVector, Handler{Heard::Key, &heard});
  int ticks = 0;
  m.SetVector(kTickVector, Handler{CountTick, &ticks});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();
  Pad pad;
  ASSERT_TRUE(pad.Ok()) << SDL_GetError();
  for (int i = 0; i < 100 && m.PadCount() == 0; ++i) Play(m, 10);
  ASSERT_EQ(m.PadCount(), 1);

  // Back: the menu; Down to Volume, Left twice (80), Esc closes.
  std::thread hand =
      TypeLater(400, {SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_ESCAPE});
  std::string titleInside;
  std::thread look([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    titleInside = m.WindowTitle();
  });
  const uint64_t frames = m.FrameCount(), machine0 = m.NowUs();
  const int ticks0 = ticks;
  const auto wall0 = std::chrono::steady_clock::now();
  pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  Play(m, 20);
  const double wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
  hand.join();
  look.join();
  pad.Button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_GE(wallMs, 450) << "the menu held the machine until it was closed";
  EXPECT_LT((m.NowUs() - machine0) / 1000, 60u) << "the machine's clock stood meanwhile";
  EXPECT_LE(ticks - ticks0, 2);
  EXPECT_EQ(m.FrameCount(), frames);
  EXPECT_EQ(
      titleInside,
      "Kaldreon - Paused in the machine menu: choose Resume, or press F1, Esc or a pad's Back to go on");
  EXPECT_STREQ(m.WindowTitle(), "Kaldreon");
  EXPECT_EQ(m.Volume(), 80);
  Play(m, 30);
  EXPECT_EQ(heard.Take(), Bytes{}) << "Back is no key of the game's";

  // F1: Keys, the Space row, Z for it, F1 closes; Z is Space at once.
  hand = TypeLater(
      100, {SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_UP,
            SDL_SCANCODE_UP, SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
            SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
            SDL_SCANCODE_RETURN, SDL_SCANCODE_Z, SDL_SCANCODE_F1});
  PushKey(SDL_SCANCODE_F1);
  Play(m, 20);
  hand.join();
  Play(m, 20);
  EXPECT_EQ(heard.Take(), Bytes{}) << "F1 is the machine's";
  PushKey(SDL_SCANCODE_Z);
  Play(m, 30);
  EXPECT_EQ(heard.Take(), (Bytes{0x39})) << "Z sends Space, held until the game has looked";
  Frames(m, 3);
  EXPECT_EQ(heard.Take(), (Bytes{0xB9}));

  // Send Esc, two up from Resume: the game hears Esc go down, and up a tenth of a second later.
  hand = TypeLater(100, {SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_RETURN});
  PushKey(SDL_SCANCODE_F1);
  Play(m, 20);
  hand.join();
  Play(m, 50);
  Bytes esc = heard.Take();
  ASSERT_FALSE(esc.empty());
  EXPECT_EQ(esc[0], 0x01) << "Esc down first";
  // On a busy machine the tenth of a second may have passed already; the release comes either way.
  Play(m, 150);
  const Bytes rest = heard.Take();
  esc.insert(esc.end(), rest.begin(), rest.end());
  EXPECT_EQ(esc, (Bytes{0x01, 0x81}));

  keeper.Flush();
  keeper.Settle();
  const Settings kept = ReadSettings(file).settings;
  EXPECT_EQ(kept.volume, 80);
  EXPECT_EQ(kept.keys.PcKeyOf(HostKey::Z), HostKey::Space);
}

uint32_t WindowPixel(const SdlMachine& m, int x, int y);

// The Esc guard and the speed in the window: the player's first Esc is held back while the picture
// says "Esc again gives up" (drawn over it, never into the PC's page), a second within two seconds
// reaches the game, and the note goes after its two seconds; the menu's Speed sets the frame rate
// at once and its Esc guard lets the first Esc through, both kept in the settings file.
TEST_F(SdlHost, TheEscGuardHoldsTheFirstEscAndTheMenuSetsTheSpeed) {
  test::TempDir dir;
  const auto file = dir.path() / "kaldreon.conf";
  SettingsKeeper keeper(file, Settings{});
  SdlMachine m(MachineOptions{.keepSpeakerLog = false}, WindowOptions{.scale = 1}, &keeper);
  Heard heard{&m, {}};
  m.SetVector(kKeyboardVector, Handler{Heard::Key, &heard});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();
  SDL_Surface* window = SDL_GetWindowSurface(SDL_GetWindowFromID(m.WindowId()));
  ASSERT_NE(window, nullptr);
  const view::Rect note = NoteRect(EscGuard::kGivesUp, window->w, window->h);
  ASSERT_GT(note.w, 0);
  EXPECT_EQ(WindowPixel(m, note.x, note.y), 0u);

  PushKey(SDL_SCANCODE_ESCAPE);
  Play(m, 100);
  EXPECT_EQ(heard.Take(), Bytes{}) << "the first Esc is held back, its release too";
  EXPECT_EQ(WindowPixel(m, note.x, note.y), 0xFFFFFFu) << "the note's frame over the picture";
  const auto page = m.gfx().ShownPixels();
  EXPECT_EQ(std::count(page.begin(), page.end(), uint8_t{1}), 0) << "the PC's page knows nothing of it";
  PushKey(SDL_SCANCODE_ESCAPE);
  Play(m, 100);
  Frames(m, 3);  // its release waits until the game has looked
  EXPECT_EQ(heard.Take(), (Bytes{0x01, 0x81})) << "the second reaches the game";
  Play(m, 2000);
  EXPECT_EQ(WindowPixel(m, note.x, note.y), 0u) << "the note is gone";
  PushKey(SDL_SCANCODE_ESCAPE);
  Play(m, 50);
  EXPECT_EQ(heard.Take(), Bytes{}) << "a first Esc again";
  Play(m, 2100);

  // The menu: eight down to Speed, three slower (70 %), down to the Esc guard, switched off.
  std::thread hand = TypeLater(
      100, {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
            SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT,
            SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_F1});
  PushKey(SDL_SCANCODE_F1);
  Play(m, 20);
  hand.join();
  Play(m, 20);
  EXPECT_EQ(heard.Take(), Bytes{});
  EXPECT_EQ(m.Options().fps, 42) << "70 % of 60 frames a second";
  PushKey(SDL_SCANCODE_ESCAPE);
  Play(m, 50);
  Frames(m, 3);
  EXPECT_EQ(heard.Take(), (Bytes{0x01, 0x81})) << "the guard off: the first Esc is the game's";

  keeper.Flush();
  keeper.Settle();
  const Settings kept = ReadSettings(file).settings;
  EXPECT_EQ(kept.speed, GameSpeed::P70);
  EXPECT_FALSE(kept.escGuard);
}

// The game leaves a page on a pad's south and then reads typed characters through the system's
// handler (the name prompt): the south still held, however long, and its release type nothing
// there; only a press made at the prompt does.
TEST_F(SdlHost, APadsSouthThatLeavesAPageTypesNothingAtThePrompt) {
  SdlMachine m(MachineOptions{.keepSpeakerLog = false}, WindowOptions{}, nullptr);
  const Handler system = m.GetVector(kKeyboardVector);
  Heard heard{&m, {}};
  m.SetVector(kKeyboardVector, Handler{Heard::Key, &heard});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();
  Pad pad;
  ASSERT_TRUE(pad.Ok()) << SDL_GetError();
  for (int i = 0; i < 100 && m.PadCount() == 0; ++i) Play(m, 10);
  ASSERT_EQ(m.PadCount(), 1);
  for (const int heldMs : {20, 700}) {
    SCOPED_TRACE(heldMs);
    m.SetVector(kKeyboardVector, Handler{Heard::Key, &heard});
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    for (int i = 0; i < 100 && heard.bytes.empty(); ++i) m.DelayMs(1);  // the page waits for Space
    ASSERT_EQ(heard.Take(), Bytes{0x39});
    m.SetVector(kKeyboardVector, system);  // the prompt
    while (m.KeyWaiting()) m.ReadNextKey();
    Play(m, heldMs);
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    Play(m, 100);
    EXPECT_FALSE(m.KeyWaiting()) << "nothing typed by the south that left the page";
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    Play(m, 50);
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    Play(m, 50);
    ASSERT_TRUE(m.KeyWaiting());
    EXPECT_EQ(m.ReadNextKey(), ' ') << "a press at the prompt is a space";
    EXPECT_FALSE(m.KeyWaiting());
  }
}

// A player with only a pad types a name: Back opens the menu, its Letters page picks A, B and 2
// with the D-pad and south, and its Enter closes the menu and has the PC's own keys typed, one
// after another, Enter last.
TEST_F(SdlHost, APadAloneTypesANameWithTheMenusLetters) {
  SdlMachine m(MachineOptions{.keepSpeakerLog = false}, WindowOptions{}, nullptr);
  Heard heard{&m, {}};
  m.SetVector(kKeyboardVector, Handler{Heard::Key, &heard});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  m.EndFrame();
  Pad pad;
  ASSERT_TRUE(pad.Ok()) << SDL_GetError();
  for (int i = 0; i < 100 && m.PadCount() == 0; ++i) Play(m, 10);
  ASSERT_EQ(m.PadCount(), 1);
  using B = SDL_GameControllerButton;
  const B up = SDL_CONTROLLER_BUTTON_DPAD_UP, down = SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT, south = SDL_CONTROLLER_BUTTON_A;
  std::thread hand([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const B b :
         {up, up, up, south, south, right, south, down, down, down, south, down, down, down, south}) {
      pad.Button(b, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      pad.Button(b, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  Play(m, 20);  // the menu, until its Enter
  hand.join();
  pad.Button(SDL_CONTROLLER_BUTTON_BACK, false);
  Play(m, 800);
  EXPECT_EQ(heard.Take(), (Bytes{0x1E, 0x9E, 0x30, 0xB0, 0x03, 0x83, 0x1C, 0x9C}))
      << "the letters and Enter, and neither the menu's south nor Back";
}

// The direction depends on the previous one: a centred stick must reach kStickPress to count, but
// a held one lasts down to kStickRelease. One unit below either limit gives 0.
TEST(Sticks, ADeadZoneAndHysteresis) {
  const struct {
    int value, before, want;
  } cases[] = {
      {0, 0, 0},
      {kStickPress - 1, 0, 0},
      {kStickPress, 0, 1},
      {-kStickPress, 0, -1},
      {kStickRelease, 1, 1},
      {kStickRelease - 1, 1, 0},
      {-kStickRelease, -1, -1},
      {kStickPress, -1, 1},  // flung across in one reading
      {32767, 1, 1},
      {-32768, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StickDirection(c.value, c.before), c.want) << c.value << " " << c.before;
  // -32768 lies one further out than 32767, yet both ends must give exactly full speed. 20000 is
  // about 61% of the range but must give less than half speed, so the response is not linear.
  EXPECT_EQ(StickSpeed(kMouseDeadZone), 0);
  EXPECT_EQ(StickSpeed(-32768), -kMousePixelsPerSecond);
  EXPECT_EQ(StickSpeed(32767), kMousePixelsPerSecond);
  EXPECT_LT(StickSpeed(20000), kMousePixelsPerSecond / 2) << "fine aim near the middle";
}

// Returns the pixel as 0xRRGGBB whatever the surface's own format. A window without a surface
// gives 0, the same as black.
uint32_t WindowPixel(const SdlMachine& m, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(SDL_GetWindowFromID(m.WindowId()));
  if (s == nullptr) return 0;
  const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
  uint32_t px = 0;
  std::memcpy(&px, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(px, s->format, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST_F(SdlHost, ThePhosphorTintsTheWindowOnly) {
  const struct {
    std::optional<Phosphor> colour;
    bool hercules;
    uint32_t lit;
  } cases[] = {{std::nullopt, false, 0xFFFFFF},
               {std::nullopt, true, 0x33FF33},
               {Phosphor::Amber, false, 0xFFB000},
               {Phosphor::Green, false, 0x33FF33},
               {Phosphor::White, true, 0xFFFFFF}};
  for (const auto& c : cases) {
    test::TempDir dir;
    SdlMachine m(MachineOptions{.hercules = c.hercules, .picturesDir = dir.path()},
                 WindowOptions{.scale = 1, .colour = c.colour});
    m.gfx().OpenGraphics(c.hercules ? kAdapterHercules : kAdapterCga,
                         c.hercules ? kHerculesMode : kCgaHighMode);
    m.gfx().SetFill(1, 1);
    m.gfx().FillRectangle(0, 0, 99, 99);
    m.EndFrame();
    EXPECT_EQ(WindowPixel(m, 20, 20), c.lit) << c.hercules;
    EXPECT_EQ(WindowPixel(m, 300, 300), 0u);
    ASSERT_TRUE(m.WriteScreenshot(dir.path() / "shot.png"));
    const std::string png = dir.Read("shot.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 0) << "the script's shots stay grey";
  }
}

// A key during a frame's wait starts the frame early, at most half a frame before its grid point,
// on real time and on the steady clock of a recording alike; the grid setting keeps the grid.
TEST_F(SdlHost, AKeyStartsTheFrameEarlyUnlessTheGridIsChosen) {
  constexpr int kFps = 10;  // a frame of 100 ms: room for a slow machine in the real-time bounds
  constexpr uint64_t kFrame = 1000000 / kFps, kHalf = kFrame / 2;
  const struct { bool steady, early; } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "steady " << c.steady << ", early " << c.early);
    SdlMachine m(MachineOptions{.fps = kFps, .keepSpeakerLog = false},
                 WindowOptions{.steadyClock = c.steady, .earlyFrames = c.early});
    m.EndFrame();
    m.EndFrame();
    const uint64_t due = (m.NowUs() / kFrame + 1) * kFrame;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    e.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&e);
    m.EndFrame();
    const uint64_t started = m.NowUs();
    EXPECT_GE(started, due - kHalf) << "never more than half a frame early";
    if (c.steady && c.early) {
      EXPECT_EQ(started, due - kHalf) << "the machine's own clock: to the microsecond";
    } else if (c.steady) {
      EXPECT_EQ(started, due);
    } else if (c.early) {
      EXPECT_LT(started, due - kHalf / 2);
    } else {
      EXPECT_GE(started, due);
    }
  }
}

// The player's keys in the middle of the frames' waits, recorded by the window on its steady
// clock, start frames early; the recording played on the headless machine starts every frame at
// the same machine time and hears every key at the same time as the window did.
struct KeysHeard {
  MachineHost& m;
  std::vector<std::pair<uint8_t, uint64_t>> heard;
  static void Key(void* ctx) {
    auto& k = *static_cast<KeysHeard*>(ctx);
    k.heard.emplace_back(k.m.PortIn(0x60), k.m.NowUs());
    k.m.PortOut(0x20, 0x20);
  }
};

struct FramesRun {
  std::vector<uint64_t> starts;
  std::vector<std::pair<uint8_t, uint64_t>> heard;
  bool diverged = false;
};

FramesRun RunFrames(MachineHost& m, int frames) {
  FramesRun run;
  KeysHeard keys{m, {}};
  m.SetVector(kKeyboardVector, Handler{KeysHeard::Key, &keys});
  m.gfx().OpenGraphics(kAdapterCga, kCgaHighMode);
  try {
    for (int i = 0; i < frames; ++i) {
      m.gfx().PlotPixel(int(keys.heard.size() % 640), i % 200, 1);
      m.EndFrame();
      run.starts.push_back(m.NowUs());
    }
  } catch (const ProgramStop&) {  // the replay stops where the recording ended
  }
  run.heard = keys.heard;
  run.diverged = m.ReplayDiverged();
  return run;
}

TEST_F(SdlHost, TheWindowsEarlyFramesOnTheSteadyClockReplayExactlyHeadless) {
  test::TempDir dir;
  FramesRun live;
  {
    SdlMachine m(MachineOptions{.keepSpeakerLog = false}, WindowOptions{.steadyClock = true});
    ASSERT_TRUE(m.StartRecording(dir.path() / "w.rec", "test"));
    std::thread player([] {
      // Never in step with the frames: a key goes down or up every 23 ms.
      for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(23));
        SDL_Event e{};
        e.type = i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = i % 2 == 0 ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_A;
        e.key.keysym.sym = SDLK_a;
        SDL_PushEvent(&e);
      }
    });
    live = RunFrames(m, 100);
    player.join();
    ASSERT_TRUE(m.SaveRecording());
  }
  const std::string text = dir.Read("w.rec");
  EXPECT_NE(text.find(" early "), std::string::npos) << "the keys started frames early:\n" << text;
  ASSERT_GE(live.heard.size(), 20u);
  HeadlessMachine replay(MachineOptions{.keepSpeakerLog = false});
  replay.LoadReplay(ReadReplayFile(dir.path() / "w.rec", "test"));
  const FramesRun again = RunFrames(replay, 100);
  EXPECT_FALSE(again.diverged);
  ASSERT_GE(again.starts.size(), live.starts.size() - 1) << "up to the recording's end, in the last wait";
  EXPECT_TRUE(std::equal(again.starts.begin(), again.starts.end(), live.starts.begin()));
  const uint64_t end = replay.NowUs();
  std::vector<std::pair<uint8_t, uint64_t>> liveBefore;
  for (const auto& k : live.heard)
    if (k.second < end) liveBefore.push_back(k);
  EXPECT_EQ(again.heard, liveBefore);
}

}  // namespace
}  // namespace kal
