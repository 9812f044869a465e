// The window keeps the player's settings: it opens as the settings left it, the volume keys are
// the machine's and never the game's, and what the player changes reaches the settings file.
// Runs on SDL's own dummy video and audio drivers: a window of 1024x768 display, no screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "desktop/settings_keeper.h"
#include "host/sdl/sdl_machine.h"
#include "support/temp_dir.h"

namespace kal {
namespace {

class SdlSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  static SDL_Window* Window() { return SDL_GetWindowFromID(windowId()); }
  // The machine's window: the one window there is.
  static Uint32 windowId() {
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_GetWindowFromID(id) != nullptr) return id;
    return 0;
  }
  static void Key(SDL_Keycode sym, SDL_Scancode code, uint16_t mod) {
    for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e{};
      e.key.type = type;
      e.key.windowID = windowId();
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = sym;
      e.key.keysym.scancode = code;
      e.key.keysym.mod = mod;
      SDL_PushEvent(&e);
    }
  }
  static void WindowEvent(uint8_t event) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId();
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  test::TempDir dir;
};

struct KeyCount {
  int bytes = 0;
  static void Count(void* self) { ++static_cast<KeyCount*>(self)->bytes; }
};

TEST_F(SdlSettings, TheVolumeKeysStepTheVolumeShowItInTheTitleAndNeverReachTheGame) {
  const auto file = dir.path() / "kaldreon.conf";
  SettingsKeeper keeper(file, Settings{});
  {
    SdlMachine m(MachineOptions{.keepSpeakerLog = false, .volume = 75}, WindowOptions{}, &keeper);
    KeyCount keys;
    m.SetVector(kKeyboardVector, Handler{KeyCount::Count, &keys});
    EXPECT_EQ(m.Volume(), 75);
    const struct {
      SDL_Keycode sym;
      SDL_Scancode code;
      int volume;
      const char* title;
    } steps[] = {
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 65, "Kaldreon - volume 65%"},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 75, "Kaldreon - volume 75%"},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 85, "Kaldreon - volume 85%"},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 95, "Kaldreon - volume 95%"},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 100, "Kaldreon - volume 100%"},
        {SDLK_0, SDL_SCANCODE_0, 0, "Kaldreon - muted"},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, "Kaldreon - muted"},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 10, "Kaldreon - volume 10%"},
        {SDLK_0, SDL_SCANCODE_0, 0, "Kaldreon - muted"},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 10, "Kaldreon - volume 10%"},  // again: the level from before
    };
    for (const auto& s : steps) {
      Key(s.sym, s.code, KMOD_LCTRL);
      m.DelayMs(5);
      EXPECT_EQ(m.Volume(), s.volume) << SDL_GetKeyName(s.sym);
      EXPECT_STREQ(m.WindowTitle(), s.title);
    }
    EXPECT_EQ(keys.bytes, 0) << "no scan code of a volume key reached the game";
    EXPECT_EQ(m.BiosBufferCount(), 0u);
    keeper.Settle();
    EXPECT_EQ(ReadSettings(file).settings.volume, 65) << "the first change at once, the rest a second later";

    Key(SDLK_0, SDL_SCANCODE_0, KMOD_NONE);    // without Ctrl, 0 is the game's
    for (int i = 0; i < 3; ++i) m.EndFrame();  // a tap of no time is held until the game has looked
    EXPECT_EQ(keys.bytes, 2) << "its make and break codes";
    EXPECT_EQ(m.Volume(), 10);

    m.DelayMs(2100);
    EXPECT_STREQ(m.WindowTitle(), "Kaldreon") << "two seconds later";
    keeper.Settle();
    EXPECT_EQ(ReadSettings(file).settings.volume, 10);
  }
  keeper.Settle();
  EXPECT_EQ(keeper.Writes(), 2);
}

