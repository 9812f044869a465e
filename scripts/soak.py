#!/usr/bin/python3
"""Soak: a bot plays whole games of Kaldreon on the sanitizer build and checks each one.

Games, each a run of the program on the game directory its worker keeps (a copy of data/ whose
table starts empty, so that the entries of later games push the earlier ones down): normal and
cheat mode, sensible and random input, a name of 30 or more characters with Backspace, and now
and then an Esc at a random point (which may leave the program from the title or the name entry).
Every run must end with status 0 and the farewell, or 124 when the bot's open-loop script went
astray (a game lost before the bot gave it up); no sanitizer report; the table well formed after
every game: 20 CR LF lines of names and scores, the scores in order, no scratch file left.

Then one long run plays many games in a row in one process (kaldreon-soak-run: the headless run
in a few lines), every 5th game's start marked by a screenshot the bot watches for (few: each is an
allocation the game itself never makes), with the same checks, on the sanitizer build, again on the
normal build, and on the program itself (`kaldreon --headless`), whose resident memory must be flat
from the 10th game on, as must the normal build's.

  scripts/soak.py [--games N] [--chain M] [--seed S] [--jobs J] [--curve K]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kaldreon_bot as bot  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAREWELL = "So long and thanx for fightin' this fish.\n\n"
SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                              r"UndefinedBehaviorSanitizer|SUMMARY: ")
NAME_LINE = re.compile(rb"[\x20-\x7e]{30}(     [1-8]|   ALL)")
SANITIZER_ENV = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
}
# Memory may wander by this much past its 10th-game figure (allocator pages, sanitizer
# bookkeeping), never grow with the games.
RSS_SLACK_KB = 2048


def empty_table():
    return b"".join(b"Nobody".ljust(30) + b"     1\r\n0\r\n" for _ in range(10))


def table_problem(data_dir, table="KALDREON.SCO"):
    """What is wrong with the game directory's table after a game, or None."""
    stem = table.rsplit(".", 1)[0] if "." in table else table
    left = [n for n in os.listdir(data_dir) if n.startswith(stem + ".$$$.kaldreon-save-")]  # a save's own scratch
    if left:
        return f"the scratch file {left[0]} was left behind"
    with open(os.path.join(data_dir, table), "rb") as f:
        table = f.read()
    if not table.endswith(b"\r\n"):
        return "the table does not end with CR LF"
    lines = table[:-2].split(b"\r\n")
    if len(lines) != 20:
        return f"{len(lines)} lines instead of 20"
    scores = []
    for k in range(10):
        name, score = lines[2 * k], lines[2 * k + 1]
        if not NAME_LINE.fullmatch(name):
            return f"entry {k + 1}: name {name!r} is not 30 characters and a level"
        if not re.fullmatch(rb"[0-9]{1,5}", score) or int(score) > 65535:
            return f"entry {k + 1}: score {score!r}"
        scores.append(int(score))
    if scores != sorted(scores, reverse=True):
        return f"scores out of order: {scores}"
    return None


def game_script(rng):
    """One game from power-on to the program's end, and what kind of game it is."""
    cheat = rng.random() < 0.25
    sensible = rng.random() < 0.5
    steps = bot.boot()
    if rng.random() < 0.1:  # the pages of the title first
        steps += [(600, "key H tap"), (600, "key Space tap")] if rng.random() < 0.5 else \
                 [(600, "key I tap")] + [(500, "key Space tap")] * 3
    steps += bot.start_game(cheat)
    play_ms = rng.randint(2000, 30000)
    steps += bot.sensible_play(rng, play_ms) if sensible else bot.random_play(rng, play_ms, cheat)
    steps += bot.end_of_game(rng) + bot.leave()
    if rng.random() < 0.15:  # Esc at a random point
        at = rng.randrange(len(steps))
        steps.insert(at, (rng.randint(0, 300), "key Esc tap"))
    kind = ("cheat" if cheat else "normal") + "/" + ("sensible" if sensible else "random")
    return bot.render(steps), kind


