#!/usr/bin/python3
"""File faults: the program run on a copy of data/ with one file broken the way a disk, a modder
or a careless hand breaks it, one row of the table each. For every row it records the exit status,
the report on standard error and whether the old table survived byte for byte, and checks them
against what the game must do; any row that fails fails the run.

When run as root the games run as the unprivileged user nobody (setpriv), so that permissions
mean what they mean to a player; where that cannot be done the rows that rest on permissions are
skipped with a message. The full disk is a small tmpfs, which needs root.

Two rows run the real window (Xvfb): a change made there never removes the player's own
kaldreon.conf.backup, and never replaces a settings file too large to read.

Then the race: two and three games at once on one table, each saving an entry of its own, round
after round; every game must end with status 0 and the table must hold every entry.

The same with a table that two players' directories link, and with the linked table in a
directory where no directory lock, or no lock at all, can be had.

  scripts/file_faults.py [--binary PATH] [--race-rounds N] [--linked-rounds N]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import resource

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kaldreon_bot as bot  # noqa: E402
from soak import FAREWELL, empty_table, table_problem  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOBODY = 65534
# A run that blocks is killed after this; a healthy one takes well under a second, and a few on a
# machine whose every core is busy.
TIMEOUT_S = 30

# Every content file with the machine call that opens it.
CONTENT = [("KALDREON.DAT", "OpenText")] + [(f"KALDREON.LV{n}", "OpenText") for n in range(1, 9)] + [
    ("KALDREON.TXT", "OpenText"), ("KALDREON.SCO", "OpenText"), ("kaldreon.spr", "OpenBytes")]
TEXT_FILES = {name for name, _ in CONTENT if name != "kaldreon.spr"}


def tour_script():
    """Reads every content file: the instructions, a game given up, then cheat mode through all
    eight levels to the ending (cheat games are never entered in the table), Esc on the title."""
    steps = bot.boot() + [(600, "key I tap")] + [(500, "key Space tap")] * 3
    steps += [(700, "key Space tap"), (500, "key Esc tap"), (2500, "key Space tap")]  # a game given up
    steps += [(700, "type X"), (700, "key Space tap")]
    for _ in range(8):
        steps += [(700, "key Space tap"), (500, "key Enter tap"), (700, "key Space tap")]
    return bot.render(steps + [(8000, "key Space tap"), (1000, "key Esc tap")])


def save_script():
    """A normal game that scores, given up, a name entered and saved, then Esc on the title."""
    rng = random.Random(12)
    steps = bot.boot() + bot.start_game() + bot.sensible_play(rng, 15000)
    return bot.render(steps + bot.end_of_game(rng) + bot.leave())


class Row:
    """`script`: "tour", "save", or a function of the game directory giving the script's text;
    `status`: a status, a tuple of them, or "failure" for any but 0 and 124; `args`: more of the
    command line, "{data}" standing for the game directory."""

    def __init__(self, name, script, setup, status, report=None, table="same", needs=(), args=(), env=None,
                 content=False, root_files=(), absent=(), outside=(), kept=()):
        self.name, self.script, self.setup = name, script, setup
        self.status, self.report, self.table, self.needs = status, report, table, needs
        self.args = args
        # More of the environment ("{case}" the row's own directory; None unsets a variable), the
        # content given by --content instead of --data, files given back to root after the game
        # directory was given to nobody, and files that must not be there after the run.
        self.env, self.content, self.root_files, self.absent = env or {}, content, root_files, absent
        # Files that must not appear beside the game directory, and files of the game directory
        # that must be byte for byte as they were.
        self.outside, self.kept = outside, kept


def report_line(code, op, name):
    """The report; an operation of None stands for any ("*")."""
    return f"Runtime error {code:03d} at {op or '*'} {name}."


def reported(expected, err):
    return re.search(re.escape(expected).replace(r"\*", r"\w+"), err) is not None


def rows():
    out = []
    for name, op in CONTENT:
        def missing(d, n=name):
            os.remove(os.path.join(d, n))

        def unreadable(d, n=name):
            os.chmod(os.path.join(d, n), 0)

        def truncated(d, n=name):
            p = os.path.join(d, n)
            size = os.path.getsize(p)
            with open(p, "r+b") as f:
                f.truncate(size // 2)

        def directory(d, n=name):
            os.remove(os.path.join(d, n))
            os.mkdir(os.path.join(d, n))

        def fifo(d, n=name):
            os.remove(os.path.join(d, n))
            os.mkfifo(os.path.join(d, n))

        # The score file read at start-up is the table itself: the rows that remove it leave
        # none to survive.
        gone = "gone" if name == "KALDREON.SCO" else "same"
        out.append(Row(f"{name} missing", "tour", missing, 2, report_line(2, op, name), gone))
        out.append(Row(f"{name} unreadable", "tour", unreadable, 5, report_line(5, op, name),
                       needs=("permissions",)))
        if name in TEXT_FILES:
            # The end of a text file is the end of its text, no error: the game plays on (and may
            # play differently enough for the tour's script to go astray: the script's timeout).
            out.append(Row(f"{name} truncated", "tour", truncated, (0, 124), None))
        else:
            out.append(Row(f"{name} truncated", "tour", truncated, 100, report_line(100, "ReadByte", name)))
        out.append(Row(f"{name} a directory", "tour", directory, 5, report_line(5, op, name), gone))
        # A FIFO would block open() for ever (and SIGTERM could not end it): refused as a file
        # that is not a regular file, error 5.
        out.append(Row(f"{name} a FIFO", "tour", fifo, 5, report_line(5, op, name), gone))

    def read_only_file(d):
        os.chmod(os.path.join(d, "KALDREON.SCO"), 0o444)

    def read_only_dir(d):
        os.chmod(d, 0o555)

    def symlink(d):
        real = os.path.join(os.path.dirname(d), "elsewhere", "real.sco")
        os.makedirs(os.path.dirname(real), exist_ok=True)
        shutil.move(os.path.join(d, "KALDREON.SCO"), real)
        os.symlink(real, os.path.join(d, "KALDREON.SCO"))

    out += [
        Row("no fault: the game saves its table", "save", None, 0, None, "new"),
        # A read-only table is not replaced behind its back: DOS refuses it with error 5.
        # Read-only is the file's mode: no write bit, whoever runs the game.
        Row("KALDREON.SCO read-only", "save", read_only_file, 5, report_line(5, None, "KALDREON.SCO")),
        # With the directory not writable no scratch file can be made; the file itself is
        # writable, so it is written in place rather than the entry lost.
        Row("game directory read-only", "save", read_only_dir, 0, None, "new",
            needs=("permissions",)),
        # The link stays a link: its target is updated.
        Row("KALDREON.SCO a symbolic link", "save", symlink, 0, None, "new through the link"),
        Row("disk full during the save", "save", "full", 101, "Runtime error 101 at ", needs=("tmpfs",)),
        # A failed save leaves no scratch file and names the table in the report.
        Row("disk full: no scratch file left, the table named", "save", "full", 101,
            report_line(101, None, "KALDREON.SCO"), "same, no scratch", needs=("tmpfs",)),
        # Past a file-size limit SIGXFSZ would kill the save (status 153) with no report; the
        # game ignores it, so the write fails and gives the run-time error 101.
        Row("file-size limit during the save", "save", "fsize", 101, "Runtime error 101 at "),
        # A scripted capture that cannot be written ends the run with a message and a status that
        # is not 0.
        Row("--wav into a directory that does not exist", "tour", None, "failure", "nowhere/run.wav",
            args=("--wav", "{data}/nowhere/run.wav")),
        Row("shot onto a full disk", lambda d: "at 1000 shot shot.png\n+100 end\n", "full", "failure",
            "shot.png", needs=("tmpfs",), absent=("shot.png",)),
        # A script's shot is a bare name in the run's current directory (the game directory here):
        # a path out of it is refused before the run starts, and nothing is made there.
        Row("shot ../x.png refused", lambda d: "at 1000 shot ../x.png\n+100 end\n", None, 64,
            "shot needs a bare file name", outside=("x.png",)),
        # ... and a file that is there, even a picture, is never replaced.
        Row("shot over a picture that is there", lambda d: "at 1000 shot ending.png\n+100 end\n",
            lambda d: shutil.copy(os.path.join(ROOT, "docs", "ending.png"), d), 73, "is there already",
            kept=("ending.png",)),
        # F12 onto a full disk says the picture could not be saved, leaves no empty file, and the
        # game plays on to its end.
        Row("F12 onto a full disk", lambda d: bot.render(bot.boot() + [(300, "key F12 tap")] + bot.leave()), "full", 0,
            "could not write", needs=("tmpfs",), absent=("kaldreon-001.png",)),
        # A scratch file another user left in a shared (sticky) directory cannot be removed; the
        # save's own scratch file has a name of its own and never meets it.
        Row("a stale KALDREON.$$$ nobody may remove", "save", stale_scratch, 0, None, "new",
            needs=("permissions",), root_files=(".", "KALDREON.$$$")),
        # A save killed half-way left its scratch file (the game's mark, made before this run took
        # the lock): the run that takes the lock removes it; a player's file named alike stays.
        Row("a killed save's scratch file", "save", killed_scratch, 0, None, "new",
            absent=("KALDREON.$$$.kaldreon-save-Ab12Cd",), kept=("KALDREON.$$$.backup",)),
        # The recording of a run is whole, or not there.
        Row("--record onto a full disk", "tour", "full", 73, "recording could not be written whole",
            needs=("tmpfs",), args=("--record", "{data}/run.rec"), absent=("run.rec",)),
        Row("--record into a directory", "tour", None, 73, "--record",
            args=("--record", "{data}")),
        Row("--record a FIFO", "tour", lambda d: os.mkfifo(os.path.join(d, "run.rec")), 73, "--record",
            args=("--record", "{data}/run.rec")),
        # Settings files that would hold start-up or fill the memory: refused with a warning, the
        # run goes on with the defaults.
        Row("settings file a FIFO", "tour", settings_fifo, (0, 124), "not a regular file",
            env={"XDG_CONFIG_HOME": "{case}/config"}),
        Row("settings file of 2 GB", "tour", settings_huge, (0, 124), "larger than",
            env={"XDG_CONFIG_HOME": "{case}/config"}),
        # The player's data directory cannot be searched: a run-time error, never an abort.
        Row("XDG_DATA_HOME not searchable", "tour", unsearchable_home, 5,
            report_line(5, "OpenText", "KALDREON.SCO"), needs=("permissions",), content=True,
            env={"XDG_DATA_HOME": "{case}/locked"}),
        # The player's directory a link that leads nowhere, or to a file: found and said before
        # the game, which keeps its table nowhere (the content's is never written).
        Row("XDG_DATA_HOME's kaldreon a dangling link", "save", lambda d: home_link(d, "nowhere"), 0,
            "a link that leads nowhere", content=True),
        Row("XDG_DATA_HOME's kaldreon a link to a file", "save", lambda d: home_link(d, "file"), 0,
            "a link to a file", content=True),
        # Nowhere to keep the player's table: the content's is never written; the run says so.
        Row("HOME and XDG_DATA_HOME unset with --content", "save", None, 0, "kept nowhere", content=True,
            env={"HOME": None, "XDG_DATA_HOME": None}),
    ]
    return out


def stale_scratch(d):
    os.chmod(d, 0o1777)
    with open(os.path.join(d, "KALDREON.$$$"), "wb") as f:
        f.write(b"left by another player's game")


def killed_scratch(d):
    for name in ("KALDREON.$$$.kaldreon-save-Ab12Cd", "KALDREON.$$$.backup"):
        path = os.path.join(d, name)
        with open(path, "wb") as f:
            f.write(b"half a table")
        os.utime(path, (time.time() - 600, time.time() - 600))


def home_link(d, to):
    case = os.path.dirname(d)
    os.makedirs(os.path.join(case, "home"))
    target = os.path.join(case, to)
    if to == "file":
        with open(target, "w") as f:
            f.write("a file of the player's\n")
    os.symlink(target, os.path.join(case, "home", "kaldreon"))


def settings_fifo(d):
    config = os.path.join(os.path.dirname(d), "config", "kaldreon")
    os.makedirs(config)
    os.mkfifo(os.path.join(config, "kaldreon.conf"))


def settings_huge(d):
    config = os.path.join(os.path.dirname(d), "config", "kaldreon")
    os.makedirs(config)
    with open(os.path.join(config, "kaldreon.conf"), "wb") as f:
        f.truncate(2 << 30)  # sparse: costs the disk nothing


def unsearchable_home(d):
    locked = os.path.join(os.path.dirname(d), "locked")
    os.makedirs(os.path.join(locked, "kaldreon"))
    os.chmod(locked, 0o600)


def unprivileged_ok(binary):
    """Whether nobody can run the program where it lies."""
    try:
        return subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", binary,
                               "--version"], capture_output=True, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def unmount(path):
    """Unmounts the row's small tmpfs, checked: a busy one (a process of the run not yet gone, a
    loaded machine) is tried again for a while, then detached, so that the clean-up never fails
    on it; one that cannot be unmounted at all stops the harness with the reason."""
    for attempt in range(20):
        r = subprocess.run(["umount", path], capture_output=True, text=True)
        if r.returncode == 0:
            return
        if "busy" not in r.stderr:
            raise RuntimeError(f"umount {path}: {r.stderr.strip()}")
        time.sleep(0.05 * (attempt + 1))
    r = subprocess.run(["umount", "-l", path], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"umount {path}: still busy after 10 s: {r.stderr.strip()}")
    print(f"file faults: {path} stayed busy for 10 s and was detached")


def read_table(path):
    """The table's bytes, or None where there is no regular file to read."""
    if not os.path.isfile(path):  # a FIFO would block the harness as it blocks the game
        return None
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def run_row(row, binary, scripts, work, as_nobody, can_mount):
    """The row's outcome as (verdict, details); its tmpfs unmounted whatever happens."""
    mounts = []
    try:
        return run_row_mounted(row, binary, scripts, work, as_nobody, can_mount, mounts)
    finally:
        for path in mounts:
            if os.path.ismount(path):
                unmount(path)


