#!/usr/bin/python3
"""Exactness at length: windowed sessions played with real X input (Xvfb, openbox, xdotool) the way
a person plays, each recorded, then replayed headless and in a window: every replay must reach the
recording's end with status 0 and every picture check of the recording matched.

The player changes something about twenty times a second: the cursor keys and fire held and let
go in overlapping runs, the mouse moved and clicked, keys of a remapped keyboard (the settings
file's [keys] section: Z fires, A and D steer), auto-fire on in every other session; now and then
the focus goes to another window and comes back (the game stands still meanwhile), and the machine
menu is opened with F1, looked through and closed. The window's frames start early at the player's
input as any player's do, and the recording keeps where: a session in which none did fails. Esc is never pressed (it would end the run from
the title), so each session ends with SIGTERM, as a player's logout does.

  scripts/replay_soak.py [--sessions N] [--seconds S] [--parallel P] [--seed K] [--binary PATH]
                         [--display :N [--replay-display :M]] [--keep DIR]

Without --display, P Xvfb servers of its own each play N sessions one after another, and the
windowed replays run on one more (each started as its session ends, while the next is played);
every server is ended by its PID. With --display the sessions are played there and the windowed
replays on --replay-display (or the same). Skips, saying why, where Xvfb, xdotool, openbox or xlogo
cannot run.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak import FAREWELL  # noqa: E402
from window_test import Player, start_xvfb, wait_for_window  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STEER = ["Left", "Right", "Up", "Down", "a", "d", "Home", "Prior", "Next", "End"]
FIRE = ["space", "z"]
DIVERGED = "leaves the recorded game"


def settings_text(auto_fire):
    return ("[machine]\n"
            f"auto-fire = {'yes' if auto_fire else 'no'}\n"
            "[keys]\n"
            "Z = Space\n"
            "A = Left\n"
            "D = Right\n")


class Session:
    """One windowed game under way: its process, its window, and the player's hands."""

    def __init__(self, player, game, window, other, rng):
        self.p, self.game, self.window, self.other, self.rng = player, game, window, other, rng
        self.held = set()
        self.changes = 0

    def press(self, key):
        self.p.xdotool("keydown", key)
        self.held.add(key)
        self.changes += 1

    def release(self, key):
        self.p.xdotool("keyup", key)
        self.held.discard(key)
        self.changes += 1

    def let_go(self):
        for key in sorted(self.held):
            self.release(key)

    def step(self):
        """One change of the player's, or once in a while a longer excursion."""
        r = self.rng.random()
        if r < 0.004 and self.other:
            # Another window takes the focus, and the player comes back to the game.
            self.let_go()
            self.p.xdotool("windowactivate", self.other)
            time.sleep(self.rng.uniform(0.3, 1.5))
            self.p.xdotool("windowactivate", self.window)
            time.sleep(0.2)
            return "focus"
        if r < 0.008:
            # The machine menu: opened, looked through with the cursor keys, closed.
            self.let_go()
            self.p.xdotool("key", "F1")
            for _ in range(self.rng.randint(0, 4)):
                time.sleep(0.15)
                self.p.xdotool("key", self.rng.choice(["Down", "Up"]))
            time.sleep(self.rng.uniform(0.2, 0.8))
            self.p.xdotool("key", "F1")
            time.sleep(0.1)
            return "menu"
        if r < 0.12:
            self.p.xdotool("mousemove_relative", "--", str(self.rng.randint(-40, 40)), str(self.rng.randint(-30, 30)))
            self.changes += 1
            return None
        if r < 0.14:
            self.p.xdotool("click", "1")
            self.changes += 2
            return None
        if r < 0.20:
            # Enter now and then: the title's and the pages' way on.
            self.p.xdotool("key", "Return")
            self.changes += 2
            return None
        key = self.rng.choice(FIRE if r < 0.5 else STEER)
        if key in self.held:
            self.release(key)
        elif len(self.held) < 4:
            self.press(key)
        else:
            self.release(self.rng.choice(sorted(self.held)))
        return None