def run_game(binary, data_dir, seed, work):
    rng = random.Random(seed)
    text, kind = game_script(rng)
    script = os.path.join(work, f"game{seed}.txt")
    with open(script, "w") as f:
        f.write(text)
    before = open(os.path.join(data_dir, "KALDREON.SCO"), "rb").read()
    r = subprocess.run([binary, "--headless", "--seed", str(seed), "--script", script, "--data", data_dir],
                       capture_output=True, text=True, env={**os.environ, **SANITIZER_ENV}, timeout=600)
    problems = []
    if SANITIZER_REPORT.search(r.stderr):
        problems.append("sanitizer report:\n" + r.stderr[-3000:])
    if r.returncode == 0:
        if r.stdout != FAREWELL:
            problems.append(f"status 0 without the farewell: {r.stdout!r}")
    elif r.returncode == 124:
        if "stopped 60 s of machine time" not in r.stderr:
            problems.append(f"status 124 without its message: {r.stderr[-500:]!r}")
    else:
        problems.append(f"status {r.returncode}: {r.stderr[-1500:]}")
    bad_table = table_problem(data_dir)
    if bad_table:
        problems.append(bad_table)
    after = open(os.path.join(data_dir, "KALDREON.SCO"), "rb").read()
    if problems:
        keep = os.path.join(tempfile.gettempdir(), f"kaldreon-soak-failed-{seed}.txt")
        shutil.copy(script, keep)
        problems.append(f"(script kept as {keep}; data dir {data_dir})")
    os.remove(script)
    return seed, kind, r.returncode, after != before, problems


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def chained_run(binary, games, seed, work, mark_every=1):
    """Many games in one process; resident memory at the start of each."""
    work = tempfile.mkdtemp(dir=work)
    data_dir = os.path.join(work, "chain-data")
    shutil.copytree(os.path.join(ROOT, "data"), data_dir)
    with open(os.path.join(data_dir, "KALDREON.SCO"), "wb") as f:
        f.write(empty_table())
    marks = os.path.join(work, "marks")
    os.mkdir(marks)
    rng = random.Random(seed)
    steps = bot.boot() + bot.start_game()
    for k in range(games):
        if k % mark_every == 0:
            steps.append((0, f"shot {k:05d}.png"))  # written in the run's directory: marks
        # Short games: a bot that lost all its lives before it gives up would go astray.
        steps += bot.sensible_play(rng, rng.randint(3000, 9000)) if k % 2 == 0 else \
            bot.random_play(rng, rng.randint(3000, 9000))
        steps += bot.end_of_game(rng)
    steps.append((0, f"shot {games:05d}.png"))
    steps += bot.leave()
    script = os.path.join(work, "chain.txt")
    with open(script, "w") as f:
        f.write(bot.render(steps))
    env = {**os.environ, **SANITIZER_ENV}
    if os.path.basename(binary) == "kaldreon":  # the program itself, as a player runs it
        command = [binary, "--headless", "--no-config", "--seed", str(seed), "--script", script, "--data", data_dir]
    else:
        command = [binary, str(seed), script, data_dir]
    p = subprocess.Popen(command, cwd=marks, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    expected = sorted(set(range(0, games, mark_every)) | {games})
    rss, problems, seen = {}, [], 0
    while True:
        done = p.poll() is not None
        while seen < len(expected) and os.path.exists(os.path.join(marks, f"{expected[seen]:05d}.png")):
            value = rss_kb(p.pid)
            if value is not None:
                rss[expected[seen]] = value
            bad = table_problem(data_dir)
            if bad:
                problems.append(f"before game {expected[seen] + 1}: {bad}")
            seen += 1
        if done:
            break
        time.sleep(0.002)
    out, err = p.communicate()
    if SANITIZER_REPORT.search(err):
        problems.append("sanitizer report:\n" + err[-3000:])
    if p.returncode != 0 or out != FAREWELL:
        problems.append(f"status {p.returncode}, output {out!r}: {err[-800:]}")
    if seen < len(expected):
        problems.append(f"only about {expected[max(0, seen - 1)]} of {games} games were played (the bot went astray)")
    return rss, problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--games", type=int, default=30)
    ap.add_argument("--chain", type=int, default=30, help="games in the one long run (0: none)")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build-sanitize", "kaldreon"))
    ap.add_argument("--chain-binary", default=os.path.join(ROOT, "build-sanitize", "kaldreon-soak-run"),
                    help="the long run on the sanitizer build")
    ap.add_argument("--memory-binary", default=os.path.join(ROOT, "build", "kaldreon-soak-run"),
                    help="the long run on the normal build")
    ap.add_argument("--program-binary", default=os.path.join(ROOT, "build", "kaldreon"),
                    help="the long run on the program itself (kaldreon --headless)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--curve", type=int, default=0, help="print the long run's memory every N games")
    ap.add_argument("--mark-every", type=int, default=5, help="games between the long run's markers")
    args = ap.parse_args()
    start = time.time()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kaldreon-soak-") as work:
        jobs = max(1, min(args.jobs, args.games))
        dirs = []
        for j in range(jobs):
            d = os.path.join(work, f"data{j}")
            shutil.copytree(os.path.join(ROOT, "data"), d)
            with open(os.path.join(d, "KALDREON.SCO"), "wb") as f:
                f.write(empty_table())
            dirs.append(d)
        counts = {}
        statuses = {}
        entered = 0

        def worker(j):
            # Each worker keeps its own directory: its games follow one another on one table.
            return [run_game(args.binary, dirs[j], seed, work)
                    for seed in range(args.seed + j, args.seed + args.games, jobs)]

        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for results in pool.map(worker, range(jobs)):
                for seed, kind, code, changed, problems in results:
                    counts[kind] = counts.get(kind, 0) + 1
                    statuses[code] = statuses.get(code, 0) + 1
                    entered += changed
                    if problems:
                        failures += 1
                        print(f"soak: game with seed {seed} ({kind}) FAILED:\n  " + "\n  ".join(problems))
        print(f"soak: {args.games} games, {failures} failed; "
              + ", ".join(f"{n} {k}" for k, n in sorted(counts.items()))
              + "; exit statuses " + ", ".join(f"{c}: {n}" for c, n in sorted(statuses.items()))
              + f"; {entered} names entered in the table")

        if args.chain > 0:
            # The long run goes through kaldreon-soak-run (the program's headless run, its machine
            # made in a few lines) on the sanitizer build for its reports and on the normal build
            # for its memory, and through the program itself (`kaldreon --headless`, which keeps
            # the speaker's changes only for a WAV file) for its memory. The sanitizer holds freed
            # memory in its quarantine (up to 256 MB), so its figures are shown and not judged.
            for label, binary, judged in (("sanitizer build", args.chain_binary, False),
                                          ("normal build", args.memory_binary, True),
                                          ("program itself", args.program_binary, True)):
                if not os.path.exists(binary):
                    print(f"soak: long run FAILED: no {binary}")
                    failures += 1
                    continue
                rss, problems = chained_run(binary, args.chain, args.seed, work, args.mark_every)
                later = [v for k, v in rss.items() if k >= 10]
                if later:
                    base = rss[min(k for k in rss if k >= 10)]
                    growth = max(later) - base
                    print(f"soak: one run of {args.chain} games on the {label}: resident memory "
                          f"{rss[min(rss)]} kB at the first game, {base} kB at the 10th, "
                          f"{min(later)}..{max(later)} kB after it, {rss[max(rss)]} kB at the end")
                    if args.curve:
                        print("soak:   by game: " + ", ".join(
                            f"{k}: {rss[k]}" for k in sorted(rss) if k % args.curve == 0 or k == max(rss)))
                    if judged and growth > RSS_SLACK_KB:
                        problems.append(f"resident memory grew by {growth} kB from the 10th game on")
                for p in problems:
                    print(f"soak: long run on the {label} FAILED: " + p)
                failures += bool(problems)
    print(f"soak: {'passed' if failures == 0 else 'FAILED'} in {time.time() - start:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
