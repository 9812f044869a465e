#!/usr/bin/env python3
"""Checks that every folder of src/ includes only folders below it (or itself).

The order, bottom to top: base, machine, state, platform, gfx, content, game, screens, shell.
machine/ is the emulated PC and knows no game; its backends (sdl/, headless/, web/) count as part
of it. The game sees the machine only as Machine: the host view (machine_host.h) and the backends
are for the machine itself and the program's entry (src/shell/main.cpp, config_options and player_options). Prints the folder graph
with --graph; exits 1 naming every include that breaks either rule.
"""
import pathlib
import re
import sys

ORDER = ["base", "machine", "state", "platform", "gfx", "content", "game", "screens", "shell"]
RANK = {name: i for i, name in enumerate(ORDER)}
HOST_SIDE = ("machine/machine_host.h", "machine/headless/", "machine/sdl/", "machine/web/")
# The program's entry: the command line and the settings file under it.
ENTRY = ("shell/main.cpp", "shell/config_options.h", "shell/config_options.cpp", "shell/player_options.h",
         "shell/player_options.cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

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
        for inc in INCLUDE.findall(f.read_text()):
            dst = folder(inc)
            if dst not in RANK:
                continue
            if src not in RANK:
                faults.append(f"{rel}: folder {src} is not in the layer order")
                continue
            edges.setdefault((src, dst), 0)
            edges[(src, dst)] += 1
            if src != "machine" and rel not in ENTRY and inc.startswith(HOST_SIDE):
                faults.append(f"src/{rel} includes {inc}: only the machine and the program's entry see the host side")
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
