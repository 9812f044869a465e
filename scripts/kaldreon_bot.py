"""Input scripts for whole games of Kaldreon, written as a player would play them, for the soak,
the file-fault table and the real-window test. A script is a list of (delay in ms, action) pairs;
`render` turns it into the machine's script text ("+MS ACTION" lines).

The game flow the scripts rely on: Space skips the intro and starts a game from the title; the
level pages, the game-over wait and the table wait for Space (or Esc, or the left button); Esc in
play gives up the game, on the title or in the name entry it leaves the program. A name typed on
the title starts a game whose level page ignores letters, so a name followed by three clicks
leaves both the name entry and the title in the play of a new game.
"""

import random

# Letters that do nothing in play (P pauses, S switches the sound) and, typed in lower case,
# nothing special on the title (a capital X is the cheat key).
NAME_CHARS = "abcdefghijklmnoqrtuvwyz0123456789"
MOVE_KEYS = ["Left", "Right", "Up", "Down", "Home", "End", "PgUp", "PgDn"]


def render(steps):
    return "".join(f"+{max(0, int(ms))} {action}\n" for ms, action in steps)


def boot():
    """From power-on to the title page: the intro skipped."""
    return [(300, "key Space tap")]


def start_game(cheat=False):
    """From the title to the play of level 1 (with cheat mode: the notice page first)."""
    steps = []
    if cheat:
        steps += [(700, "type X"), (700, "key Space tap")]
    else:
        steps += [(700, "key Space tap")]
    return steps + [(700, "key Space tap")]


def sensible_play(rng, ms):
    """Fires with the left button a few times a second while steering with the mouse, sweeping
    the field, the way a careful player holds the middle."""
    steps, t, dx = [], 0, rng.choice([-6, 6])
    while t < ms:
        if rng.random() < 0.08:
            dx = -dx
        steps += [(60, f"mouse move {dx} 0"), (30, "mouse left down"), (40, "mouse left up")]
        if rng.random() < 0.2:
            steps.append((20, f"mouse move 0 {rng.choice([-8, 8])}"))
        t += 130
    return steps


def random_play(rng, ms, cheat=False, allow_esc=False):
    """Random keys, motion and buttons: the game keys, a pause now and then (left with Space),
    the sound switch, in cheat mode the level skip; Esc only when asked for."""
    steps, t, held = [], 0, set()
    while t < ms:
        delay = rng.choice([0, 10, 20, 50, 100, 200])
        r = rng.random()
        if r < 0.3:
            key = rng.choice(MOVE_KEYS)
            if key in held:
                held.discard(key)
                steps.append((delay, f"key {key} up"))
            else:
                held.add(key)
                steps.append((delay, f"key {key} down"))
        elif r < 0.55:
            steps.append((delay, "key Space tap"))
        elif r < 0.7:
            steps.append((delay, f"mouse move {rng.randint(-30, 30)} {rng.randint(-20, 20)}"))
        elif r < 0.8:
            steps += [(delay, "mouse left down"), (rng.choice([10, 40, 80]), "mouse left up")]
        elif r < 0.83:
            steps += [(delay, "key P tap"), (rng.choice([100, 400]), "key Space tap")]
        elif r < 0.85:
            steps.append((delay, "key S tap"))
        elif r < 0.88:
            steps += [(delay, "mouse right down"), (50, "mouse right up")]
        elif r < 0.9 and cheat:
            steps += [(delay, "key Enter tap"), (400, "key Space tap"), (400, "key Space tap")]
        elif r < 0.91 and allow_esc:
            steps.append((delay, "key Esc tap"))
        t += delay + 50
    for key in sorted(held):
        steps.append((10, f"key {key} up"))
    return steps


def name_entry(rng, length=None):
    """A name of 30 or more characters typed with mistakes put right by Backspace, then Enter."""
    length = length or rng.randint(30, 40)
    steps = []
    typed = 0
    while typed < length:
        chunk = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(3, 9)))
        steps.append((60, f"type {chunk}"))
        typed += len(chunk)
        if rng.random() < 0.5:
            steps += [(50 * len(chunk) + 20, "key Backspace tap")] + [(60, "key Backspace tap")] * rng.randint(0, 3)
        else:
            steps.append((50 * len(chunk), "key Backspace tap"))
            steps.append((60, f"type {rng.choice(NAME_CHARS)}"))
    return steps + [(500, "key Enter tap")]


def end_of_game(rng, name_length=None):
    """From play to the play of a new game, whatever the score: give up, leave the game-over
    wait, type a name (saved when the score made the table, else it starts a game from the
    title), then three clicks: table -> title -> new game -> play, or level page -> play."""
    return ([(0, "key Esc tap"), (2500, "key Space tap")] + name_entry(rng, name_length) +
            [(1500, "key Space tap"), (800, "key Space tap"), (800, "key Space tap")])


def leave():
    """From the play of a game that scored nothing to the program's end: give up, leave the
    game-over wait, Esc on the title (the first Esc already quits when it lands on the title)."""
    return [(300, "key Esc tap"), (2500, "key Space tap"), (1000, "key Esc tap"), (1000, "key Esc tap")]