def run_row_mounted(row, binary, scripts, work, as_nobody, can_mount, mounts):
    if "tmpfs" in row.needs and not can_mount:
        return "skip", "a small tmpfs needs root (HighScoresTest covers the full disk through SetDiskFree)"
    if "permissions" in row.needs and os.geteuid() == 0 and not as_nobody:
        return "skip", "running as root, which ignores permissions, and cannot run the game as nobody"
    case = tempfile.mkdtemp(dir=work)
    data = os.path.join(case, "data")
    mounted = False
    if row.setup == "full":
        os.mkdir(data)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", data], check=True)
        mounted = True
        mounts.append(data)
        for f in os.listdir(os.path.join(ROOT, "data")):
            shutil.copy(os.path.join(ROOT, "data", f), data)
    else:
        shutil.copytree(os.path.join(ROOT, "data"), data)
    with open(os.path.join(data, "KALDREON.SCO"), "wb") as f:
        f.write(empty_table())
    if row.setup == "full":
        # Fill the disk to the last block: the save's scratch file gets nowhere.
        fd = os.open(os.path.join(data, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 512) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
    sco = os.path.join(data, "KALDREON.SCO")
    if callable(row.setup):
        row.setup(data)
    # The table as the run finds it (the harness reads what the game may not).
    before = read_table(sco)
    script = scripts.get(row.script) if isinstance(row.script, str) else os.path.join(case, "script.txt")
    if not isinstance(row.script, str):
        with open(script, "w") as f:
            f.write(row.script(data))
        os.chmod(script, 0o644)
    cmd = [binary, "--headless", "--seed", "3", "--script", script, "--content" if row.content else "--data", data]
    cmd += [a.replace("{data}", data) for a in row.args]
    env = {**os.environ, "XDG_CONFIG_HOME": os.path.join(case, "no-config"), "XDG_DATA_HOME": os.path.join(case, "home")}
    for k, v in row.env.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v.replace("{case}", case)
    if as_nobody:
        subprocess.run(["chown", "-R", "-h", f"{NOBODY}:{NOBODY}", case], check=True)
        for f in row.root_files:
            os.chown(os.path.join(data, f), 0, 0)
        cmd = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + cmd

    def limits():
        if row.setup == "fsize":
            resource.setrlimit(resource.RLIMIT_FSIZE, (256, 256))

    kept = {name: read_table(os.path.join(data, name)) for name in row.kept}
    # The run's current directory is the game directory: a script's shots are written there.
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=limits,
                         start_new_session=True, env=env, cwd=data)
    try:
        out, err = p.communicate(timeout=TIMEOUT_S)
        status = p.returncode if p.returncode >= 0 else 128 - p.returncode
        status_text = str(status)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        status, status_text = None, f"blocked ({TIMEOUT_S} s, killed)"
    os.chmod(data, 0o755)
    for root, dirs, _ in os.walk(case):
        for name in dirs:
            os.chmod(os.path.join(root, name), 0o755)
    after = read_table(sco)
    survived = after == before
    problems = []
    if row.status == "failure":
        if status in (None, 0, 124):
            problems.append(f"status {status_text}, expected a failure")
    else:
        expected = row.status if isinstance(row.status, tuple) else (row.status,)
        if status not in expected:
            problems.append(f"status {status_text}, expected {' or '.join(map(str, expected))}")
    report = err.strip().splitlines()[-1] if err.strip() else ""
    if row.report and not reported(row.report, err):
        problems.append(f"report {report!r}, expected {row.report!r}")
    if status == 0 and out != FAREWELL:
        problems.append(f"standard output {out!r}")
    # A capture that failed after the game's own end (the recording's last lines) follows the farewell.
    if status != 0 and out and not (status == 73 and out == FAREWELL):
        problems.append(f"standard output {out!r} with an error")
    if status == 124 and "stopped 60 s of machine time" not in err:
        problems.append("status 124 without its message")
    if row.table == "same" or row.table == "same, no scratch":
        if not survived:
            problems.append("the old table did not survive byte for byte")
    scratch = [n for n in os.listdir(data) if n.startswith("KALDREON.$$$.kaldreon-save-")]
    if row.table == "same, no scratch" and scratch:
        problems.append(f"{scratch[0]} left behind")
    for name in row.absent:
        if os.path.lexists(os.path.join(data, name)):
            problems.append(f"{name} left behind")
    for name in row.outside:
        if os.path.lexists(os.path.join(case, name)):
            problems.append(f"{name} made outside the game directory")
    for name, bytes_before in kept.items():
        if read_table(os.path.join(data, name)) != bytes_before:
            problems.append(f"{name} was changed")
    if row.table == "gone" and os.path.lexists(sco) and not os.path.isdir(sco) and not stat.S_ISFIFO(
            os.lstat(sco).st_mode):
        problems.append("a table appeared")
    if row.table.startswith("new"):
        if survived or after is None:
            problems.append("the new entry was not saved")
        elif table_problem(data):
            problems.append(table_problem(data))
    if row.table == "new through the link" and not os.path.islink(sco):
        problems.append("the link was replaced by a plain file")
    if mounted:
        unmount(data)
    shutil.rmtree(case, ignore_errors=True)
    table = "none" if before is None and after is None else "kept" if survived else "changed"
    details = f"status {status_text}; {report or 'no report'}; table {table}"
    if problems:
        details += " -- " + "; ".join(problems)
    return ("ok" if not problems else "FAIL"), details


