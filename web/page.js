// The page around the game: the machine's options from the address (checked, each wrong one
// named), the loading with its progress, the one running copy per browser (Web Locks), what the
// machine has to say (the mouse, the kept files, the script's shots, the pause while away, the
// end and "Play again"), the touch screen's controls, the menu, fullscreen with the Esc key kept,
// and the service worker that lets a reload play offline. window.kaldreon holds the same for
// whoever drives the page (the browser tests).
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const canvas = $('canvas');
  const hint = $('hint');
  const status = $('status');
  const shots = $('shots');
  const output = $('console');
  const overlay = $('overlay');
  const overlayText = $('overlay-text');
  const progress = $('progress');
  const lastLines = $('last');
  const overlayButtons = $('overlay-buttons');
  const page = (window.kaldreon = {
    shots: {}, audio: null, store: null, ended: null, firstPicture: null, log: [], errors: [], warnings: [],
    pauses: [], state: 'loading', loaded: 0, menuHook: null, storeWords: [],
  });

  // ---- the page's voice ----
  const say = (text) => {
    page.log.push(text);
    output.hidden = false;
    output.textContent += text + '\n';
  };
  // The overlay over the picture: a sentence, the last lines of the program, buttons.
  const show = (text, buttons, lines) => {
    overlay.hidden = false;
    overlayText.textContent = text;
    progress.hidden = true;
    lastLines.hidden = !lines;
    lastLines.textContent = lines || '';
    overlayButtons.textContent = '';
    for (const [label, action] of buttons || []) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.addEventListener('click', action);
      overlayButtons.appendChild(b);
    }
    hint.textContent = text;
  };
  const hide = () => (overlay.hidden = true);
  const fail = (text) => {
    page.state = 'failed';
    page.errors.push(text);
    show(text, [['Reload', () => location.reload()]]);
  };

  // ---- the address's options: each checked, the wrong ones named with what is allowed ----
  // The run's own (seed, fps, script) are checked here. Every other is one of the player's
  // settings, NAME=VALUE as the settings file names them (older names too): the machine's settings
  // table checks them once it is loaded, before the run.
  const whole = (v, lo, hi) => /^\d{1,10}$/.test(v) && Number(v) >= lo && Number(v) <= hi;
  const kOptions = {
    'seed': {allowed: 'a whole number from 0 to 4294967295', args: (v) => (whole(v, 0, 4294967295) ? ['--seed', v] : null)},
    'fps': {allowed: 'a whole number of frames a second from 1 to 1000', args: (v) => (whole(v, 1, 1000) ? ['--fps', v] : null)},
    'script': {allowed: 'the address of an input script', args: (v) => (v ? [] : null)},
    // A board entry to watch: its number only; its recording is fetched from the board that
    // serves this page, as data.
    'watch': {allowed: 'the number of an entry of the board', args: (v) => (/^[0-9]{1,18}$/.test(v) ? [] : null)},
    // The online board this tab may send its games to (after each one, on the player's word).
    'board': {allowed: 'the address of an online board (http:// or https://)',
      args: (v) => (/^https?:\/\/[^\s"'<>#]+$/.test(v) && v.length <= 256 ? ['--board'] : null)},
  };
  const args = [];
  const wrong = [];
  const settings = [];  // the address's settings, [name, value]
  const refusal = (name, value, allowed) =>
    'The address\'s option ' + name + '=' + value + ' is not allowed: ' + name + ' must be ' + allowed + '.';
  for (const [name, value] of params) {
    const option = kOptions[name];
    if (!option) {
      settings.push([name, value]);
      continue;
    }
    const a = option.args(value);
    if (a === null) wrong.push(refusal(name, value, option.allowed));
    else args.push(...a);
  }
  // ---- the player's settings of an earlier visit, under what the address says ----
  // Kept as the lines the machine hands over; the machine reads them back, and lets go with a
  // word of any that no longer reads (an older page's).
  const kKept = 'kaldreon.settings';
  // A run of a link's script is the machine as the address says, and keeps nothing in this
  // browser (as a replay keeps nothing on the desktop): no table, no pictures, no menu choices.
  const scripted = params.has('script');
  let kept = '';
  try {
    kept = scripted ? '' : localStorage.getItem(kKept) || '';
  } catch (e) {
    kept = '';  // no storage for this page: nothing was kept
  }
  if (kept) args.push('--kept', kept);
  page.kept = () => kept;
  const refuse = (lines) => {
    page.errors.push(...lines);
    page.state = 'refused';
    show(lines.join(' '), [['Play without it', () => {
      const p = new URLSearchParams(location.search);
      for (const line of lines) p.delete(line.match(/option ([^=]+)=/)[1]);
      location.search = p.toString();
    }]]);
  };
  if (wrong.length) return refuse(wrong);
  // The address's settings through the machine's table: false when one is refused.
  const checkSettings = () => {
    const check = (name, value) => Module.ccall('kal_setting_check', 'string', ['string', 'string'], [name, value]);
    const bad = [];
    const unknown = [];
    for (const [name, value] of settings) {
      const why = check(name, value);
      if (why === 'unknown') {
        if (!unknown.includes(name)) unknown.push(name);
      } else if (why) {
        bad.push(refusal(name, value, why));
      } else {
        args.push('--set', name + '=' + value);
      }
    }
    // Options of no meaning here (a link's tracking tag) are named once, in one line under the
    // picture, never over it.
    if (unknown.length) {
      const warning = 'Left out of the address: ' + unknown.map((n) => '"' + n + '"').join(', ') +
          ' (Kaldreon knows ' + Object.keys(kOptions).join(', ') + ', ' +
          Module.ccall('kal_setting_names', 'string', [], []) + ').';
      page.warnings.push(warning);
      $('address-note').textContent = warning;
    }
    if (bad.length) refuse(bad);
    return !bad.length;
  };

  // ---- sound starts with the player's own first key, click or touch ----
  // A pad's first press is the player's too (the hint moves on), but browsers let no pad start
  // the sound, so the hint then says what does.
  let touched = false, padPressed = false;
  const free = () => (touched ? (document.body.classList.contains('touch') ?
      'Drag on the picture to steer, tap it to fire; the stick is the cursor keys.' :
      'Click the picture to steer with the mouse.') :
      padPressed ? 'The pad plays: the D-pad or the stick steers, Back opens the machine menu. ' +
          'A key, click or touch starts the sound.' :
      'Press a key, click, touch or press a pad\'s button to begin: the sound starts with a key, click or touch.');
  const begun = () => {
    if (page.state === 'running' && !document.pointerLockElement) hint.textContent = free();
  };
  for (const type of ['keydown', 'mousedown', 'touchstart']) {
    window.addEventListener(type, () => {
      if (touched) return;
      touched = true;
      begun();
    }, true);
  }

  const kScriptKeepsNothing = 'A scripted run keeps nothing in this browser: no high-score entry, no file, no ' +
      'menu choice (its pictures are offered here to download).';

  // ---- the machine ----
  let keepOffline = () => {};  // the offline copy, set up below
  let lettersSoon = 0, lettersByThemselves = false;
  const body = document.body;
  const Module = {
    canvas,
    kalKeepNothing: scripted,
    fullscreenTarget: $('stage'),
    arguments: args,
    noInitialRun: true,
    preRun: [],
    print: (text) => page.log.push(text),
    printErr: say,
    onPointer: (captured) => {
      if (page.state !== 'running') return;
      // Esc here frees the pointer only; with the pointer free it would give the game up, so no
      // hint names it then.
      hint.textContent = captured ? 'The mouse steers the ship; Esc or the middle button gives it back (the game goes on).' :
          free();
    },
    onStore: (ok, text) => {
      page.store = {ok, text};
      page.storeWords.push(text);
      status.textContent = text;
      status.classList.toggle('failed', !ok);
    },
    onShot: (name, image, png) => {
      page.shots[name] = {image, png};
      if (!png) return;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([png], {type: 'image/png'}));
      a.download = name;
      a.textContent = name;
      shots.appendChild(a);
    },
    onAudio: (stats) => (page.audio = stats),
    onVolume: (percent) => (page.volume = percent),
    // The machine's own notes (the volume its keys set), for a while; then the hint again.
    onNote: (text) => {
      page.note = text;
      if (page.state === 'running') hint.textContent = text || free();
    },
    onFirstPicture: () => {
      if (page.firstPicture === null) page.firstPicture = performance.now();
      keepOffline();
      page.state = 'running';
      hide();
      const script = params.get('script');
      hint.textContent = !script ? free() : 'Playing ' + (script.startsWith('data:') ? 'an input script' : script) +
          ' on the machine\'s own clock.';
      if (script) {
        page.store = {ok: true, text: kScriptKeepsNothing};
        status.textContent = kScriptKeepsNothing;
        status.classList.remove('failed');
      }
    },
    // A touch screen offers its letters by itself while the game waits for typed characters (a
    // name, a letter to choose on the title page), after a moment so that a quick look at the
    // buffer shows nothing; they go again with the wait, unless the player opened them.
    onPadPress: () => {
      if (touched || padPressed) return;
      padPressed = true;
      begun();
    },
    onTyping: (wanted) => {
      page.typing = wanted;
      clearTimeout(lettersSoon);
      if (!wanted) {
        if (lettersByThemselves) $('letters').hidden = true;
        lettersByThemselves = false;
      } else if (body.classList.contains('touch')) {
        lettersSoon = setTimeout(() => {
          if (!page.typing || !$('letters').hidden) return;
          $('letters').hidden = false;
          lettersByThemselves = true;
        }, 300);
      }
    },
    onKeep: (choices) => {
      kept = choices;
      if (scripted) return;
      try {
        localStorage.setItem(kKept, choices);
        page.choicesLost = false;
      } catch (e) {
        // The game goes on as chosen; the player hears once that the choices will not last.
        console.log('kaldreon: the menu\'s choices are not kept: ' + e);
        if (page.choicesLost) return;
        page.choicesLost = true;
        status.textContent = 'The menu\'s choices could not be kept in this browser (' +
            (/quota/i.test(String(e && e.name) + String(e)) ? 'its storage for this page is full' : 'it keeps nothing for this page') +
            '): they last until the page is closed.';
        status.classList.add('failed');
      }
    },
    // Each pause says what it is and how to go on. The menus are drawn where the player looks
    // (the machine's over the picture, the page's beside it), so only the hint says so.
    onPause: (info) => {
      page.pauses.push(info);
      page.paused = info.paused;
      if (!info.paused) {
        if (page.state !== 'running') return;
        hide();
        hint.textContent = free();
      } else if (info.why === 'hidden') {
        show('Paused while the tab is hidden: Kaldreon goes on where it stopped when you come back.');
      } else if (info.why === 'blurred') {
        show('Paused while this window is not in front: click or touch the page to go on.');
      } else if (info.why === 'menu') {
        hint.textContent = 'Paused in the machine menu: choose Resume, or press Menu, F1, Esc or a pad\'s Back to go on.';
      } else {
        hint.textContent = 'Paused while the menu is open: choose Resume, or press Menu again to go on.';
      }
    },
    // A game is over (on) and may be sent to the board, until the next one starts (off).
    onOffer: (on) => boardOffer(on),
    // The machine menu's Send game to board: the button's click, where there is a game to send.
    onSendGame: () => (boardButton.hidden ? say(page.board ? 'No game to send to the board yet.' :
      'No online board is set: the address takes board=URL.') : boardButton.click()),
    onEnd: (code) => {
      page.ended = code;
      page.state = 'ended';
      const lines = page.log.slice(-6).join('\n');
      const text = 'Kaldreon has ended' + (code ? ' (status ' + code + ')' : '') + '.';
      if (lock.handingOver) return lock.handOver();
      show(text, [['Play again', playAgain]], lines);
    },
    onAbort: (what) => {
      page.state = 'failed';
      fail('Kaldreon stopped with an internal error (' + what + '). Reload the page to play again.');
    },
    onRuntimeInitialized: () => {
      page.runtime = true;
      if (!checkSettings()) return;
      lock.whenHeld(() => run());
    },
  };
  window.Module = Module;

  let runs = 0;
  const run = () => {
    runs++;
    page.ended = null;
    page.state = 'starting';
    show('Starting…');
    Module.callMain(args.slice());
  };
  // A run after the first, in the same page: what it wrote is kept first, so the new run reads
  // the table as it was saved.
  const playAgain = () => {
    if (page.state !== 'ended') return;
    page.state = 'starting';
    const go = () => (Module.kalPage && Module.kalPage.syncing() ? setTimeout(go, 50) : run());
    go();
  };
  page.playAgain = playAgain;

  // ---- one running copy per browser ----
  // The table has one keeper at a time, so that two tabs never write over each other's entries:
  // the tab that holds the lock plays; another one says so and may take over, and the first then
  // ends its run (its table kept first) and hands the lock on.
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('kaldreon') : null;
  const lock = {
    held: false,
    waiting: false,
    release: null,
    handingOver: false,
    whenHeld(start) {
      if (this.held) return start();
      if (!navigator.locks) return channel ? this.claim(start) : ((this.held = true), start());
      // A reload may come before the page it replaces has let go: ask again shortly first.
      const attempt = (tries) => navigator.locks.request('kaldreon-table', {ifAvailable: true}, (l) => {
        if (l) return this.keep(start);
        if (tries > 0) setTimeout(() => attempt(tries - 1), 500);
        else this.busy(start);
        return null;
      });
      attempt(2);
    },
    keep(start) {
      this.held = true;
      return new Promise((release) => {
        this.release = release;
        start();
      });
    },
    // Without Web Locks (a page not served over https or from this machine) the tabs agree over
    // the channel: a tab claims the table, and plays when no tab says it holds it and no earlier
    // claim of another is standing in the same moment (the lower mark goes first); the holder
    // answers every claim and says when it lets go. The game's own merge at each save keeps what
    // another tab kept meanwhile.
    id: Math.random(),
    claiming: null,
    claim(start) {
      this.claiming = {start, lost: false};
      channel.postMessage({type: 'claim', id: this.id});
      setTimeout(() => {
        const c = this.claiming;
        this.claiming = null;
        if (c.lost) return this.busy(start);
        this.held = true;
        this.noLocks = true;
        status.textContent = 'This browser offers no Web Locks here, so the tabs take turns by telling each other: ' +
            'one tab at a time plays and keeps the high-score table.';
        start();
      }, 400);
    },
    heard(m) {
      if (m.type === 'claim' && this.held) channel.postMessage({type: 'held'});
      else if (m.type === 'claim' && this.claiming && m.id < this.id) this.claiming.lost = true;
      else if (m.type === 'held' && this.claiming) this.claiming.lost = true;
      else if (m.type === 'released' && this.waiting && !navigator.locks) {
        this.waiting = false;
        this.claim(this.waitingStart);
      }
    },
    // Queued for the lock: the game starts here by itself when the other tab closes or hands over.
    wait(start) {
      if (this.waiting) return;
      this.waiting = true;
      if (!navigator.locks) {
        this.waitingStart = start;
        return;
      }
      navigator.locks.request('kaldreon-table', () => {
        this.waiting = false;
        return this.keep(start);
      });
    },
    busy(start) {
      page.state = 'elsewhere';
      show('Kaldreon is running in another tab. One tab at a time keeps the high-score table, so that no entry is lost.',
          [['Play here instead', () => this.takeOver()]]);
      this.wait(start);
    },
    takeOver() {
      show('Waiting for the other tab to finish its run and keep its table…');
      if (channel) channel.postMessage({type: 'take-over'});
    },
    // Asked by another tab: the run ends as a close of the window would end it, and the lock goes
    // once the table is kept.
    askedToHandOver() {
      if (!this.held) return;
      this.handingOver = true;
      if (Module.kalPage && Module.kalPage.running()) Module.kalPage.close();
      else this.handOver();
    },
    handOver() {
      const done = () => {
        if (Module.kalPage && Module.kalPage.syncing()) return setTimeout(done, 50);
        this.held = false;
        this.handingOver = false;
        page.state = 'elsewhere';
        show('Kaldreon went on in another tab.', [['Play here again', () => this.takeOver()]]);
        if (this.release) this.release();
        this.release = null;
        if (!navigator.locks && channel) channel.postMessage({type: 'released'});
        this.wait(() => run());
      };
      done();
    },
  };
  if (channel) {
    channel.onmessage = (e) => {
      if (!e.data) return;
      if (e.data.type === 'take-over') lock.askedToHandOver();
      else lock.heard(e.data);
    };
    // A tab that goes lets the waiting ones claim the table.
    window.addEventListener('pagehide', () => lock.held && !navigator.locks && channel.postMessage({type: 'released'}));
  }

  // ---- loading: the program, its code and its content fetched at once, with progress ----
  const kFiles = ['kaldreon.js', 'kaldreon.wasm', 'kaldreon.data'];
  const got = {};
  const fetchWithProgress = async (name) => {
    const r = await fetch(name);
    if (!r.ok) throw new Error(name + ': ' + r.status + ' ' + r.statusText);
    if (!r.body || !r.body.getReader) return new Uint8Array(await r.arrayBuffer());
    const reader = r.body.getReader();
    const parts = [];
    let n = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      parts.push(value);
      n += value.length;
      got[name] = n;
      const all = Object.values(got).reduce((a, b) => a + b, 0);
      page.loaded = all;
      progress.removeAttribute('value');
      overlayText.textContent = 'Loading… ' + Math.round(all / 1024) + ' KB';
    }
    const bytes = new Uint8Array(n);
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length;
    }
    return bytes;
  };
  const load = async () => {
    show('Loading…');
    progress.hidden = false;
    const slow = setTimeout(() => page.state === 'loading' &&
        (overlayText.textContent += ' (the connection is slow)'), 15000);
    let files;
    try {
      files = await Promise.all(kFiles.map(fetchWithProgress));
    } catch (e) {
      clearTimeout(slow);
      return fail('Kaldreon could not be loaded (' + e.message + '). Check the connection, then reload the page.');
    }
    clearTimeout(slow);
    const [js, wasm, data] = files;
    Module.wasmBinary = wasm;
    Module.getPreloadedPackage = (name) => (name.endsWith('kaldreon.data') ? data.buffer : null);
    overlayText.textContent = 'Starting…';
    const script = document.createElement('script');
    script.src = URL.createObjectURL(new Blob([js], {type: 'text/javascript'}));
    script.onerror = () => fail('Kaldreon\'s program would not start in this browser. Reload the page to try again.');
    document.body.appendChild(script);
  };

  // The input script is fetched first, relative to the page (a data: URL works too), and handed
  // to the program as a file.
  const scriptUrl = params.get('script');
  const watch = params.get('watch');
  if (watch && /^[0-9]{1,18}$/.test(watch) && !wrong.length) {
    const from = new URL('/api/v1/games/' + watch + '/recording', location.href);
    fetch(from)
        .then((r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
        .then((text) => {
          Module.preRun.push(() => FS.writeFile('/watch.rec', text));
          args.push('--replay', '/watch.rec');
          load();
        }, (e) => fail('The board\'s entry ' + watch + ' could not be fetched (' + e.message + ').'));
  } else if (!scriptUrl) {
    load();
  } else {
    fetch(scriptUrl)
        .then((r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
        .then((text) => {
          Module.preRun.push(() => FS.writeFile('/script.txt', text));
          args.push('--script', '/script.txt');
          load();
        }, (e) => fail('The input script ' + scriptUrl + ' could not be read (' + e.message + ').'));
  }

  // ---- the online board: a game over is offered, and sent only on the player's click ----
  // The page does the sending, off the game's way: the run's recording so far goes to the board as
  // text, and its answer (the rank, or why it refused) is said on the page.
  page.board = params.get('board');
  page.boardAnswer = null;
  const boardButton = document.createElement('button');
  boardButton.type = 'button';
  boardButton.id = 'board-send';
  boardButton.textContent = 'Send this game to the board';
  boardButton.hidden = true;
  $('bar').insertBefore(boardButton, $('machine-menu'));
  const boardOffer = (on) => {
    boardButton.hidden = !(on && page.board);
    page.boardOffered = !boardButton.hidden;
  };
  const boardSay = (text) => {
    page.boardAnswer = text;
    say(text);
  };
  const boardPoll = (base, id, n) => fetch(base + '/api/v1/games/' + id).then((r) => r.json()).then((j) => {
    if (j.state === 'queued' && n < 240) return new Promise((go) => setTimeout(go, 250)).then(() => boardPoll(base, id, n + 1));
    boardSay(j.state === 'verified' ? 'The board verified the game: ' + j.score + ' points, level ' + j.level + ', rank ' + j.rank :
      j.state === 'refused' ? 'The board refused the game: ' + j.reason : 'The board has the game but has not verified it yet.');
  });
  boardButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    const game = Module.kalPage ? Module.kalPage.game() : '';
    page.boardSent = game;
    boardOffer(false);
    if (!game) return boardSay('This run is too long to send to the board.');
    const base = page.board.replace(/\/+$/, '');
    say('Sending the game to the board…');
    // As text/plain: a simple request, which a board on another address answers without asking first.
    fetch(base + '/api/v1/games?name=PLAYER', {method: 'POST', body: game, headers: {'Content-Type': 'text/plain'}})
        .then((r) => r.json().then((j) => (r.status === 202 ? boardPoll(base, j.id, 0) : boardSay('The board refused the game: ' + j.error))))
        .catch((err) => boardSay('The board could not be reached (' + err.message + ').'));
  });

  // ---- fullscreen, with the Esc key kept for the game where the browser allows it ----
  const toggleFullscreen = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else Module.fullscreenTarget.requestFullscreen().catch(() => {});
  };
  $('fullscreen').addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => {
    const k = navigator.keyboard;
    if (!k || typeof k.lock !== 'function') return;
    if (document.fullscreenElement) k.lock(['Escape']).then(() => (page.keyboardLocked = true), () => {});
    else {
      k.unlock();
      page.keyboardLocked = false;
    }
  });

  // ---- the touch screen's controls ----
  const useTouch = () => {
    body.classList.add('touch');
    body.classList.remove('faded');
  };
  const useOther = () => body.classList.add('faded');
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches) useTouch();
  window.addEventListener('touchstart', useTouch, {capture: true, passive: true});
  window.addEventListener('keydown', (e) => e.isTrusted && useOther(), true);
  window.addEventListener('pointermove', (e) => e.pointerType === 'mouse' && e.movementX + e.movementY !== 0 && useOther(), true);
  window.addEventListener('pointerdown', (e) => (e.pointerType === 'touch' ? useTouch() : e.pointerType === 'mouse' && useOther()), true);

  const control = {
    key: (code, down) => Module.kalPage && Module.kalPage.key(code, down),
    button: (n, down) => Module.kalPage && Module.kalPage.button(n, down),
  };
  // A button of the page held as a key: pressed while a finger is on it.
  const holdAsKey = (el, code) => {
    el.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      el.setPointerCapture && el.setPointerCapture(e.pointerId);
      el.classList.add('down');
      control.key(code, true);
    });
    const up = (e) => {
      if (!el.classList.contains('down')) return;
      el.classList.remove('down');
      control.key(code, false);
    };
    el.addEventListener('pointerup', up);
    el.addEventListener('pointercancel', up);
    el.addEventListener('contextmenu', (e) => e.preventDefault());
  };
  holdAsKey($('fire'), 'Space');
  holdAsKey($('pause'), 'KeyP');

  // The stick: where the finger is from its middle holds one or two cursor keys (the diagonals).
  const stick = $('stick'), knob = $('knob');
  const stickHeld = new Set();
  // While the on-screen letters are open the stick types nothing (its cursor keys would be
  // letters at the name prompt).
  const setStick = (want) => {
    if (!$('letters').hidden) want = new Set();
    for (const k of [...stickHeld]) if (!want.has(k)) {
      stickHeld.delete(k);
      control.key(k, false);
    }
    for (const k of want) if (!stickHeld.has(k)) {
      stickHeld.add(k);
      control.key(k, true);
    }
  };
  const stickAt = (e) => {
    const r = stick.getBoundingClientRect();
    const size = Math.min(r.width, r.height);
    const dx = e.clientX - (r.left + r.width / 2), dy = e.clientY - (r.top + r.height / 2);
    const reach = size * 0.3;
    knob.style.transform = 'translate(' + Math.max(-reach, Math.min(reach, dx)) + 'px,' +
        Math.max(-reach, Math.min(reach, dy)) + 'px)';
    const want = new Set();
    if (Math.hypot(dx, dy) < size * 0.1) return setStick(want);
    // Eight directions of 45 degrees each; a diagonal holds two keys.
    const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
    const s = ((sector % 8) + 8) % 8;  // 0 right, 2 down, 4 left, 6 up
    if (s === 7 || s === 0 || s === 1) want.add('ArrowRight');
    if (s >= 1 && s <= 3) want.add('ArrowDown');
    if (s >= 3 && s <= 5) want.add('ArrowLeft');
    if (s >= 5 && s <= 7) want.add('ArrowUp');
    setStick(want);
  };
  let stickPointer = null;
  stick.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    stickPointer = e.pointerId;
    stick.setPointerCapture && stick.setPointerCapture(e.pointerId);
    stickAt(e);
  });
  stick.addEventListener('pointermove', (e) => e.pointerId === stickPointer && stickAt(e));
  const stickUp = (e) => {
    if (e.pointerId !== stickPointer) return;
    stickPointer = null;
    knob.style.transform = '';
    setStick(new Set());
  };
  stick.addEventListener('pointerup', stickUp);
  stick.addEventListener('pointercancel', stickUp);

  // A finger on the picture: dragged, it moves the mouse by its motion (so it never hides the
  // ship); a short touch that hardly moved is a click of the left button.
  const kTapMs = 300, kTapPx = 10;
  let finger = null;
  canvas.addEventListener('touchstart', (e) => e.preventDefault(), {passive: false});  // no mouse made of it
  // Over the open machine menu a touch or a click chooses the row under it, and the mouse points.
  const overMenu = (e, click) => {
    if (!Module.menuOpen || !Module.kalPage) return false;
    e.preventDefault();
    Module.kalPage.menuPoint(e.offsetX, e.offsetY, click);
    return true;
  };
  canvas.addEventListener('pointermove', (e) => e.pointerType === 'mouse' && overMenu(e, false));
  canvas.addEventListener('pointerdown', (e) => {
    if (overMenu(e, true)) return;
    if (e.pointerType !== 'touch' && e.pointerType !== 'pen') return;
    e.preventDefault();
    canvas.setPointerCapture && canvas.setPointerCapture(e.pointerId);
    finger = {id: e.pointerId, x: e.clientX, y: e.clientY, t: performance.now(), moved: 0};
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!finger || e.pointerId !== finger.id) return;
    const dx = e.clientX - finger.x, dy = e.clientY - finger.y;
    finger.x = e.clientX;
    finger.y = e.clientY;
    finger.moved += Math.abs(dx) + Math.abs(dy);
    if (Module.kalPage) Module.kalPage.motion(dx, dy);
  });
  const fingerUp = (e) => {
    if (!finger || e.pointerId !== finger.id) return;
    const tap = e.type === 'pointerup' && finger.moved < kTapPx && performance.now() - finger.t < kTapMs;
    finger = null;
    if (tap) {
      control.button(0, true);
      control.button(0, false);  // held by the machine until the game has seen it
    }
  };
  canvas.addEventListener('pointerup', fingerUp);
  canvas.addEventListener('pointercancel', fingerUp);

  // ---- the page's one Menu button: the page's menu, which stands the PC still while it is open;
  // the button closes it again, and closes the machine's menu when that is open ----
  const menu = $('menu'), letters = $('letters');
  const showMenu = (open) => {
    menu.hidden = !open;
    if (Module.kalPage) Module.kalPage.hold(open);
  };
  const openMenu = () => {
    if (typeof page.menuHook === 'function') return page.menuHook();
    if (Module.menuOpen && Module.kalPage) return Module.kalPage.menu();
    showMenu(menu.hidden);
  };
  page.openMenu = openMenu;
  // The button gives the focus back at once, so that Space and Enter reach the game, not it.
  $('menu-button').addEventListener('click', (e) => {
    e.currentTarget.blur();
    openMenu();
  });
  const tapKey = (code) => {
    control.key(code, true);
    control.key(code, false);
  };
  menu.addEventListener('click', (e) => {
    const what = e.target.dataset && e.target.dataset.menu;
    if (!what) return;
    showMenu(false);
    if (what === 'escape') Module.kalPage && Module.kalPage.sendEsc();  // chosen: never held back
    else if (what === 'sound') tapKey('KeyS');
    else if (what === 'letters') {
      letters.hidden = false;
      lettersByThemselves = false;  // the player's: they stay until Enter or Close
    }
    else if (what === 'fullscreen') toggleFullscreen();
    else if (what === 'machine' && Module.kalPage) Module.kalPage.menu();  // stands the PC still
  });
  // Letters for the name prompt, each a key of its own: A to Z, the digits, a space, a rub-out and
  // Enter, which ends the name and closes the panel.
  const letterKeys = [...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].map((c) => [c, 'Key' + c])
      .concat([...'0123456789'].map((c) => [c, 'Digit' + c]))
      .concat([['Space', 'Space'], ['⌫', 'Backspace'], ['Enter', 'Enter'], ['Close', null]]);
  for (const [label, code] of letterKeys) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (code) {
      b.dataset.key = code;
      holdAsKey(b, code);
      if (code === 'Enter') b.addEventListener('click', () => (letters.hidden = true));
    } else {
      b.addEventListener('click', () => (letters.hidden = true));
    }
    letters.appendChild(b);
  }

  // ---- offline: the service worker keeps the site for a reload without the network ----
  // Registered once the first picture is up: the page's own downloads come first, and the worker
  // keeps what they brought rather than fetching it all again beside them.
  let offline = false;
  keepOffline = () => {
    if (offline || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
    offline = true;
    navigator.serviceWorker.register('sw.js').catch((e) => say('kaldreon: no offline copy: ' + e.message));
  };
})();