TEST_F(SdlSettings, TheWindowOpensAsTheSettingsLeftItWhereTheDisplayAllows) {
  struct Case {
    const char* name;
    WindowPlace saved;
    bool fullscreen;
    int scale;
    int w, h, x, y;  // x, y of -1: centred on the display
  };
  const Case cases[] = {
      {"size and place", {800, 600, 100, 50}, false, 0, 800, 600, 100, 50},
      {"a size without a place", {640, 480, std::nullopt, std::nullopt}, false, 0, 640, 480, -1, -1},
      {"a place on no display", {800, 600, 3000, 2000}, false, 0, 800, 600, -1, -1},
      {"larger than the display: nine tenths", {1600, 1200, 0, 0}, false, 0, 921, 690, 0, 0},
      {"--scale larger than the display", {640, 480, std::nullopt, std::nullopt}, false, 3, 921, 690, -1, -1},
      {"--scale names the size", {800, 600, 100, 50}, false, 1, 640, 480, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SdlMachine m(MachineOptions{},
                 WindowOptions{.scale = c.scale, .fullscreen = c.fullscreen, .window = c.saved});
    SDL_Window* w = Window();
    ASSERT_NE(w, nullptr);
    int ww = 0, wh = 0, wx = 0, wy = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GetWindowPosition(w, &wx, &wy);
    EXPECT_EQ(ww, c.w);
    EXPECT_EQ(wh, c.h);
    EXPECT_EQ(wx, c.x >= 0 ? c.x : (1024 - c.w) / 2);
    EXPECT_EQ(wy, c.y >= 0 ? c.y : (768 - c.h) / 2);
  }
  SdlMachine full(MachineOptions{},
                  WindowOptions{.fullscreen = true, .window = WindowPlace{800, 600, 10, 10}});
  EXPECT_NE(SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN, 0u);
}

// Moves and resizes are the player's once the desktop has placed the window; fullscreen is kept
// as switched, the window's own size and place stay what they were.
TEST_F(SdlSettings, WhatThePlayerChangesInTheWindowReachesTheFileAndNothingElse) {
  const auto file = dir.path() / "kaldreon.conf";
  dir.Write("kaldreon.conf", "[machine]\nvolume = 60\nwindow = 800x600+100+50\n");
  const SettingsRead read = ReadSettings(file);
  SettingsKeeper keeper(file, read.settings);
  {
    // The command line's --volume and --scale are for this run only.
    SdlMachine m(MachineOptions{.keepSpeakerLog = false, .volume = 20},
                 WindowOptions{.scale = 1, .window = read.settings.window}, &keeper);
    SDL_Window* w = Window();
    SDL_SetWindowPosition(w, 30, 40);  // the desktop placing it
    WindowEvent(SDL_WINDOWEVENT_MOVED);
    m.DelayMs(5);
    EXPECT_FALSE(keeper.Waiting());
    EXPECT_EQ(keeper.Writes(), 0);

    m.DelayMs(1100);
    SDL_SetWindowSize(w, 700, 500);
    SDL_SetWindowPosition(w, 60, 70);
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    WindowEvent(SDL_WINDOWEVENT_MOVED);
    m.DelayMs(5);
    keeper.Settle();
    EXPECT_EQ(ReadSettings(file).settings.window, (WindowPlace{700, 500, 60, 70}));

    Key(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE);
    m.DelayMs(5);
    EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);  // the fullscreen size is not the window's
    m.DelayMs(5);
  }
  keeper.Settle();  // the machine's stop handed the last change over
  Settings want = read.settings;
  want.window = WindowPlace{700, 500, 60, 70};
  want.fullscreen = true;
  EXPECT_EQ(ReadSettings(file).settings, want) << "volume 60 stays the file's";
  EXPECT_EQ(keeper.Writes(), 2);
}

// The window's set-up runs in the C locale and, where no session bus can be found, with the bus
// named as none; whatever it changed, the run and anything it starts find the environment as the
// player left it, a session bus the player named included.
TEST_F(SdlSettings, TheWindowsSetUpLeavesTheEnvironmentAsItFoundIt) {
  const auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto put = [](const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  const char* names[] = {"LC_ALL", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH"};
  std::optional<std::string> was[4];
  for (int i = 0; i < 4; ++i) was[i] = value(names[i]);
  struct Case {
    const char* name;
    std::optional<std::string> locale, bus;
  };
  const Case cases[] = {
      {"nothing named, no bus to find", std::nullopt, std::nullopt},
      {"a locale and a bus of the player's", "de_DE.UTF-8", "unix:path=" + (dir.path() / "no-bus").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("LC_ALL", c.locale);
    put("DBUS_SESSION_BUS_ADDRESS", c.bus);
    put("XDG_RUNTIME_DIR", dir.path().string());  // no bus running there
    put("PATH", dir.path().string());             // no dbus-launch either
    {
      SdlMachine m(MachineOptions{});
      EXPECT_EQ(value("LC_ALL"), c.locale);
      EXPECT_EQ(value("DBUS_SESSION_BUS_ADDRESS"), c.bus);
    }
  }
  for (int i = 0; i < 4; ++i) put(names[i], was[i]);
}

}  // namespace
}  // namespace kal