def race_script(name, play_ms=15000):
    """The save script's game, saved under `name`, then Esc on the title."""
    rng = random.Random(12)
    steps = bot.boot() + bot.start_game() + bot.sensible_play(rng, play_ms)
    steps += [(0, "key Esc tap"), (2500, "key Space tap"), (60, f"type {name}"), (500, "key Enter tap"),
              (1500, "key Space tap"), (1000, "key Esc tap")]
    return bot.render(steps)


def race_case(work, players, layout, as_nobody):
    """A fresh case for one round: (the command line's directory option and value, each player's
    environment, the table's path). `layout`: "one directory" (every game on --data DIR), "linked"
    (each player's own directory under --content, its KALDREON.SCO a link to one shared file),
    "unreadable" (the same, the shared file's directory of mode 311: no directory lock, a lock file
    beside the table), "no lock" (mode 111: no directory lock, no lock file, no scratch file: the table
    itself is the lock, and the save merges and writes in place)."""
    case = tempfile.mkdtemp(dir=work)
    data = os.path.join(case, "data")
    shutil.copytree(os.path.join(ROOT, "data"), data)
    base = {**os.environ, "XDG_CONFIG_HOME": os.path.join(case, "config")}
    if layout == "one directory":
        table = os.path.join(data, "KALDREON.SCO")
        with open(table, "wb") as f:
            f.write(empty_table())
        return case, ["--data", data], [base] * players, table
    shared = os.path.join(case, "shared")
    os.mkdir(shared)
    table = os.path.join(shared, "scores")
    with open(table, "wb") as f:
        f.write(empty_table())
    envs = []
    for i in range(players):
        home = os.path.join(case, f"player{i}")
        os.makedirs(os.path.join(home, "kaldreon"))
        os.symlink(table, os.path.join(home, "kaldreon", "KALDREON.SCO"))
        envs.append({**base, "XDG_DATA_HOME": home})
    if as_nobody:
        subprocess.run(["chown", "-R", "-h", f"{NOBODY}:{NOBODY}", case], check=True)
    os.chmod(table, 0o666)
    os.chmod(shared, {"linked": 0o755, "unreadable": 0o311, "no lock": 0o111}[layout])
    return case, ["--content", data], envs, table


