#!/usr/bin/python3
"""The machine menu in the real window, under an X server of its own with real X input (xdotool):
F1 opens it over the intro (the window's title says "Paused" and a screenshot shows the panel),
the picture stands still while it is open (the window's pixels the same over two seconds), the
volume and the colour changed there reach the settings file and the next run (the next run is
green, and its first Ctrl+Minus says 60 %), and a key remapped there works at once (Z given Esc's
part leaves the title page, and the program ends). Prints how long the program took to end after
that key. Skips, saying why, only where Xvfb or xdotool cannot run.

  scripts/menu_window_test.py [--binary PATH] [--shots DIR]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak import FAREWELL  # noqa: E402
from window_test import Player, start_xvfb  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GREEN = (0x33, 0xFF, 0x33)


def grab(player, window):
    """The window's pixels as (width, height, rows of (r, g, b) bytes), read from xwd's dump."""
    raw = subprocess.run(["xwd", "-silent", "-id", window], env=player.env, capture_output=True,
                         timeout=20).stdout
    head = struct.unpack(">25I", raw[:100])
    size, width, height = head[0], head[4], head[5]
    bpp, stride, colours = head[11], head[12], head[19]
    if bpp != 32:
        raise RuntimeError(f"xwd gave {bpp} bits a pixel")
    little = head[7] == 0  # the pixels' byte order
    data = raw[size + 12 * colours:]
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        rgb = bytearray()
        for x in range(0, len(line), 4):
            b, g, r = (line[x], line[x + 1], line[x + 2]) if little else (line[x + 3], line[x + 2], line[x + 1])
            rgb += bytes((r, g, b))
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, shot):
    width, height, rows = shot

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows))))
        f.write(chunk(b"IEND", b""))


def colours(shot):
    seen = set()
    for row in shot[2][::7]:
        for x in range(0, len(row), 21):
            seen.add(tuple(row[x:x + 3]))
    return seen


def settings(home):
    path = os.path.join(home, "kaldreon", "kaldreon.conf")
    return open(path).read() if os.path.exists(path) else ""


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class Run:
    """One run of the windowed game on its own settings home."""

    def __init__(self, binary, player, data, home):
        self.p = player
        env = {**player.env, "SDL_AUDIODRIVER": "dummy", "XDG_CONFIG_HOME": home}
        self.game = subprocess.Popen([binary, "--data", data, "--seed", "7", "--scale", "1"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        found = []
        deadline = time.time() + 20
        while time.time() < deadline and self.game.poll() is None and not found:
            found = player.xdotool("search", "--name", "^Kaldreon").stdout.split()
            time.sleep(0.1)
        if not found:
            raise RuntimeError("the window did not appear")
        self.window = found[0]
        player.xdotool("windowfocus", "--sync", self.window)
        player.xdotool("mousemove", "--window", self.window, "100", "100")

    def title(self):
        return self.p.xdotool("getwindowname", self.window).stdout.strip()

    def keys(self, *names):
        for n in names:
            self.p.key(n)
            time.sleep(0.05)

    def end(self):
        if self.game.poll() is None:
            self.game.kill()
        return self.game.communicate(timeout=20)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kaldreon"))
    ap.add_argument("--shots", help="keep the screenshot of the menu here")
    args = ap.parse_args()
    xvfb, display = start_xvfb()
    if xvfb is None:
        print(f"menu window test: SKIPPED: {display}")
        return 0
    problems = []
    work = tempfile.mkdtemp(prefix="kaldreon-menu-")
    run = None
    try:
        data = os.path.join(work, "data")
        shutil.copytree(os.path.join(ROOT, "data"), data)
        home = os.path.join(work, "config")
        p = Player(display)

        run = Run(args.binary, p, data, home)
        time.sleep(0.7)  # into the intro, which moves
        run.keys("F1")
        if not wait_for(lambda: run.title().startswith("Kaldreon - Paused in the machine menu"), 3):
            problems.append(f"F1: the title says {run.title()!r}, not that the machine is paused")
        time.sleep(0.3)
        before = grab(p, run.window)
        time.sleep(2)
        after = grab(p, run.window)
        if before != after:
            problems.append("the picture changed while the menu was open")
        shots = args.shots or work
        os.makedirs(shots, exist_ok=True)
        write_png(os.path.join(shots, "menu.png"), before)
        run.keys("Down", "Left", "Left", "Left", "Down", "Down", "Down", "Right", "Escape")
        if not wait_for(lambda: run.title() == "Kaldreon", 3):
            problems.append(f"Esc: the title still says {run.title()!r}")
        if not wait_for(lambda: "volume = 70" in settings(home) and "colour = green" in settings(home), 3):
            problems.append("the menu's volume and colour are not in the settings file:\n" + settings(home))
        if GREEN not in colours(grab(p, run.window)):
            problems.append("the colour changed in the menu does not show at once")

        # Keys, the Esc row, Z for it; F1 closes. Space skips the intro, and Z on the title leaves.
        run.keys("F1", *["Up"] * 6, "Return", *["Down"] * 9, "Return", "z", "F1")
        if not wait_for(lambda: "Z = Esc" in settings(home), 3):
            problems.append("the remapped key is not in the settings file:\n" + settings(home))
        run.keys("space")
        time.sleep(1.5)
        p.xdotool("key", "z")  # held back by the Esc guard; the second leaves
        p.xdotool("keydown", "z")
        pressed = time.monotonic()
        try:
            code = run.game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        took = time.monotonic() - pressed
        p.xdotool("keyup", "z")
        out, err = run.end()
        if code != 0 or FAREWELL not in out:
            problems.append(f"Z (now Esc) on the title: status {code}, output {out!r}, errors {err!r}")
        else:
            print(f"menu window test: the program ended {took * 1000:.0f} ms after the key")

        run = Run(args.binary, p, data, home)
        time.sleep(0.7)
        if GREEN not in colours(grab(p, run.window)):
            problems.append("the next run is not green")
        p.xdotool("key", "ctrl+minus")
        if not wait_for(lambda: run.title() == "Kaldreon - volume 60%", 3):
            problems.append(f"the next run's volume: Ctrl+Minus says {run.title()!r}, not 60 %")
        run.keys("space")
        time.sleep(1.5)
        run.keys("Escape", "Escape")  # the Esc guard holds the first back
        try:
            code = run.game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        if code != 0:
            problems.append(f"the second run's Esc on the title: status {code}")
        run.end()
        run = None
    except RuntimeError as e:
        problems.append(str(e))
    finally:
        if run is not None:
            run.end()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print(f"menu window test: {problem}")
    print("menu window test: " + ("FAILED" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