def play_session(binary, display, work, k, seconds, seed):
    """One recorded windowed session; (recording, data dir, what happened) or raises RuntimeError."""
    rng = random.Random(seed * 1000 + k)
    p = Player(display)
    home = os.path.join(work, f"home{k}")
    os.makedirs(os.path.join(home, "config", "kaldreon"))
    with open(os.path.join(home, "config", "kaldreon", "kaldreon.conf"), "w") as f:
        f.write(settings_text(auto_fire=k % 2 == 0))
    data = os.path.join(work, f"data{k}")
    shutil.copytree(os.path.join(ROOT, "data"), data)
    rec = os.path.join(work, f"session{k}.rec")
    env = {**p.env, "SDL_AUDIODRIVER": "dummy", "XDG_CONFIG_HOME": os.path.join(home, "config"),
           "XDG_DATA_HOME": os.path.join(home, "share"), "XDG_PICTURES_DIR": os.path.join(home, "pictures")}
    # The other window first, so that the game's, mapped last, has the focus from the start.
    other = subprocess.Popen(["xlogo"], env=p.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    logo = wait_for_window(p, "^xlogo$", process=other)
    game = subprocess.Popen([binary, "--data", data, "--seed", str(seed + k), "--scale", "1", "--record", rec],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        window = wait_for_window(p, r"^Kaldreon( \(paused\))?$", process=game)
        if not window:
            game.kill()
            raise RuntimeError(f"session {k}: the window did not appear: {game.communicate()[1][-300:]}")
        p.xdotool("windowactivate", "--sync", window)
        p.xdotool("mousemove", "--window", window, "200", "150")
        s = Session(p, game, window, logo, rng)
        events = {"focus": 0, "menu": 0}
        end = time.time() + seconds
        while time.time() < end and game.poll() is None:
            what = s.step()
            if what:
                events[what] += 1
            time.sleep(rng.uniform(0.005, 0.05))  # with xdotool's own time, about twenty changes a second
        s.let_go()
        if game.poll() is not None:
            raise RuntimeError(f"session {k}: the game ended by itself, status {game.returncode}: "
                               f"{game.communicate()[1][-300:]}")
        quit_from = time.time()
        game.send_signal(signal.SIGTERM)
        out, err = game.communicate(timeout=30)
        quit_s = time.time() - quit_from
        if game.returncode != 0 or out != FAREWELL:
            raise RuntimeError(f"session {k}: status {game.returncode}, output {out!r}: {err[-300:]}")
        return rec, data, {"changes": s.changes, "quit_s": quit_s, **events}
    finally:
        for proc in (game, other):
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def start_replay(binary, rec, data, display=None):
    """A replay of the recording, under way: headless, or in a window on display."""
    args = [binary, "--no-config", "--data", data, "--replay", rec]
    env = {**os.environ, "SDL_AUDIODRIVER": "dummy"}
    if display:
        # Several windows share the replays' X server, and each new one takes the focus.
        env["DISPLAY"] = display
        args += ["--scale", "1", "--no-pause-on-focus-loss"]
    else:
        args.insert(1, "--headless")
    return subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def replay_faults(proc, where, seconds):
    """A replay's faults (an empty list when it reached the end with every picture matched)."""
    try:
        out, err = proc.communicate(timeout=3 * seconds + 120)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return [f"replayed {where}: still running long after the recording's end"]
    problems = []
    if proc.returncode != 0:
        problems.append(f"replayed {where}: status {proc.returncode}: {err.strip()[-300:]}")
    if DIVERGED in err:
        problems.append(f"replayed {where}: {err.strip()[-300:]}")
    return problems


def game_seconds(rec):
    """The machine time the recording covers, in seconds."""
    with open(rec) as f:
        lines = [l for l in f.read().splitlines() if l and l[0].isdigit()]
    return int(lines[-1].split()[0].split("-")[0]) / 1e6 if lines else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kaldreon"))
    ap.add_argument("--sessions", type=int, default=2, help="sessions on each display")
    ap.add_argument("--seconds", type=float, default=25)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--parallel", type=int, default=1, help="X servers of its own playing at once")
    ap.add_argument("--display", default="", help="play on this X server (one at a time)")
    ap.add_argument("--replay-display", default="")
    ap.add_argument("--keep", default="", help="copy each session's recording into this directory")
    args = ap.parse_args()
    for tool in ("openbox", "xlogo"):
        if not shutil.which(tool):
            print(f"replay soak: SKIPPED: {tool} is not installed (scripts/setup.sh --tests installs it)")
            return 0
    servers, displays = [], []
    if args.display:
        displays = [args.display]
        replay_display = args.replay_display or args.display
    else:
        for _ in range(args.parallel + 1):
            xvfb, d = start_xvfb()
            if xvfb is None:
                print(f"replay soak: SKIPPED: {d}")
                for x in servers:
                    x.terminate()
                return 0
            servers.append(xvfb)
            displays.append(d)
        replay_display = displays.pop()
    wms = [subprocess.Popen(["openbox"], env={**os.environ, "DISPLAY": d}, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL) for d in displays]
    start = time.time()
    results, windowed = [], []
    lock = threading.Lock()

    def worker(w, work):
        for j in range(args.sessions):
            k = w * args.sessions + j
            try:
                rec, data, what = play_session(args.binary, displays[w], work, k, args.seconds, args.seed)
            except RuntimeError as e:
                with lock:
                    results.append((k, None, None, [str(e)]))
                continue
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                shutil.copy(rec, args.keep)
            # The window's replay plays on while the next session is played; the headless one is quick.
            shown = start_replay(args.binary, rec, data, replay_display)
            problems = replay_faults(start_replay(args.binary, rec, data), "headless", args.seconds)
            with lock:
                windowed.append((k, shown))
                results.append((k, rec, what, problems))

    try:
        time.sleep(0.5)
        with tempfile.TemporaryDirectory(prefix="kaldreon-replay-soak-") as work:
            threads = [threading.Thread(target=worker, args=(w, work)) for w in range(len(displays))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            faults = {k: problems for k, _, _, problems in results}
            for k, proc in windowed:
                faults[k] = faults[k] + replay_faults(proc, "in a window", args.seconds)
            failures, total_s, total_changes, checks, games, early = 0, 0.0, 0, 0, 0, 0
            for k, rec, what, _ in sorted(results, key=lambda r: r[0]):
                if rec is None:
                    print(f"replay soak: session {k} FAILED: " + "; ".join(faults[k]))
                    failures += 1
                    continue
                with open(rec) as f:
                    text = f.read()
                checks += text.count(" frame ")
                games += text.count(" read KALDREON.LV1 ")
                # The window's frames start early at the player's input, recorded as they are.
                starts = text.count(" early ")
                early += starts
                if starts == 0 and what["changes"] > 0:
                    faults[k] = faults[k] + ["no frame started early for the player's input"]
                length = game_seconds(rec)
                total_s += length
                total_changes += what["changes"]
                print(f"replay soak: session {k}: {length:.0f} s of game time, {what['changes']} input changes, "
                      f"{starts} frames started early, {what['focus']} focus changes, {what['menu']} menus, auto-fire "
                      f"{'on' if k % 2 == 0 else 'off'}, ended {what['quit_s']:.2f} s after SIGTERM: "
                      + ("; ".join(faults[k]) or "both replays exact"))
                failures += bool(faults[k])
    finally:
        for wm in wms:
            wm.terminate()
            wm.wait()
        for x in servers:
            x.terminate()
            x.wait()
    print(f"replay soak: {len(results)} sessions, {total_s / 60:.1f} min of game time, {games} games begun, "
          f"{total_changes} input changes, {early} frames started early, {checks} picture checks, each replayed headless and in a window; "
          f"{'passed' if failures == 0 else 'FAILED'} in {time.time() - start:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
