#!/usr/bin/env python3
"""Checks that every folder of src/ includes only folders below it (or itself).

The order, bottom to top: base, machine, host, desktop, state, platform, gfx, content, game, screens,
shell, board. machine/ is the emulated PC and knows no game and no host; record/ and headless/ count as
part of it. host/ is what the window (host/sdl) and the browser tab (host/web) share; SDL is
included only in host/sdl and Emscripten only in host/web, and the tab includes nothing of the
window. desktop/ is the settings file, its keeper and the XDG directories. The game sees the
machine only as Machine: the host view (machine_host.h), the backends, host/ and desktop/ are for
the machine's own side and the program's entry (src/shell/main.cpp, config_options and
player_options). board/ is the online board's server, a program of its own on top of the game: it
replays recordings on the headless machine, so it sees the host view and the headless backend, but
never the window, the tab or the player's desktop. Prints the folder graph with --graph; exits 1 naming every include that breaks a
rule.
"""
import pathlib
import re
import sys

ORDER = ["base", "machine", "host", "desktop", "state", "platform", "gfx", "content", "game", "screens",
         "shell", "board"]
RANK = {name: i for i, name in enumerate(ORDER)}
HOST_SIDE = ("machine/machine_host.h", "machine/headless/", "host/", "desktop/")
# The folders that make up the machine's own side, which may see the host view.
MACHINE_SIDE = ("machine", "host", "desktop")
# The program's entry: the command line and the settings file under it.
ENTRY = ("shell/main.cpp", "shell/config_options.h", "shell/config_options.cpp", "shell/player_options.h",
         "shell/player_options.cpp", "shell/board_offer.h", "shell/board_offer.cpp", "shell/board_client.cpp")
# The board's server replays on the headless machine: that much of the host side is its own.
BOARD_SEES = ("machine/machine_host.h", "machine/headless/")
# Where the platform's own headers may be included.
SYSTEM_HOME = {"SDL": "host/sdl/", "emscripten": "host/web/"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)

def folder(path):
    return path.split("/")[0]

def main():
    root = pathlib.Path(__file__).resolve().parent.parent / "src"
    edges = {}
    faults = []
    for f in sorted(root.rglob("*")):
        if f.suffix not in (".h", ".cpp"):
            continue
        rel = f.relative_to(root).as_posix()
        src = folder(rel)
        text = f.read_text()
        for inc in SYSTEM_INCLUDE.findall(text):
            for prefix, home in SYSTEM_HOME.items():
                if inc.startswith(prefix) and not rel.startswith(home):
                    faults.append(f"src/{rel} includes <{inc}>: only src/{home} includes {prefix}")
        for inc in INCLUDE.findall(text):
            dst = folder(inc)
            if dst not in RANK:
                continue
            if src not in RANK:
                faults.append(f"src/{rel} includes {inc}: folder {src} is not in the layer order")
                continue
            edges.setdefault((src, dst), 0)
            edges[(src, dst)] += 1
            board_may = src == "board" and inc.startswith(BOARD_SEES)
            if src not in MACHINE_SIDE and rel not in ENTRY and not board_may and inc.startswith(HOST_SIDE):
                faults.append(f"src/{rel} includes {inc}: only the machine and the program's entry see the host side")
            if rel.startswith("host/web/") and inc.startswith("host/sdl/"):
                faults.append(f"src/{rel} includes {inc}: the browser tab shares host/, not the window")
            if RANK[dst] > RANK[src]:
                faults.append(f"src/{rel} includes {inc}: {src} may not depend on {dst}, which sits above it")
    if "--graph" in sys.argv:
        for (a, b), n in sorted(edges.items(), key=lambda e: (RANK[e[0][0]], RANK[e[0][1]])):
            if a != b:
                print(f"{a:>9} -> {b:<9} {n}")
    for line in faults:
        print(line)
    return 1 if faults else 0

if __name__ == "__main__":
    sys.exit(main())