def race(binary, work, players, rounds, layout="one directory", as_nobody=False):
    """Rounds of `players` games started at once on one table: a list of what went wrong."""
    names = [f"racer{chr(ord('a') + i)}" for i in range(players)]
    scripts = []
    for name in names:
        scripts.append(os.path.join(work, f"race-{layout.replace(' ', '-')}-{name}.txt"))
        with open(scripts[-1], "w") as f:
            f.write(race_script(name))
        os.chmod(scripts[-1], 0o644)
    problems = []
    for r in range(rounds):
        case, where, envs, table_path = race_case(work, players, layout, as_nobody)
        user = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] if as_nobody else []
        games = [subprocess.Popen(user + [binary, "--headless", "--seed", "3", "--script", s] + where,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
                 for s, env in zip(scripts, envs)]
        for name, game in zip(names, games):
            try:
                out, err = game.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                game.kill()
                out, err = game.communicate()
            if game.returncode != 0 or out != FAREWELL:
                problems.append(f"{layout}, {players} games, round {r + 1}: {name} ended with {game.returncode}: "
                                f"{err.strip()[-200:]!r}")
        os.chmod(os.path.dirname(table_path), 0o755)
        table = read_table(table_path) or b""
        for name in names:
            if name.upper().encode() not in table:
                problems.append(f"{layout}, {players} games, round {r + 1}: {name}'s entry is not in the table")
        bad = table_problem(os.path.dirname(table_path), os.path.basename(table_path))
        if bad:
            problems.append(f"{layout}, {players} games, round {r + 1}: {bad}")
        shutil.rmtree(case, ignore_errors=True)
    return problems


def settings_window_rows(binary, work):
    """The settings file where the player's own files meet the window's writer: (name, verdict,
    details) for each row. Ctrl+Minus in the real window is the change; SIGTERM ends the run, and
    the keeper writes what is left on its way out."""
    from window_test import Player, start_xvfb, wait_for_window  # noqa: E402
    xvfb, display = start_xvfb()
    names = ("kaldreon.conf.backup kept by a write", "a 20 KB settings file kept after a change")
    if xvfb is None:
        return [(n, "skip", display) for n in names]
    out = []
    try:
        p = Player(display)
        for name in names:
            case = tempfile.mkdtemp(dir=work)
            config = os.path.join(case, "config", "kaldreon")
            os.makedirs(config)
            conf = os.path.join(config, "kaldreon.conf")
            if "backup" in name:
                text = b"[machine]\nvolume = 100\n"
                backup = os.path.join(config, "kaldreon.conf.backup")
                with open(backup, "wb") as f:
                    f.write(b"# the player's own copy\n")
                old = os.path.getmtime(backup) - 600  # older than any write in progress could be
                os.utime(backup, (old, old))
            else:
                text = b"[machine]\nvolume = 100\n" + b"# my notes\n" * 2000  # 22 KB: over the limit
            with open(conf, "wb") as f:
                f.write(text)
            env = {**p.env, "SDL_AUDIODRIVER": "dummy", "XDG_CONFIG_HOME": os.path.join(case, "config"),
                   "XDG_DATA_HOME": os.path.join(case, "home")}
            game = subprocess.Popen([binary, "--data", os.path.join(ROOT, "data"), "--seed", "7", "--scale", "1"],
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                window = wait_for_window(p, "^Kaldreon", process=game)
                if window is None:
                    out.append((name, "FAIL", "the window did not appear"))
                    continue
                p.xdotool("windowfocus", "--sync", window)
                time.sleep(0.3)
                p.xdotool("key", "ctrl+minus")
                time.sleep(1.5)
                game.send_signal(signal.SIGTERM)
                _, err = game.communicate(timeout=10)
            finally:
                if game.poll() is None:
                    game.kill()
                    game.communicate()
            with open(conf, "rb") as f:
                now = f.read()
            if "backup" in name:
                ok = os.path.exists(backup) and b"volume = 90" in now
                details = "kept, the change written" if ok else f"backup there: {os.path.exists(backup)}, file {now[:80]!r}"
            else:
                said = err.count("the changes count for this run only")
                ok = now == text and said == 1
                details = "kept byte for byte, said once" if ok else f"file kept: {now == text}, said {said} times: {err!r}"
            out.append((name, "ok" if ok else "FAIL", details))
    finally:
        xvfb.kill()
        xvfb.wait()
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kaldreon"))
    ap.add_argument("--race-rounds", type=int, default=10, help="rounds of each race on one directory (default 10)")
    ap.add_argument("--linked-rounds", type=int, default=50,
                    help="rounds of each race on a table linked from the players' directories (default 50)")
    args = ap.parse_args()
    root = os.geteuid() == 0
    as_nobody = root and unprivileged_ok(args.binary)
    can_mount = False
    with tempfile.TemporaryDirectory(prefix="kaldreon-faults-") as work:
        os.chmod(work, 0o755)
        if root:
            probe = os.path.join(work, "probe")
            os.mkdir(probe)
            can_mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                                       stderr=subprocess.DEVNULL).returncode == 0
            if can_mount:
                unmount(probe)
        scripts = {}
        for name, text in (("tour", tour_script()), ("save", save_script())):
            scripts[name] = os.path.join(work, name + ".txt")
            with open(scripts[name], "w") as f:
                f.write(text)
            os.chmod(scripts[name], 0o644)
        if root and not as_nobody:
            print("file faults: running as root and cannot run the game as nobody: the permission rows are skipped")
        counts = {}
        table = rows()
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda r: run_row(r, args.binary, scripts, work, as_nobody, can_mount), table))
        for row, (verdict, details) in zip(table, results):
            counts[verdict] = counts.get(verdict, 0) + 1
            print(f"{verdict:6} {row.name:52} {details}")
        for name, verdict, details in settings_window_rows(args.binary, work):
            counts[verdict] = counts.get(verdict, 0) + 1
            print(f"{verdict:6} {name:52} {details}")
        print("file faults: " + ", ".join(f"{n} {v}" for v, n in sorted(counts.items())))
        raced = []
        races = [(2, "one directory"), (3, "one directory"), (2, "linked")]
        if as_nobody or not root:
            races += [(2, "unreadable"), (2, "no lock")]
        else:
            print("file faults: running as root and cannot run the game as nobody: the races on locked "
                  "directories are skipped")
        for players, layout in races:
            rounds = args.linked_rounds if layout != "one directory" else args.race_rounds
            lost = race(args.binary, work, players, rounds, layout, as_nobody and layout != "one directory")
            raced += lost
            print(f"race: {players} games at once on one table ({layout}), {rounds} rounds: "
                  f"{'no entry lost, no save failed' if not lost else f'{len(lost)} faults'}")
        for problem in raced[:20]:
            print("  " + problem)
    return 1 if counts.get("FAIL") or raced else 0


if __name__ == "__main__":
    sys.exit(main())
