#!/usr/bin/python3
"""The real windowed game under an X server of its own (Xvfb, started here and ended by its PID),
driven by real X input (xdotool, each key held for several frames): the intro skipped, a game
from the title, played and given up, the game-over wait, the name entry, the table, and Esc on the
title. Checks the saved table, the farewell on standard output and exit status 0. A game that
scored nothing has no name entry (the name then starts a new game from the title), so the bot
plays on and tries again. Then, under a window manager (openbox), the window unfocused (the PC
stands still): SIGTERM, SIGINT and the window's close each end the program within 0.5 s with the
farewell and status 0. Skips, saying why, only where Xvfb, xdotool, openbox or wmctrl cannot run.

  scripts/window_test.py [--binary PATH]
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak import FAREWELL, empty_table, table_problem  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOLD_S = 0.05  # three frames at 60 per second
NAME = "window bot"  # typed on the title too, where its first letter starts a game: no P or S


def start_xvfb(screen="1024x768x24"):
    """Xvfb on a free display: (process, display) or (None, why not)."""
    if not shutil.which("Xvfb"):
        return None, "Xvfb is not installed (scripts/setup.sh --tests installs it)"
    if not shutil.which("xdotool"):
        return None, "xdotool is not installed (scripts/setup.sh --tests installs it)"
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(w)
    number = b""
    deadline = time.time() + 10
    os.set_blocking(r, False)
    while time.time() < deadline and not number.endswith(b"\n"):
        if xvfb.poll() is not None:
            break
        try:
            number += os.read(r, 16)
        except BlockingIOError:
            time.sleep(0.05)
    os.close(r)
    if not number.strip().isdigit():
        err = ""
        if xvfb.poll() is None:
            xvfb.kill()
        err = xvfb.communicate()[1].decode(errors="replace")[-300:]
        return None, f"Xvfb could not start: {err.strip() or 'no display number'}"
    return xvfb, ":" + number.decode().strip()


class Player:
    def __init__(self, display):
        self.env = {**os.environ, "DISPLAY": display}

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=20)

    def key(self, name, hold=HOLD_S):
        self.xdotool("keydown", name)
        time.sleep(hold)
        self.xdotool("keyup", name)

    def type(self, text):
        for c in text:
            self.key("space" if c == " " else c)
            time.sleep(0.03)

    def play(self, seconds, rng):
        """Fires a few times a second while sweeping left and right with the cursor keys."""
        end = time.time() + seconds
        side = "Left"
        while time.time() < end:
            self.xdotool("keydown", side)
            for _ in range(rng.randint(3, 8)):
                self.key("space")
                time.sleep(0.1)
            self.xdotool("keyup", side)
            side = "Right" if side == "Left" else "Left"


STOP_LIMIT_S = 0.5


def wait_for_window(p, pattern, seconds=20, process=None):
    deadline = time.time() + seconds
    while time.time() < deadline and (process is None or process.poll() is None):
        found = p.xdotool("search", "--name", pattern).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    return None


def unfocused_stops(binary, display, work):
    """The three ways out, each tried on a window that stands still unfocused: a list of faults."""
    for tool in ("openbox", "wmctrl", "xlogo"):
        if not shutil.which(tool):
            return None, f"{tool} is not installed (scripts/setup.sh --tests installs it)"
    p = Player(display)
    wm = subprocess.Popen(["openbox"], env=p.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    problems, timings = [], []
    try:
        time.sleep(0.5)
        for how in ("SIGTERM", "SIGINT", "close"):
            data = os.path.join(work, "stop-" + how)
            shutil.copytree(os.path.join(ROOT, "data"), data)
            env = {**p.env, "SDL_AUDIODRIVER": "dummy", "XDG_CONFIG_HOME": os.path.join(work, "config")}
            game = subprocess.Popen([binary, "--data", data, "--seed", "7", "--scale", "1"], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            other = None
            try:
                window = wait_for_window(p, "^Kaldreon$", process=game)
                if not window:
                    problems.append(f"{how}: the window did not appear")
                    continue
                p.xdotool("windowactivate", "--sync", window)
                time.sleep(1.0)
                # Another window takes the focus: the game's stands still.
                other = subprocess.Popen(["xlogo"], env=p.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                logo = wait_for_window(p, "^xlogo$", process=other)
                if logo:
                    p.xdotool("windowactivate", "--sync", logo)
                if not wait_for_window(p, r"^Kaldreon - Paused while the window is not in front: click it to go on$", seconds=5, process=game):
                    problems.append(f"{how}: the window did not stand still when unfocused")
                    continue
                time.sleep(0.5)
                start = time.time()
                if how == "close":
                    subprocess.run(["wmctrl", "-i", "-c", window], env=p.env, timeout=10)
                else:
                    game.send_signal(getattr(signal, how))
                try:
                    out, err = game.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    problems.append(f"{how}: the game was still running 5 s after it, unfocused")
                    continue
                took = time.time() - start
                timings.append(f"{how} {took:.2f} s")
                if took > STOP_LIMIT_S:
                    problems.append(f"{how}: the game took {took:.2f} s to end, unfocused")
                if game.returncode != 0:
                    problems.append(f"{how}: exit status {game.returncode}: {err[-300:]}")
                if out != FAREWELL:
                    problems.append(f"{how}: standard output {out!r}, expected the farewell")
            finally:
                if game.poll() is None:
                    game.kill()
                    game.communicate()
                if other and other.poll() is None:
                    other.kill()
                    other.wait()
    finally:
        wm.terminate()
        try:
            wm.wait(timeout=5)
        except subprocess.TimeoutExpired:
            wm.kill()
    return problems, ", ".join(timings)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kaldreon"))
    args = ap.parse_args()
    xvfb, display = start_xvfb()
    if xvfb is None:
        print(f"window test: SKIPPED: {display}")
        return 0
    problems = []
    game = None
    work = tempfile.mkdtemp(prefix="kaldreon-window-")
    try:
        data = os.path.join(work, "data")
        shutil.copytree(os.path.join(ROOT, "data"), data)
        sco = os.path.join(data, "KALDREON.SCO")
        with open(sco, "wb") as f:
            f.write(empty_table())
        empty = open(sco, "rb").read()
        p = Player(display)
        env = {**p.env, "SDL_AUDIODRIVER": "dummy"}
        game = subprocess.Popen([args.binary, "--data", data, "--seed", "7", "--scale", "1"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        found = None
        deadline = time.time() + 20
        while time.time() < deadline and game.poll() is None and not found:
            found = p.xdotool("search", "--name", "^Kaldreon$").stdout.split()
            time.sleep(0.1)
        if not found:
            raise RuntimeError("the window did not appear")
        window = found[0]
        p.xdotool("windowfocus", "--sync", window)
        p.xdotool("mousemove", "--window", window, "100", "100")
        rng = random.Random(7)
        time.sleep(1.0)
        p.key("space")  # the intro, skipped
        time.sleep(1.0)
        p.key("space")  # the title: a game
        time.sleep(1.0)
        p.key("space")  # the level's page
        saved = False
        for attempt in range(4):
            p.play(12, rng)
            p.key("Escape")  # held back by the Esc guard
            p.key("Escape")  # given up
            time.sleep(2.5)
            p.key("space")  # the game-over wait
            time.sleep(1.0)
            p.type(NAME + "x")
            p.key("BackSpace")
            p.key("Return")
            time.sleep(1.5)
            if open(sco, "rb").read() != empty:
                saved = True
                break
            # Nothing scored: the name started a new game from the title, and its space left the
            # level's page; the bot is in play again.
        if not saved:
            raise RuntimeError("no game scored enough for the table in four tries")
        p.key("space")  # the table
        time.sleep(1.0)
        p.key("Escape")  # held back by the Esc guard
        p.key("Escape")  # the title: Quit
        try:
            out, err = game.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            game.kill()
            out, err = game.communicate()
            problems.append("the game did not end after Esc on the title")
        if game.returncode != 0:
            problems.append(f"exit status {game.returncode}: {err[-500:]}")
        if out != FAREWELL:
            problems.append(f"standard output {out!r}, expected {FAREWELL!r}")
        bad = table_problem(data)
        if bad:
            problems.append(bad)
        first = open(sco, "rb").read().split(b"\r\n")[0]
        if first != NAME.upper().encode().ljust(30) + b"     1":
            problems.append(f"first entry {first!r}, expected {NAME.upper()!r} on level 1")
    except (RuntimeError, subprocess.TimeoutExpired) as e:
        problems.append(str(e))
    finally:
        if game and game.poll() is None:
            game.kill()
            out, err = game.communicate()
            problems.append(f"the game was still running (stderr: {err[-300:]!r})")
    try:
        stops, timings = unfocused_stops(args.binary, display, work)
        if stops is None:
            print(f"window test: unfocused stops SKIPPED: {timings}")
        else:
            problems += stops
            if not stops:
                print(f"window test: unfocused, each ended in time with the farewell and status 0 ({timings})")
            else:
                print(f"window test: unfocused stops took {timings}")
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("window test: FAILED: " + problem)
    if not problems:
        print(f"window test: passed (Xvfb on {display}: intro, title, a game, game over, name entry, table, Quit)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
