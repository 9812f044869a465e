#!/usr/bin/python3
"""Is play as smooth with an online board that is down or never answers as with none? Runs the
real windowed game under Xvfb (SDL_AUDIODRIVER=dummy), driven by real X input (xdotool), four
times: (a) no board, (a2) no board with --record (the pace a board's run keeps), (b) --board at a
closed port on 127.0.0.1, (c) --board at a server on 127.0.0.1 that takes the connection and never
answers (started here, in a thread). Each run plays three games, each given up and named: Ctrl+B
during each, after the first and after the third (the second's game is sent by the Ctrl+B during
the third, while it plays). The times of the pictures the game shows come from scripts/frame_times.c, preloaded (it changes nothing the game does); only the
intervals while a game is in play count (there every frame shows a new picture). Prints, for each
case, the median, p99 and max interval and every interval over 25 ms. Bounded: about a minute a case.

  scripts/board_smooth.py [--binary PATH] [--display :N]

Exit status 1 when a board case has an interval over 25 ms that the no-board case has not matched
within 5 ms, 0 otherwise (2 when it cannot run).
"""

import argparse
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import Player, wait_for_window  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LONG_MS = 25.0


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()  # nothing listens there now
    return port


class SilentBoard:
    """Accepts every connection, reads what comes and never answers; stopped by stop()."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.conns = []
        self.accepted = 0
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.running:
            try:
                c, _ = self.sock.accept()
            except socket.timeout:
                pass
            else:
                self.accepted += 1
                c.setblocking(False)
                self.conns.append(c)
            for c in self.conns:
                try:
                    c.recv(65536)
                except (BlockingIOError, OSError):
                    pass

    def stop(self):
        self.running = False
        self.thread.join(timeout=5)
        for c in self.conns:
            c.close()
        self.sock.close()


def run_case(binary, shim, display, extra, work, tag):
    data = os.path.join(work, "data-" + tag)
    shutil.copytree(os.path.join(ROOT, "data"), data)
    times = os.path.join(work, "frames-" + tag)
    p = Player(display)
    env = {**p.env, "SDL_AUDIODRIVER": "dummy", "LD_PRELOAD": shim, "KALDREON_FRAME_TIMES": times,
           "XDG_CONFIG_HOME": os.path.join(work, "config-" + tag),
           "XDG_DATA_HOME": os.path.join(work, "share-" + tag)}
    cmd = [binary, "--data", data, "--seed", "7", "--scale", "1"] + extra
    game = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    spans = []  # (start, end) of play, on time.monotonic
    rng = random.Random(7)
    titles = []
    try:
        window = wait_for_window(p, "^Kaldreon", process=game)
        if not window:
            raise RuntimeError("the window did not appear")
        p.xdotool("windowfocus", "--sync", window)
        time.sleep(1.0)
        p.key("space")  # the intro
        time.sleep(1.0)
        p.key("space")  # the title: a game
        time.sleep(1.0)
        p.key("space")  # the level's page
        time.sleep(0.5)
        # Three games: Ctrl+B after the first; the second left unsent, so that Ctrl+B during the
        # third sends it while the third is in play; Ctrl+B after the third.
        for round_ in range(3):
            start = time.monotonic()
            p.play(5, rng)
            p.xdotool("key", "ctrl+b")  # during play
            time.sleep(0.3)
            titles.append(("during play", p.xdotool("getwindowname", window).stdout.strip()))
            p.play(5, rng)
            spans.append((start, time.monotonic()))
            p.key("Escape")
            p.key("Escape")  # given up
            time.sleep(2.5)
            p.key("space")  # the game-over wait
            time.sleep(1.0)
            p.type("smooth")
            p.key("Return")
            time.sleep(1.0)
            if round_ != 1:
                p.xdotool("key", "ctrl+b")  # the game just played, to the board
                time.sleep(0.3)
                titles.append(("after the game", p.xdotool("getwindowname", window).stdout.strip()))
            time.sleep(1.0)
            if round_ < 2:
                p.key("space")  # the table, or a new game from the title
                time.sleep(1.0)
                p.key("space")
                time.sleep(1.0)
                p.key("space")
                time.sleep(0.5)
    finally:
        game.terminate()
        try:
            game.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            game.kill()
            game.communicate()
    stamps = [int(x) / 1e9 for x in open(times).read().split()]
    intervals = []
    for a, b in spans:
        inside = [t for t in stamps if a <= t <= b]
        intervals += [(y - x) * 1000 for x, y in zip(inside, inside[1:])]
    return intervals, titles


def summary(intervals):
    s = sorted(intervals)
    p99 = s[min(len(s) - 1, int(len(s) * 0.99))]
    return f"{len(s)} intervals, median {statistics.median(s):.2f} ms, p99 {p99:.2f} ms, max {s[-1]:.2f} ms"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kaldreon"))
    ap.add_argument("--display", default=":93")
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "cc"):
        if not shutil.which(tool):
            print(f"board smooth: SKIPPED: {tool} is not installed")
            return 2
    work = tempfile.mkdtemp(prefix="kaldreon-smooth-")
    shim = os.path.join(work, "frame_times.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim,
                    os.path.join(ROOT, "scripts", "frame_times.c"), "-ldl"], check=True)
    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    silent = SilentBoard()
    results = {}
    try:
        time.sleep(1.0)
        # With a board the run is recorded as it plays, on the steady clock of --record; the
        # --record case shows that pace without a board.
        cases = [("a no board", []),
                 ("a2 no board, --record", ["--record", os.path.join(work, "run.rec")]),
                 ("b closed port", ["--board", f"http://127.0.0.1:{closed_port()}"]),
                 ("c never answers", ["--board", f"http://127.0.0.1:{silent.port}"])]
        for name, extra in cases:
            intervals, titles = run_case(args.binary, shim, args.display, extra, work, name.split()[0])
            results[name] = intervals
            long_ones = [f"{x:.1f}" for x in intervals if x > LONG_MS]
            print(f"{name}: {summary(intervals)}; over {LONG_MS:.0f} ms: {long_ones or 'none'}")
            for when, t in titles:
                print(f"    Ctrl+B {when}: {t}")
        print(f"silent board: {silent.accepted} connections taken, none answered")
    finally:
        silent.stop()
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    base = max(max(results["a no board"]), max(results["a2 no board, --record"]))
    worse = [n for n, v in results.items() if not n.startswith("a") and max(v) > LONG_MS and max(v) > base + 5]
    if worse:
        print("board smooth: FAILED: frames wait with the board in " + ", ".join(worse))
        return 1
    print("board smooth: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
