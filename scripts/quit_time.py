#!/usr/bin/python3
"""How long the windowed game takes to end: from Esc on the title page (or SIGTERM) to the window
gone and to the process's end, under an Xvfb of its own with real X input, a few runs each, each
after a change for the settings keeper to write (Ctrl+Minus) in a settings home of its own.

  scripts/quit_time.py [--binary PATH] [--audio DRIVER] [--how esc|term] [--runs N]

--audio sets SDL_AUDIODRIVER (default: unset, SDL's own choice).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import Player, start_xvfb  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kaldreon"))
    ap.add_argument("--audio", default="")
    ap.add_argument("--how", choices=["esc", "term"], default="esc")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    xvfb, display = start_xvfb()
    if xvfb is None:
        print(f"quit time: SKIPPED: {display}")
        return 0
    p = Player(display)
    work = tempfile.mkdtemp(prefix="kaldreon-quit-")
    try:
        for _ in range(args.runs):
            env = {**p.env, "XDG_CONFIG_HOME": tempfile.mkdtemp(dir=work)}
            env.pop("SDL_AUDIODRIVER", None)
            if args.audio:
                env["SDL_AUDIODRIVER"] = args.audio
            game = subprocess.Popen([args.binary, "--data", os.path.join(ROOT, "data"), "--seed", "7", "--scale",
                                     "1"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = []
            while not window and game.poll() is None:
                window = p.xdotool("search", "--name", "^Kaldreon").stdout.split()
                time.sleep(0.05)
            p.xdotool("windowfocus", "--sync", window[0])
            time.sleep(1.0)
            p.xdotool("key", "ctrl+minus")
            p.key("space")  # the intro skipped: the title page
            time.sleep(1.5)
            start = time.monotonic()
            if args.how == "esc":
                p.xdotool("key", "Escape")  # the Esc guard holds the first back; the second quits
                start = time.monotonic()
                p.xdotool("keydown", "Escape")
            else:
                game.terminate()
            gone = None
            while game.poll() is None and time.monotonic() - start < 10:
                if gone is None and not p.xdotool("search", "--name", "^Kaldreon").stdout.split():
                    gone = time.monotonic()
                time.sleep(0.002)
            end = time.monotonic()
            p.xdotool("keyup", "Escape")
            print(f"{args.how}: window gone after {((gone or end) - start) * 1000:.0f} ms, "
                  f"the process ended after {(end - start) * 1000:.0f} ms, status {game.wait()}")
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
