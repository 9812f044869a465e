// The browser's side of the web machine (an Emscripten JavaScript library): the canvas, the
// sleeps that hand the tab back to the browser, the speaker's audio graph, the files kept in
// IndexedDB and the pictures written outside the game directory. The page may set these hooks
// on Module: onStore(ok, text), onShot(name, imageData, pngBytes), onPointer(captured),
// onAudio(stats), onFirstPicture(), onEnd(code), onPause({paused, why, clockUs, frames, ticks})
// (why: 'hidden', 'blurred', 'menu' or 'page-menu'), onVolume(percent), onNote(text), onMenu(open),
// onPadPress() at the first press of a pad's button, onTyping(wanted) while the program waits for
// typed characters, onKeep(lines), onDrawn(handedMs) as a picture reaches the canvas (handedMs: when
// the machine handed it over, performance.now()), fullscreenTarget (an element; the canvas's parent by default). It offers
// Module.kalPage: the page's own controls (key(code, down), button(n, down), motion(dx, dy) in page
// pixels over the picture, hold(open) while the page's own menu is open, close()), the machine
// menu (menu() opens and closes it, menuInput(n), menuPoint(x, y, click) in CSS pixels from the
// canvas's corner), and running() while a machine is there.
mergeInto(LibraryManager.library, {
  $KalHost__deps: ['$FS', '$IDBFS', '$PATH'],
  $KalHost: {
    machine: 0,     // the running WebMachine, for the page's controls (0: none)
    started: false, // the page's side is set up (a run after the first finds it so)
    mounted: false, // the kept folder is mounted
    canvas: null,
    context: null,
    image: null,
    picture: 0,  // where the last presented picture lies in the heap (0: none waiting)
    width: 0,
    height: 0,
    rects: null,     // x, y, w, h of the places changed since the canvas was last drawn (256 of them)
    rectCount: 0,
    fullDraw: false,
    page: 0,         // the emulated screen's pixels (0: a closed screen), pageWidth x pageHeight
    pageWidth: 640,
    pageHeight: 200,
    frozen: null,    // the screen's last picture, kept when the machine has gone
    framePending: false,
    shown: false,   // a picture has reached the canvas
    viewKnown: false,  // viewWidth x viewHeight is the canvas's box in device pixels now
    viewWatched: false,
    viewWidth: 0,
    viewHeight: 0,
    viewRatio: 0,
    handedMs: 0,    // when the picture waiting was handed over (kept only while the page hears onDrawn)

    wake: null,     // ends a resting sleep early
    tasks: [],      // callbacks for the next turn of the event loop, without timer clamping
    channel: null,

    gameDir: '',
    storeDir: '',
    written: {},    // files open for writing that have been written to
    dirty: {},      // names in the game directory changed since the last sync
    syncing: false,
    syncAgain: false,
    laying: false,  // the kept files are being laid over the packaged ones
    keepNothing: false,  // a scripted run (the page's kalKeepNothing): nothing reaches the store
    storeSaid: '',  // the store's last word on the page, never said twice in a row
    tabs: null,     // BroadcastChannel: another tab's table kept, laid here for the game's merge
    refreshing: false,

    audio: null,    // {context, node, voice (fallback only), suspendTimer}
    audioStarting: false,
    wasm: null,     // speaker.wasm's bytes, fetched at start
    divisor: 0,     // the speaker as last set
    volume: 100,    // the player's volume, 0..100
    lastChangeUs: 0,
    stats: null,

    hook: function(name, ...args) {
      const f = Module[name];
      if (typeof f === 'function') {
        try {
          f(...args);
        } catch (e) {
          err('kaldreon: page hook ' + name + ' failed: ' + e);
        }
      }
    },

    // ---- turns of the event loop ----
    soon: function(task) {
      if (!KalHost.channel) {
        KalHost.channel = new MessageChannel();
        KalHost.channel.port1.onmessage = () => {
          const task = KalHost.tasks.shift();
          if (task) task();
        };
      }
      KalHost.tasks.push(task);
      KalHost.channel.port2.postMessage(0);
    },

    // ---- picture ----
    // The canvas is as large as its box in device pixels and the machine draws every pixel of it;
    // the places changed since the last drawing are put, the rest stays.
    draw: function() {
      KalHost.framePending = false;
      if (!KalHost.picture || !KalHost.context) return;
      const w = KalHost.width, h = KalHost.height, c = KalHost.canvas;
      let full = KalHost.fullDraw;
      if (c.width !== w || c.height !== h) {
        c.width = w;
        c.height = h;
        full = true;
      }
      // The heap's image is made again only when the heap or the picture moved.
      const img = KalHost.image;
      if (!img || img.data.buffer !== HEAPU8.buffer || img.data.byteOffset !== KalHost.picture || img.width !== w ||
          img.height !== h) {
        KalHost.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, KalHost.picture, w * h * 4), w, h);
      }
      if (full) {
        KalHost.context.putImageData(KalHost.image, 0, 0);
      } else {
        const r = KalHost.rects;
        for (let i = 0; i < 4 * KalHost.rectCount; i += 4) KalHost.context.putImageData(KalHost.image, 0, 0, r[i], r[i + 1], r[i + 2], r[i + 3]);
      }
      KalHost.rectCount = 0;
      KalHost.fullDraw = false;
      if (Module.onDrawn) KalHost.hook('onDrawn', KalHost.handedMs);
      if (!KalHost.shown) {
        KalHost.shown = true;
        KalHost.hook('onFirstPicture');
      }
    },
    // Watches the canvas's box (the pixel ratio, the page zoomed or the window on another screen,
    // is read at every presentation): false where the browser cannot say, and the box is then
    // measured every time.
    watchView: function() {
      if (KalHost.viewWatched) return true;
      if (!KalHost.canvas || typeof ResizeObserver !== 'function') return false;
      new ResizeObserver(() => (KalHost.viewKnown = false)).observe(KalHost.canvas);
      KalHost.viewWatched = true;
      return true;
    },
    // The emulated screen as the machine last showed it, one pixel each, black and white (what
    // the script's shots are, and what tests compare).
    native: function() {
      if (KalHost.frozen) return KalHost.frozen;
      const w = KalHost.pageWidth, h = KalHost.pageHeight;
      const image = new ImageData(Math.max(1, w), Math.max(1, h));
      const out = new Uint32Array(image.data.buffer);
      out.fill(0xFF000000);
      if (KalHost.page) {
        const page = HEAPU8.subarray(KalHost.page, KalHost.page + w * h);
        for (let i = 0; i < page.length; ++i) if (page[i]) out[i] = 0xFFFFFFFF;
      }
      return image;
    },
    // ---- files ----
    inside: function(path, dir) {
      return path.startsWith(dir + '/') && path.indexOf('/', dir.length + 1) < 0;
    },
    fileChanged: function(path) {
      if (KalHost.keepNothing) return;
      path = PATH.normalize(path);
      if (KalHost.inside(path, KalHost.gameDir)) {
        KalHost.dirty[PATH.basename(path)] = true;
        KalHost.soon(KalHost.sync);
      }
    },
    fileWritten: function(path) {
      if (KalHost.laying) return;
      path = PATH.normalize(path);
      if (KalHost.inside(path, KalHost.gameDir)) {
        KalHost.fileChanged(path);
      } else if (!path.startsWith(KalHost.storeDir + '/')) {
        KalHost.shot(path);
      }
    },
    // A picture the machine wrote (a script's shot): the canvas as it is now goes with it.
    shot: function(path) {
      KalHost.draw();
      let image = null, png = null;
      try {
        png = FS.readFile(path);
        image = KalHost.native();
      } catch (e) {
        err('kaldreon: ' + path + ': ' + e);
      }
      KalHost.hook('onShot', PATH.basename(path), image, png);
    },
    // The written files of the game directory into the kept folder, then into IndexedDB. One
    // sync at a time; changes made meanwhile make another. A sync that fails, or that the
    // browser never answers, is reported: the player must know the table was not kept.
    sync: function() {
      if (KalHost.syncing) {
        KalHost.syncAgain = true;
        return;
      }
      const changed = Object.keys(KalHost.dirty);
      if (changed.length === 0) return;
      KalHost.dirty = {};
      const names = [];  // the files kept; the others are gone from the game directory
      KalHost.syncing = true;
      let answered = false;
      const finish = (e) => {
        if (answered) return;
        answered = true;
        clearTimeout(watchdog);
        KalHost.syncing = false;
        // What the player hears names the table, never the save's scratch files, and only once
        // for as long as it stays true.
        if (e) {
          KalHost.storeWord(false, 'The high-score table could not be kept in this browser: ' + KalHost.plainWords(e) +
              '. The game goes on; the table lasts until the page is closed.');
          err('kaldreon: sync failed: ' + (e.message || e.name || e));
        } else if (names.length) {
          KalHost.storeWord(true, 'Kept the high-score table in this browser.');
          if (KalHost.tabs) KalHost.tabs.postMessage({type: 'stored'});
        }
        if (KalHost.syncAgain) {
          KalHost.syncAgain = false;
          KalHost.sync();
        }
      };
      const watchdog = setTimeout(() => finish({name: 'Timeout'}), 10000);
      try {
        for (const name of changed) {
          const from = KalHost.gameDir + '/' + name, to = KalHost.storeDir + '/' + name;
          if (FS.analyzePath(from).exists) {
            FS.writeFile(to, FS.readFile(from));
            names.push(name);
          } else if (FS.analyzePath(to).exists) {
            FS.unlink(to);
          }
        }
        FS.syncfs(false, (e) => finish(e || null));
      } catch (e) {
        finish(e);
      }
    },
    storeWord: function(ok, text) {
      if (text === KalHost.storeSaid) return;
      KalHost.storeSaid = text;
      KalHost.hook('onStore', ok, text);
    },
    // Another tab kept its table: the kept files are read again and laid into the game directory
    // (all but those this tab changed and has not kept yet), so that the game's next save, which
    // reads its table again and keeps the entries it did not make, keeps the other tab's too.
    refresh: function() {
      if (KalHost.keepNothing || !KalHost.mounted) return;
      if (KalHost.syncing || KalHost.refreshing) return KalHost.soon(() => setTimeout(KalHost.refresh, 50));
      KalHost.refreshing = true;
      FS.syncfs(true, (e) => {
        KalHost.refreshing = false;
        if (e) return;
        KalHost.laying = true;
        try {
          for (const name of FS.readdir(KalHost.storeDir)) {
            const from = KalHost.storeDir + '/' + name;
            if (name === '.' || name === '..' || KalHost.dirty[name] || !FS.isFile(FS.stat(from).mode)) continue;
            FS.writeFile(KalHost.gameDir + '/' + name, FS.readFile(from));
          }
        } catch (e) {
          err('kaldreon: the other tab\'s table could not be read: ' + e);
        } finally {
          KalHost.laying = false;
        }
      });
    },
    // What the browser's storage said, as the player would put it.
    plainWords: function(e) {
      const name = (e && (e.name || (e.error && e.error.name))) || '';
      const text = String((e && (e.message || (e.error && e.error.message))) || e || '');
      if (name === 'QuotaExceededError' || /quota|full/i.test(text)) return 'its storage for this page is full';
      if (name === 'Timeout') return 'its storage did not answer';
      if (name === 'SecurityError' || name === 'InvalidStateError') return 'it keeps nothing for this page (a private window?)';
      return 'it refused to store it';
    },
    // ---- the page's controls ----
    pageKey: function(code, down) {
      if (!KalHost.machine) return;
      const sp = stackSave();
      _kal_page_key(KalHost.machine, allocateUTF8OnStack(String(code)), down ? 1 : 0);
      stackRestore(sp);
    },
    pageButton: function(button, down) {
      if (KalHost.machine) _kal_page_button(KalHost.machine, button, down ? 1 : 0);
    },
    pageMotion: function(dx, dy) {
      if (KalHost.machine) _kal_page_motion(KalHost.machine, dx, dy);
    },
    pageClose: function() {
      if (KalHost.machine) _kal_page_close(KalHost.machine);
    },
    pageHold: function(open) {
      if (KalHost.machine) _kal_page_hold(KalHost.machine, open ? 1 : 0);
    },
    // ---- game controllers ----
    pads: function() {
      if (typeof navigator.getGamepads !== 'function') return [];
      let list;
      try {
        list = navigator.getGamepads();
      } catch (e) {
        return [];
      }
      const pads = [];
      for (const p of list || []) if (p && p.connected !== false) pads.push(p);
      return pads;
    },
    padButtons: -1,  // the pads' buttons at the machine's last reading, all pads in one (-1: no pad)
    padsRead: 0,     // how many pads that reading took
    kPadLookMs: 4,   // how often a resting machine looks at a pad's buttons
    // The buttons of every pad folded into one number: a change is news for a waiting frame.
    buttonsOf: function(pads, count) {
      let all = 0;
      for (let i = 0; i < count; ++i) all = (Math.imul(all, 31) + KalHost.bitsOf(pads[i]) + i) | 0;
      return all >>> 0;
    },
    // A pad's pressed buttons, a bit each (the standard layout's first 31).
    bitsOf: function(p) {
      let bits = 0;
      const buttons = p.buttons || [];
      for (let b = 0; b < buttons.length && b < 31; ++b) {
        const x = buttons[b];
        if (x && (x.pressed || (typeof x === 'number' && x > 0.5))) bits |= 1 << b;
      }
      return bits;
    },

    // ---- sound ----
    startAudio: function() {
      if (KalHost.audio || KalHost.audioStarting || !KalHost.wasm) return;
      const AudioContextType = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextType) return;
      KalHost.audioStarting = true;
      let context;
      try {
        context = new AudioContextType({sampleRate: 48000, latencyHint: 'interactive'});
      } catch (e) {
        context = new AudioContextType();
      }
      const ready = (node, voice) => {
        const gain = context.createGain();
        gain.gain.value = KalHost.volume / 100;
        node.connect(gain).connect(context.destination);
        KalHost.audio = {context, node, voice, gain, suspendTimer: 0};
        KalHost.audioStarting = false;
        KalHost.audioPost({type: 'reset'});
        if (KalHost.divisor) KalHost.audioPost({type: 'change', t: KalHost.lastChangeUs, d: KalHost.divisor});
        else KalHost.restSoon();
      };
      const fallback = () => {
        const make = () => {
          // One 10.7 ms buffer at a time, rendered on the page's own thread.
          const node = context.createScriptProcessor(512, 0, 1);
          const voice = new KalSpeakerVoice(KalHost.wasm, (512 * 1e6) / 48000);
          node.onaudioprocess = (e) => {
            const report = voice.render(e.outputBuffer.getChannelData(0), performance.now() * 1000);
            if (report) KalHost.audioReport(report);
          };
          ready(node, voice);
        };
        if (typeof KalSpeakerVoice === 'function') return make();
        const script = document.createElement('script');
        script.src = locateFile('speaker_worklet.js');
        script.onload = make;
        script.onerror = () => (KalHost.audioStarting = false);
        document.head.appendChild(script);
      };
      if (context.audioWorklet && typeof AudioWorkletNode === 'function') {
        context.audioWorklet.addModule(locateFile('speaker_worklet.js')).then(() => {
          const node = new AudioWorkletNode(context, 'kal-speaker', {
            numberOfInputs: 0,
            numberOfOutputs: 1,
            outputChannelCount: [1],
            processorOptions: {wasm: KalHost.wasm},
          });
          node.port.onmessage = (e) => KalHost.audioReport(e.data);
          node.onprocessorerror = (e) => err('kaldreon: the speaker\'s audio thread failed: ' + (e.message || e));
          ready(node, null);
        }, fallback);
      } else {
        fallback();
      }
    },
    // A second of silence and the audio thread rests until the next sound.
    restSoon: function() {
      const a = KalHost.audio;
      if (!a || a.suspendTimer) return;
      a.suspendTimer = setTimeout(() => {
        a.suspendTimer = 0;
        if (!KalHost.divisor && a.context.state === 'running') a.context.suspend();
      }, 1000);
    },
    audioReport: function(stats) {
      if (stats.failed) return err('kaldreon: the speaker\'s audio thread failed: ' + stats.failed);
      KalHost.stats = stats;
      KalHost.hook('onAudio', stats);
    },
    audioPost: function(message) {
      const a = KalHost.audio;
      if (!a) return;
      const clockUs = performance.now() * 1000;
      if (a.voice) {
        if (message.type === 'change') a.voice.change(message.t, message.d, clockUs);
        else if (message.type === 'clock') a.voice.observe(message.now, clockUs);
        else if (message.type === 'reset') a.voice.reset();
      } else {
        a.node.port.postMessage(message);
      }
    },
  },

  kal_host_init__deps: ['$KalHost'],
  kal_host_init: function(machine, gameDir, storeDir) {
    KalHost.machine = machine;
    KalHost.picture = 0;
    KalHost.page = 0;
    KalHost.frozen = null;
    KalHost.shown = false;
    if (KalHost.started) return;  // a run after the first: the page's side stands
    KalHost.started = true;
    Module.kalPage = {
      key: KalHost.pageKey,
      button: KalHost.pageButton,
      motion: KalHost.pageMotion,
      close: KalHost.pageClose,
      hold: KalHost.pageHold,
      // The machine menu: n is up 0, down 1, left 2, right 3, choose 4, back 5, clear 6.
      menu: () => KalHost.machine && Module._kal_page_menu(KalHost.machine),
      menuInput: (n) => KalHost.machine && Module._kal_page_menu_input(KalHost.machine, n),
      // Esc as the menu's Send Esc taps it: past the Esc guard, which keeps only stray presses.
      sendEsc: () => KalHost.machine && Module._kal_page_send_esc(KalHost.machine),
      menuPoint: (x, y, click) => KalHost.machine && Module._kal_page_menu_point(KalHost.machine, x, y, click ? 1 : 0),
      running: () => !!KalHost.machine,
      picture: () => KalHost.native(),
      syncing: () => KalHost.syncing || Object.keys(KalHost.dirty).length > 0,
      // The run's recording so far (the online board's), as text.
      game: () => (KalHost.machine ? UTF8ToString(Module._kal_page_game(KalHost.machine)) : ''),
    };
    KalHost.gameDir = PATH.normalize(UTF8ToString(gameDir));
    KalHost.storeDir = PATH.normalize(UTF8ToString(storeDir));
    KalHost.canvas = Module.canvas || document.getElementById('canvas');
    if (KalHost.canvas) {
      KalHost.context = KalHost.canvas.getContext('2d', {alpha: false});
      KalHost.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    }
    // Pictures and recordings the machine writes land here, outside the game directory.
    try {
      FS.mkdirTree('/output');
      FS.chdir('/output');
    } catch (e) {
    }
    FS.trackingDelegate['onWriteToFile'] = (path) => (KalHost.written[path] = true);
    FS.trackingDelegate['onCloseFile'] = (path) => {
      if (!KalHost.written[path]) return;
      delete KalHost.written[path];
      KalHost.fileWritten(path);
    };
    FS.trackingDelegate['onMovePath'] = (from, to) => {
      KalHost.fileChanged(from);
      KalHost.fileChanged(to);
    };
    FS.trackingDelegate['onDeletePath'] = (path) => KalHost.fileChanged(path);
    // Browsers let sound start only from the player's own key or click.
    fetch(locateFile('speaker.wasm')).then((r) => r.ok ? r.arrayBuffer() : Promise.reject(r.status))
        .then((bytes) => (KalHost.wasm = bytes), (e) => err('kaldreon: no speaker.wasm: ' + e));
    for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchstart']) {
      window.addEventListener(type, () => KalHost.startAudio(), true);
    }
  },

  kal_host_gone__deps: ['$KalHost'],
  kal_host_gone: function() {
    KalHost.machine = 0;
  },

  kal_host_store_open__deps: ['$KalHost'],
  kal_host_store_open: function() {
    // A scripted run (a link's script) plays the kept table but keeps nothing: not its table,
    // not its pictures.
    KalHost.keepNothing = !!Module.kalKeepNothing;
    if (!KalHost.tabs && typeof BroadcastChannel === 'function') {
      KalHost.tabs = new BroadcastChannel('kaldreon-store');
      KalHost.tabs.onmessage = (e) => e.data && e.data.type === 'stored' && KalHost.refresh();
    }
    return Asyncify.handleSleep((wakeUp) => {
      const store = KalHost.storeDir, game = KalHost.gameDir;
      let done = false;
      const finish = (ok, text) => {
        if (done) return;
        done = true;
        clearTimeout(watchdog);
        if (!ok) {
          KalHost.storeWord(false, text);
          err('kaldreon: ' + text);
        }
        wakeUp(ok ? 1 : 0);
      };
      const notKept = (why) => 'This browser keeps nothing for this page (' + why +
          '): you can play, but the high-score table will not be kept when the page closes.';
      const watchdog = setTimeout(() => finish(false, notKept('its storage did not answer')), 10000);
      try {
        if (typeof indexedDB === 'undefined' || !indexedDB) return finish(false, notKept('it has no storage for pages'));
        if (!KalHost.mounted) {
          FS.mkdirTree(store);
          FS.mount(IDBFS, {}, store);
          KalHost.mounted = true;
        }
        FS.syncfs(true, (e) => {
          if (e) return finish(false, notKept(KalHost.plainWords(e)));
          // The kept files lie over the packaged ones.
          KalHost.laying = true;
          try {
            for (const name of FS.readdir(store)) {
              const from = store + '/' + name;
              if (name === '.' || name === '..' || !FS.isFile(FS.stat(from).mode)) continue;
              FS.writeFile(game + '/' + name, FS.readFile(from));
            }
          } finally {
            KalHost.laying = false;
          }
          finish(true, '');
        });
      } catch (e) {
        finish(false, notKept(KalHost.plainWords(e)));
      }
    });
  },

  kal_host_sleep__deps: ['$KalHost'],
  kal_host_sleep: function(ms, wakeOnInput) {
    return Asyncify.handleSleep((wakeUp) => {
      let timer = 0, padLook = 0, done = false;
      const finish = () => {
        if (done) return;
        done = true;
        if (timer) clearTimeout(timer);
        if (padLook) clearInterval(padLook);
        if (KalHost.wake === finish) KalHost.wake = null;
        wakeUp();
      };
      if (wakeOnInput) KalHost.wake = finish;
      // A pad sends no events: while one is there, a resting machine looks at its buttons every few
      // milliseconds, as a key's event would wake it.
      if (wakeOnInput && KalHost.padButtons >= 0 && ms >= 2 * KalHost.kPadLookMs) {
        padLook = setInterval(() => {
          if (done) return clearInterval(padLook);
          const pads = KalHost.pads();
          if (KalHost.buttonsOf(pads, Math.min(pads.length, KalHost.padsRead)) !== KalHost.padButtons) {
            clearInterval(padLook);
            finish();
          }
        }, KalHost.kPadLookMs);
      }
      // Short rests go through a message, which the browser never holds back the way it holds
      // back a chain of short timers (to 4 ms each: a game-over tone of a thousand 1 ms delays
      // would last four times its length). A message is back at once, though: a rest of a few
      // milliseconds (a machine that ran ahead of real time) would spin the page through
      // hundreds of them a second. Its whole milliseconds, less the half a timer may be late,
      // are slept on a timer set from a message's turn, where the chain of timers starts
      // again and nothing is held back; the caller's own loop takes what is left.
      // A wait that input may cut short (a frame's, or a rest until the next tick) ends on a
      // timer's whole milliseconds set from a message's turn: at most a millisecond late, as the
      // window's own waits may be, instead of a chain of messages through its last fraction.
      if (ms >= 4) {
        timer = setTimeout(finish, Math.ceil(ms));
      } else if (wakeOnInput && ms >= 0.5) {
        KalHost.soon(() => {
          if (!done) timer = setTimeout(finish, Math.ceil(ms));
        });
      } else if (ms >= 1.5) {
        KalHost.soon(() => {
          if (!done) timer = setTimeout(finish, Math.floor(ms - 0.5));
        });
      } else {
        KalHost.soon(finish);
      }
    });
  },

  // Never from inside the handler itself: the game resumes on the next turn of the loop.
  kal_host_wake__deps: ['$KalHost'],
  kal_host_wake: function() {
    const wake = KalHost.wake;
    if (wake) {
      KalHost.wake = null;
      KalHost.soon(wake);
    }
  },

  // The canvas's box in device pixels. Asked at every presentation, it is measured only after the
  // box or the device's pixel ratio changed: measuring makes the browser lay the page out again,
  // which a frame that only changed the picture does not need.
  kal_host_view_size__deps: ['$KalHost'],
  kal_host_view_size: function(width, height) {
    const c = KalHost.canvas;
    const ratio = window.devicePixelRatio || 1;  // read without laying the page out
    if (!KalHost.viewKnown || ratio !== KalHost.viewRatio) {
      const r = c ? c.getBoundingClientRect() : {width: 640, height: 480};
      KalHost.viewRatio = ratio;
      KalHost.viewWidth = Math.max(1, Math.round(r.width * ratio));
      KalHost.viewHeight = Math.max(1, Math.round(r.height * ratio));
      KalHost.viewKnown = KalHost.watchView();
    }
    HEAP32[width >> 2] = KalHost.viewWidth;
    HEAP32[height >> 2] = KalHost.viewHeight;
  },

  kal_host_picture__deps: ['$KalHost'],
  kal_host_picture: function(rgba, width, height, rects, count, page, pageWidth, pageHeight) {
    if (width !== KalHost.width || height !== KalHost.height || KalHost.rectCount + count > 256) KalHost.fullDraw = true;
    KalHost.picture = rgba;
    KalHost.width = width;
    KalHost.height = height;
    KalHost.page = page;
    KalHost.pageWidth = pageWidth;
    KalHost.pageHeight = pageHeight;
    if (Module.onDrawn) KalHost.handedMs = performance.now();
    if (!KalHost.fullDraw) {
      if (!KalHost.rects) KalHost.rects = new Int32Array(4 * 256);  // once: the library's object is written out as text
      const r = KalHost.rects, at = 4 * KalHost.rectCount, from = rects >> 2;
      for (let i = 0; i < 4 * count; ++i) r[at + i] = HEAP32[from + i];
      KalHost.rectCount += count;
    }
    if (!KalHost.framePending) {
      KalHost.framePending = true;
      requestAnimationFrame(KalHost.draw);
    }
  },

  kal_host_flush__deps: ['$KalHost'],
  kal_host_flush: function() {
    KalHost.draw();
    KalHost.frozen = KalHost.native();  // the machine's memory goes with it
  },

  kal_host_speaker__deps: ['$KalHost'],
  kal_host_speaker: function(timeUs, divisor) {
    KalHost.divisor = divisor;
    KalHost.lastChangeUs = timeUs;
    const a = KalHost.audio;
    if (!a) return;
    if (a.suspendTimer) {
      clearTimeout(a.suspendTimer);
      a.suspendTimer = 0;
    }
    if (a.context.state === 'suspended' && divisor) {
      KalHost.audioPost({type: 'reset'});
      a.context.resume();
    }
    KalHost.audioPost({type: 'change', t: timeUs, d: divisor});
    if (!divisor) KalHost.restSoon();
  },

  kal_host_audio_clock__deps: ['$KalHost'],
  kal_host_audio_clock: function(nowUs) {
    const a = KalHost.audio;
    if (a && a.context.state === 'running') KalHost.audioPost({type: 'clock', now: nowUs});
  },

  kal_host_audio_stop__deps: ['$KalHost'],
  kal_host_audio_stop: function() {
    const a = KalHost.audio;
    KalHost.divisor = 0;
    if (!a) return;
    KalHost.audioPost({type: 'change', t: KalHost.lastChangeUs, d: 0});
    setTimeout(() => a.context.suspend(), 100);
  },

  kal_host_fullscreen__deps: ['$KalHost'],
  kal_host_fullscreen: function() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return 0;
    }
    const target = Module.fullscreenTarget || (KalHost.canvas && KalHost.canvas.parentElement);
    if (target && target.requestFullscreen) target.requestFullscreen().catch(() => {});
    return 1;
  },

  kal_host_pointer__deps: ['$KalHost'],
  kal_host_pointer: function(captured) {
    KalHost.hook('onPointer', !!captured);
  },

  // The PC stands still (paused 1) or goes on (0): the speaker is held meanwhile, and its clock
  // is read afresh when it goes on.
  // The machine menu opened or closed: the page may say so.
  kal_host_menu__deps: ['$KalHost'],
  kal_host_menu: function(open) {
    Module.menuOpen = !!open;
    KalHost.hook('onMenu', !!open);
  },

  // Where the open menu's rows lie on the canvas, in its device pixels: the page may point at them.
  kal_host_menu_rows__deps: ['$KalHost'],
  kal_host_menu_rows: function(x, width, top, rowHeight, rows, textX, glyphWidth) {
    Module.menuRows = {x, width, top, rowHeight, rows, textX, glyphWidth};
  },

  // The menu's choices as lines NAME=VALUE, for the page to keep for the next visit.
  kal_host_keep__deps: ['$KalHost'],
  kal_host_keep: function(choices) {
    KalHost.hook('onKeep', UTF8ToString(choices));
  },

  kal_host_paused__deps: ['$KalHost'],
  kal_host_paused: function(paused, why, clockUs, frames, ticks) {
    const a = KalHost.audio;
    if (a) {
      if (paused) {
        if (a.suspendTimer) clearTimeout(a.suspendTimer);
        a.suspendTimer = 0;
        a.context.suspend();
      } else {
        KalHost.audioPost({type: 'reset'});
        if (KalHost.divisor) a.context.resume();
      }
    }
    why = ['hidden', 'blurred', 'menu', 'page-menu'][why] || 'hidden';
    KalHost.hook('onPause', {paused: !!paused, why, clockUs, frames, ticks});
  },

  // The program waits for typed characters (1) or no longer (0).
  kal_host_typing__deps: ['$KalHost'],
  kal_host_typing: function(wanted) {
    KalHost.hook('onTyping', !!wanted);
  },

  // A short note of the machine's (the volume the keys set), or none: the page shows it a while.
  kal_host_note__deps: ['$KalHost'],
  kal_host_note: function(text) {
    KalHost.hook('onNote', UTF8ToString(text));
  },

  // The pads, as the Gamepad API's standard layout has them: per pad a bit per pressed button,
  // then the sticks' four axes as -32767..32767. Returns how many pads there are.
  kal_host_pads__deps: ['$KalHost'],
  kal_host_pads: function(state, maxPads) {
    const pads = KalHost.pads();
    const n = Math.min(pads.length, maxPads);
    KalHost.padButtons = n ? KalHost.buttonsOf(pads, n) : -1;
    KalHost.padsRead = n;
    for (let i = 0; i < n; ++i) {
      const p = pads[i];
      const bits = KalHost.bitsOf(p);
      const at = (state >> 2) + i * 5;
      HEAP32[at] = bits;
      if (bits && !KalHost.padPressed) {
        KalHost.padPressed = true;  // the player's first press of a pad's button: the page hears it once
        KalHost.hook('onPadPress');
      }
      const axes = p.axes || [];
      for (let k = 0; k < 4; ++k) {
        const v = Number(axes[k]) || 0;
        HEAP32[at + 1 + k] = Math.round(Math.max(-1, Math.min(1, v)) * 32767);
      }
    }
    return n;
  },

  // The player's volume (the machine's volume keys), on the speaker's gain; the page hears it.
  kal_host_volume__deps: ['$KalHost'],
  kal_host_volume: function(percent) {
    const changed = KalHost.started && percent !== KalHost.volume;
    KalHost.volume = percent;
    if (KalHost.audio) KalHost.audio.gain.gain.value = percent / 100;
    if (changed) KalHost.hook('onVolume', percent);
  },

  kal_host_offer__deps: ['$KalHost'],
  kal_host_offer: function(on) {
    KalHost.hook('onOffer', !!on);
  },

  kal_host_send_game__deps: ['$KalHost'],
  kal_host_send_game: function() {
    KalHost.hook('onSendGame');
  },

  kal_host_end__deps: ['$KalHost'],
  kal_host_end: function(code) {
    KalHost.hook('onEnd', code);
  },
});
