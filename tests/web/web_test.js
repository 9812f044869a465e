// The browser version in headless Chromium, driven over the DevTools protocol:
//   node web_test.js SITE PROGRAM DATA
// SITE the built page (build-web/site), PROGRAM the native program (build/kaldreon) that makes
// the reference pictures on its headless machine, DATA the shipped content.
//
// 1. A scripted run (seed 3, fixtures/game.txt, over the weak table fixtures/KALDREON.SCO put into
//    IndexedDB first) shows on the canvas, at each of its shots, exactly the picture the headless
//    machine's shots give for the same seed and script; it keeps nothing (IndexedDB and the
//    page's storage are as they were).
// 2. After a reload, real key and mouse events: the intro is skipped, the kept table is the one
//    put there, a game starts, the ship moves by keys and by the captured mouse, fires (and the
//    speaker's samples reach the audio graph), a lost focus lets go of what is held, and Esc
//    gives the game up.
// 3. The Hercules screen; the speaker without AudioWorklet; a sync IndexedDB refuses is reported.
// 3b. A board's entry watched in the tab (?watch=ID): its recording fetched from the board's API
//    as data and played to its end, to the headless machine's last picture; an entry the board
//    does not have is said so.
// 3c. A game played in the tab with ?board=URL is offered after it is over, sent on a click to a
//    real kaldreon-board, and verified there.
// 4. As a new player meets it (player_test.js, side by side): touch, a hidden tab, two tabs, the
//    ends and wrong addresses, a game controller, installing and playing offline.
// KALDREON_WEB_TESTS=touch,away,... runs only those groups (of scripted, input, others, sync and
// player_test.js's).
// Exits 0 with a message when Chromium cannot start at all (nothing was tested).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const [site, program, data] = process.argv.slice(2).map((p) => path.resolve(p));
const fixtures = path.join(__dirname, 'fixtures');
const refs = fs.mkdtempSync(path.join(os.tmpdir(), 'kaldreon-refs-'));

let passed = 0, failed = 0;
function check(ok, what, detail) {
  if (ok) {
    ++passed;
    console.log('ok - ' + what);
  } else {
    ++failed;
    console.log('not ok - ' + what + (detail !== undefined ? ': ' + JSON.stringify(detail) : ''));
  }
}

// The canvas against a reference picture; in a box, up to `allowed` pixels may differ.
async function sameAs(page, image, ref, box, allowed) {
  return page.evaluate(async (imageExpr, ref, box) => {
    const a = imageExpr === 'canvas' ? kalTest.grab() : window.kaldreon.shots[imageExpr].image;
    return kalTest.diff(a, await kalTest.ref(ref), box);
  }, image, ref, box || null).then((n) => ({ok: n >= 0 && n <= (allowed || 0), n}));
}

async function shipAt(page) {
  // The ship's 30x30 cell as it starts, found in the field (the picture's middle 400 columns).
  return page.evaluate(async () => {
    const start = await kalTest.ref('start.png');
    return kalTest.find(kalTest.grab(), start, {x: 319, y: 140, w: 30, h: 30}, {x: 119, y: 0, w: 402, h: 200});
  });
}

async function shotAbove(page, ship) {
  // A shot is a vertical run of pixels above the gun; the stars are single pixels.
  return page.evaluate((ship) => {
    const a = kalTest.grab();
    for (let x = ship.x + 16; x <= ship.x + 24; ++x) {
      let run = 0;
      for (let y = ship.y; y >= 0; --y) {
        run = a.data[(y * a.width + x) * 4] ? run + 1 : 0;
        if (run >= 5) return true;
      }
    }
    return false;
  }, ship);
}

// A key pressed as a person presses it: the game reads which keys are held, so a press shorter
// than a frame could pass unseen.
async function tap(page, key) {
  await page.keyboard.down(key);
  await h.sleep(80);
  await page.keyboard.up(key);
}

async function waitFor(page, expr, ms) {
  await page.waitForFunction(expr, {timeout: ms, polling: 100});
}

async function scripted(browser) {
  const page = await h.openPage(browser);
  // The weak table goes into IndexedDB through the page's own file system, before the run.
  await page.goto(page.base + '/index.html');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  const stored = await page.evaluate(async () => {
    const table = new Uint8Array(await (await fetch('/fixtures/KALDREON.SCO')).arrayBuffer());
    FS.writeFile('/kaldreon/KALDREON.SCO', table);
    return new Promise((done) => FS.syncfs(false, (e) => done(e ? String(e) : 'ok')));
  });
  check(stored === 'ok', 'the weak table is put into IndexedDB', stored);
  // What the browser keeps, as the scripted run finds it: IndexedDB's files and the page's storage.
  const keptHere = () => page.evaluate(() => new Promise((done) => {
    const r = indexedDB.open('/kaldreon');
    r.onerror = () => done('no database');
    r.onsuccess = () => {
      const db = r.result, out = {local: JSON.stringify(Object.entries(localStorage))};
      if (!db.objectStoreNames.contains('FILE_DATA')) return (db.close(), done(JSON.stringify(out)));
      const cursor = db.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return (db.close(), done(JSON.stringify(out)));
        out[c.key] = c.value.mode + ':' + (c.value.contents ? Array.from(c.value.contents).join(',') : '');
        c.continue();
      };
    };
  }));
  await page.evaluate(() => localStorage.setItem('kaldreon.settings', 'colour=green'));
  const before = await keptHere();

  const started = Date.now();
  await page.goto(page.base + '/index.html?seed=3&script=/fixtures/game.txt');
  await waitFor(page, 'window.kaldreon.ended !== null', 60000);
  const end = await page.evaluate(() => ({code: window.kaldreon.ended, shots: Object.keys(window.kaldreon.shots),
    store: window.kaldreon.store, first: window.kaldreon.firstPicture}));
  check(end.code === 0, 'the scripted run ends as its script says', end);
  // Paced to real time: the 17 s of the script take about as long in the page.
  const seconds = (Date.now() - started) / 1000;
  check(seconds > 16 && seconds < 40, 'the scripted run keeps to real time', seconds);
  for (const name of ['title.png', 'level.png', 'entry.png', 'table.png']) {
    if (!end.shots.includes(name)) {
      check(false, 'the canvas at the shot ' + name, 'no such shot');
      continue;
    }
    const r = await sameAs(page, name, name);
    check(r.ok, 'the canvas at the shot ' + name + ' is the headless picture', r.n + ' pixels differ');
  }
  const last = await sameAs(page, 'canvas', 'table.png');
  check(last.ok, 'the canvas keeps the last picture after the end', last.n);
  // A link's script plays, and keeps nothing: not its entry, not its pictures, not the menu's choices.
  check(end.store && end.store.ok && /keeps nothing/.test(end.store.text), 'the page says a scripted run keeps nothing',
    end.store);
  await page.waitForFunction('!Module.kalPage.syncing()', {timeout: 10000}).catch(() => {});
  await h.sleep(500);
  const after = await keptHere();
  check(after === before, 'a scripted run leaves IndexedDB and the page\'s storage as they were', {before, after});
  await page.evaluate(() => localStorage.removeItem('kaldreon.settings'));
  await page.close();
}

async function realInput(browser) {
  const page = await h.openPage(browser);
  // Whether fullscreen asks the Keyboard Lock API for Esc (headless Chromium may refuse it).
  await page.evaluateOnNewDocument(() => {
    window.lockAsked = [];
    if (navigator.keyboard) navigator.keyboard.lock = (keys) => (window.lockAsked.push(keys), Promise.resolve());
  });
  await page.goto(page.base + '/index.html?seed=3');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  // Behind the machine's own handlers: whether the browser's action for the key was kept back.
  await page.evaluate(() => {
    window.kept = {};
    window.addEventListener('keydown', (e) => (window.kept[e.code] = e.defaultPrevented));
  });
  await h.sleep(500);
  await tap(page, 'Space');  // the intro ends, and the sound may start
  await h.sleep(600);
  const title = await sameAs(page, 'canvas', 'title.png', {x: 0, y: 0, w: 640, h: 200}, 0);
  check(title.ok, 'Space skips the intro to the title page', title.n);

  await tap(page, 'KeyH');
  await h.sleep(500);
  const keptTable = await page.evaluate(async () => new TextDecoder().decode(FS.readFile('/game/KALDREON.SCO')) ===
      new TextDecoder().decode(await (await fetch('/fixtures/KALDREON.SCO')).arrayBuffer()));
  check(keptTable, 'after the reload the table is the kept one, without the scripted run\'s entry');

  await tap(page, 'Space');  // back to the title
  await h.sleep(400);
  await tap(page, 'Enter');  // a game, and its first page
  await h.sleep(700);
  await tap(page, 'Space');
  await h.sleep(400);
  const p0 = await shipAt(page);
  check(p0 !== null, 'a game has started: the ship is in the field', p0);
  if (!p0) return page.close();
  await tap(page, 'F2');
  const kept = await page.evaluate(() => window.kept);
  check(kept.Space === true && kept.Enter === true && kept.KeyH === true && kept.F2 === false,
    'game keys are kept from the browser, its own keys are not', kept);

  await page.keyboard.down('ArrowLeft');
  await h.sleep(300);
  await page.keyboard.up('ArrowLeft');
  await h.sleep(100);
  const p1 = await shipAt(page);
  check(p1 && p1.x <= p0.x - 30, 'the cursor key moves the ship left', {p0, p1});

  const box = await (await page.$('#canvas')).boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  await page.mouse.click(cx, cy);  // takes the pointer; not a shot
  await h.sleep(200);
  const locked = await page.evaluate(() => document.pointerLockElement && document.pointerLockElement.id);
  check(locked === 'canvas', 'a click on the picture captures the mouse', locked);
  await page.mouse.move(cx + 120, cy, {steps: 12});
  await h.sleep(300);
  const p2 = p1 && (await shipAt(page));
  check(p2 && p1 && p2.x >= p1.x + 30, 'the captured mouse moves the ship right', {p1, p2});

  const before = await page.evaluate(() => window.kaldreon.audio);
  await page.mouse.down();
  await h.sleep(50);
  const fired = p2 && (await shotAbove(page, p2));
  await page.mouse.up();
  check(fired, 'the left button fires', p2);
  await h.sleep(700);
  const after = await page.evaluate(() => window.kaldreon.audio);
  check(after && after.changes > (before ? before.changes : 0) && after.nonSilent > (before ? before.nonSilent : 0),
    'the shot\'s sound reaches the audio graph as samples', {before, after});

  // The tab loses the focus while a key is held: the game is told it was let go.
  await page.keyboard.down('ArrowRight');
  await h.sleep(200);
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  await h.sleep(100);
  const q1 = await shipAt(page);
  await h.sleep(300);
  const q2 = await shipAt(page);
  await page.keyboard.up('ArrowRight');
  const freed = await page.evaluate(() => !!document.pointerLockElement);
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));  // and the game goes on
  check(p2 && q1 && q2 && q1.x > p2.x && q2.x === q1.x && !freed,
    'losing the focus lets go of the keys and the pointer', {p2, q1, q2, freed});
  await page.mouse.click(cx, cy);  // the pointer again, for Esc to free
  await h.sleep(200);

  // Esc hands the pointer back (the machine lets it go as the browser would), and only that: the
  // game never hears it. Esc again, the pointer free, is the game's.
  await tap(page, 'Escape');
  await h.sleep(700);
  const playing = await page.evaluate(async () => ({locked: !!document.pointerLockElement,
    over: kalTest.missing(kalTest.grab(), await kalTest.ref('over.png'), {x: 240, y: 78, w: 156, h: 20})}));
  check(!playing.locked && playing.over > 100, 'the Esc that frees the pointer does not give the game up', playing);
  await tap(page, 'Escape');
  await tap(page, 'Escape');  // the Esc guard held the first back
  await h.sleep(700);
  // The game-over words, over whatever the field still shows of the game just given up; a falling
  // star erases the odd pixel it passes.
  const over = await page.evaluate(async () =>
    kalTest.missing(kalTest.grab(), await kalTest.ref('over.png'), {x: 240, y: 78, w: 156, h: 20}));
  check(over >= 0 && over <= 4, 'Esc gives the game up', over);
  const lockedAfter = await page.evaluate(() => !!document.pointerLockElement);
  check(!lockedAfter, 'the pointer is free again after Esc', lockedAfter);

  // The machine's volume keys: Ctrl+Minus a tenth down, on the speaker's gain; not the browser's zoom.
  await page.keyboard.down('Control');
  await page.keyboard.press('Minus');
  await page.keyboard.up('Control');
  await h.sleep(100);
  const volume = await page.evaluate(() => ({page: window.kaldreon.volume, gain: KalHost.audio && KalHost.audio.gain.gain.value,
    zoom: window.kept.Minus}));
  check(volume.page === 90 && Math.abs(volume.gain - 0.9) < 1e-6, 'Ctrl+Minus turns the volume down a tenth', volume);
  // Ctrl+0 mutes, and again brings back the level before, as in the window.
  const chord = async (key) => {
    await page.keyboard.down('Control');
    await page.keyboard.press(key);
    await page.keyboard.up('Control');
    await h.sleep(100);
    return page.evaluate(() => window.kaldreon.volume);
  };
  const muted = await chord('Digit0'), back = await chord('Digit0');
  check(muted === 0 && back === 90, 'Ctrl+0 twice: muted, then the volume before', {muted, back});

  await tap(page, 'F11');
  await h.sleep(300);
  const full = await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
  check(full === 'stage', 'F11 shows the picture fullscreen', full);
  const asked = await page.evaluate(() => window.lockAsked);
  check(asked.length === 1 && asked[0].includes('Escape'), 'fullscreen asks the Keyboard Lock API for Esc', asked);
  // The volume the keys set is kept for the next visit, as the menu's choices are.
  await page.reload();
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  const again = await page.evaluate(() => ({volume: window.kaldreon.volume, kept: window.kaldreon.kept()}));
  check(again.volume === 90 && /^volume=90$/m.test(again.kept), 'a volume set with Ctrl+Minus is still there after a reload',
    again);
  await page.evaluate(() => localStorage.removeItem('kaldreon.settings'));  // the next tests start afresh
  await page.close();
}

// The Hercules adapter's screen on the canvas, and the speaker through a ScriptProcessorNode where
// the browser has no AudioWorklet.
async function others(browser) {
  let page = await h.openPage(browser);
  await page.goto(page.base + '/index.html?seed=3&hercules');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  const size = await page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect(), p = kalTest.grab();
    return [p.width, p.height, c.width, c.height, r.width * devicePixelRatio, r.height * devicePixelRatio];
  });
  check(size[0] === 720 && size[1] === 348, '?hercules shows the 720x348 screen', size);
  check(size[2] === size[4] && size[3] === size[5], 'the canvas is drawn at its box\'s size in device pixels', size);
  await page.close();

  // The phosphor's colour on the canvas (the screen itself, as shots and tests read it, stays
  // black and white), and integer scaling: every lit run a whole multiple of one factor.
  page = await h.openPage(browser);
  await page.goto(page.base + '/index.html?seed=3&colour=amber&scale-mode=integer');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  await h.sleep(300);
  await tap(page, 'Space');
  await h.sleep(700);
  const look = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const colours = {};
    for (let i = 0; i < d.length; i += 4) {
      const k = d[i] + ',' + d[i + 1] + ',' + d[i + 2];
      colours[k] = (colours[k] || 0) + 1;
    }
    // Lit runs along the rows and down the columns.
    const runs = (across) => {
      const found = new Set();
      const [n, m] = across ? [c.height, c.width] : [c.width, c.height];
      for (let a = 0; a < n; a += 7) {
        let run = 0;
        for (let b = 0; b <= m; ++b) {
          const i = b < m ? (across ? (a * c.width + b) * 4 : (b * c.width + a) * 4) : -1;
          if (i >= 0 && d[i] > 0) ++run;
          else if (run) found.add(run), (run = 0);
        }
      }
      return [...found];
    };
    const p = kalTest.grab();
    return {colours: Object.keys(colours), across: runs(true), down: runs(false), width: c.width, page: p.data[0] + p.data[1]};
  });
  const gcd = (a, b) => (b ? gcd(b, a % b) : a);
  const fx = look.across.reduce(gcd, 0), fy = look.down.reduce(gcd, 0);
  check(look.colours.length === 2 && look.colours.includes('255,176,0') && look.colours.includes('0,0,0'),
    '?colour=amber lights the canvas amber, on black', look.colours);
  check(fx >= 1 && fy >= 1 && look.across.every((r) => r % fx === 0) && look.across.includes(fx) && fy >= 2,
    '?scale-mode=integer shows every game pixel as a whole block', {fx, fy, across: look.across.slice(0, 8)});
  await page.close();

  page = await h.openPage(browser);
  await page.evaluateOnNewDocument(() => {
    delete window.AudioWorkletNode;
  });
  await page.goto(page.base + '/index.html?seed=3');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  await h.sleep(500);
  for (const key of ['Space', 'Enter', 'Space']) {
    await tap(page, key);
    await h.sleep(600);
  }
  for (let i = 0; i < 3; ++i) {
    await tap(page, 'Space');  // fire
    await h.sleep(300);
  }
  await h.sleep(500);
  const audio = await page.evaluate(() => ({stats: window.kaldreon.audio, fallback: !!(KalHost.audio && KalHost.audio.voice)}));
  check(audio.fallback && audio.stats && audio.stats.nonSilent > 0,
    'without AudioWorklet the speaker sounds through a ScriptProcessorNode', audio);
  await page.close();
}

// A visitor's own game whose save IndexedDB refuses: the page says so in the player's words (the
// table, never the save's scratch files), once; and a full storage that loses the menu's choices
// says so on the page too.
async function failedSync(browser, player) {
  const context = await browser.createBrowserContext();  // storage of its own
  const page = await h.openPage(context);
  await page.goto(page.base + '/index.html');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  await page.evaluate(async () => {
    const table = new Uint8Array(await (await fetch('/fixtures/KALDREON.SCO')).arrayBuffer());
    FS.writeFile('/kaldreon/KALDREON.SCO', table);
    await new Promise((done) => FS.syncfs(false, done));
  });
  // From the next page on, IndexedDB and the page's storage take nothing more, as with a full disk.
  await page.evaluateOnNewDocument(() => {
    IDBObjectStore.prototype.put = function() {
      throw new DOMException('the disk is full', 'QuotaExceededError');
    };
    Storage.prototype.setItem = function() {
      throw new DOMException('the disk is full', 'QuotaExceededError');
    };
  });
  await page.goto(page.base + '/index.html?seed=3&pause-on-focus-loss=no&esc-guard=no');
  await waitFor(page, 'window.kaldreon.state === "running"', 30000);
  await player.enterByKeys(page, 'FUL');
  await h.sleep(500);
  const shown = await page.evaluate(() => ({store: window.kaldreon.store, words: window.kaldreon.storeWords,
    status: document.getElementById('status').textContent,
    failed: document.getElementById('status').classList.contains('failed')}));
  check(shown.store && !shown.store.ok && shown.failed && /high-score table/.test(shown.status) && /full/.test(shown.status),
    'a sync IndexedDB refuses is reported on the page', shown);
  check(!shown.words.some((w) => /\$\$\$|kaldreon-save|KALDREON/.test(w)) &&
        shown.words.every((w, i) => i === 0 || w !== shown.words[i - 1]),
    'the storage\'s words name no file and are not said twice', shown.words);
  // A menu choice (the colour, as menu_test.js picks it), which the page's storage cannot keep.
  await page.keyboard.press('F1');
  await page.waitForFunction(() => window.Module.menuOpen === true, {timeout: 5000}).catch(() => {});
  for (const k of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight', 'Escape']) {
    await page.keyboard.press(k);
    await h.sleep(30);
  }
  await h.sleep(300);
  const lost = await page.evaluate(() => ({status: document.getElementById('status').textContent,
    failed: document.getElementById('status').classList.contains('failed')}));
  check(lost.failed && /choices could not be kept/.test(lost.status) && /full/.test(lost.status),
    'a full storage losing the menu\'s choices is said on the page', lost);
  await context.close();
}

// A recording made on the headless machine (with its last picture), served where a board serves
// its entries' recordings: /api/v1/games/7/recording.
function boardEntry(api) {
  const dir = path.join(refs, 'watch');
  fs.mkdirSync(path.join(dir, 'data'), {recursive: true});
  for (const f of fs.readdirSync(data)) fs.copyFileSync(path.join(data, f), path.join(dir, 'data', f));
  fs.writeFileSync(path.join(dir, 'watch.txt'), 'at 300 key Space tap\nat 1000 key Enter tap\n' +
      'at 2500 key Right down\nat 3500 key Right up\nat 5000 key Esc tap\nat 6900 shot watch.png\nat 7000 end\n');
  require('child_process').execFileSync(program, ['--headless', '--no-config', '--data', 'data', '--seed', '5',
    '--script', 'watch.txt', '--record', 'game.rec'], {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
  fs.copyFileSync(path.join(dir, 'watch.png'), path.join(refs, 'watch.png'));
  fs.mkdirSync(path.join(api, 'v1', 'games', '7'), {recursive: true});
  fs.copyFileSync(path.join(dir, 'game.rec'), path.join(api, 'v1', 'games', '7', 'recording'));
}

async function watched(browser) {
  const page = await h.openPage(browser);
  await page.goto(page.base + '/index.html?watch=7');
  await waitFor(page, 'window.kaldreon.ended !== null', 60000);
  const code = await page.evaluate(() => window.kaldreon.ended);
  check(code === 0, 'a board entry watched in the tab plays to its end',
      {code, said: await page.evaluate(() => window.kaldreon.log.slice(-5))});
  const last = await sameAs(page, 'canvas', 'watch.png');
  check(last.ok, 'the watched entry ends on the picture its recording ended on', last.n);
  await page.goto(page.base + '/index.html?watch=8');
  await waitFor(page, 'document.body.textContent.includes("could not be fetched")', 30000).then(
      () => check(true, 'an entry the board does not have is said so'),
      () => check(false, 'an entry the board does not have is said so'));
  await page.close();
}

// A real board (build/kaldreon-board beside the program, on SQLite in a scratch directory) on its
// own port: the tab plays a game (an input script), is offered to send it, sends it on a click,
// and shows the board's verdict; the board then has the game.
async function sentFromTab(browser) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kaldreon-board-'));
  const board = require('child_process').spawn(path.join(path.dirname(program), 'kaldreon-board'),
      ['--db', path.join(scratch, 'board.sqlite'), '--listen', '127.0.0.1:0', '--content', data],
      {stdio: ['ignore', 'pipe', 'inherit']});
  try {
    const port = await new Promise((resolve, reject) => {
      let said = '';
      board.stdout.on('data', (d) => {
        said += d;
        const m = said.match(/listening on [^:]+:(\d+)/);
        if (m) resolve(m[1]);
      });
      board.on('exit', () => reject(new Error('the board did not start')));
    });
    fs.writeFileSync(path.join(refs, 'board.txt'), 'at 300 key Space tap\nat 1000 key Enter tap\n' +
        'at 2500 key Right down\nat 3500 key Right up\nat 5000 key Esc tap\nat 8500 key Space tap\nat 30000 end\n');
    const page = await h.openPage(browser);
    const url = 'http://127.0.0.1:' + port;
    await page.goto(page.base + '/index.html?seed=4&script=/refs/board.txt&board=' + encodeURIComponent(url));
    await waitFor(page, 'window.kaldreon.boardOffered === true', 60000);
    check(true, 'the tab offers a game over to the board');
    // The machine menu's entry does what the button does.
    await page.evaluate(() => Module.onSendGame());
    await waitFor(page, 'window.kaldreon.boardAnswer !== null', 60000).catch(() => {});
    const answer = await page.evaluate(() => window.kaldreon.boardAnswer);
    check(/^The board verified the game: \d+ points, level 1, rank 1$/.test(answer || ''),
        'the game sent from the tab is verified by the board',
        {answer, sent: (await page.evaluate(() => window.kaldreon.boardSent || '')).split('\n').slice(0, 8)});
    const entries = await (await fetch(url + '/api/v1/board')).json();
    check(entries.boards.length === 1 && entries.boards[0].entries.length === 1 &&
        entries.boards[0].entries[0].name === 'PLAYER', 'the board shows the tab\'s game', entries);
    await page.close();

    // A game played with the player's own keys: its frames start early for them, the run kept for
    // the board says where, and the board's replay starts them there too.
    const played = await h.openPage(browser);
    await played.goto(played.base + '/index.html?seed=4&esc-guard=no&board=' + encodeURIComponent(url));
    await waitFor(played, 'window.kaldreon.firstPicture', 30000);
    await h.sleep(500);
    await tap(played, 'Space');  // the intro ends
    await h.sleep(600);
    await tap(played, 'Enter');  // a game, and its first page
    await h.sleep(700);
    await tap(played, 'Space');
    await h.sleep(300);
    for (let i = 0; i < 16; ++i) {
      const key = i % 2 ? 'ArrowLeft' : 'ArrowRight';
      await played.keyboard.down(key);
      await h.sleep(70 + 13 * (i % 5));
      await played.keyboard.up(key);
      await h.sleep(40 + 11 * (i % 3));
    }
    await tap(played, 'Escape');  // gives the game up
    await h.sleep(3500);
    await tap(played, 'Space');
    await waitFor(played, 'window.kaldreon.boardOffered === true', 60000).catch(() => {});
    await played.evaluate(() => Module.onSendGame());
    await waitFor(played, 'window.kaldreon.boardAnswer !== null', 60000).catch(() => {});
    const said = await played.evaluate(() => window.kaldreon.boardAnswer);
    const sent = await played.evaluate(() => window.kaldreon.boardSent || '');
    const earlyStarts = (sent.match(/^\d+ early \d+$/gm) || []).length;
    check(/^The board verified the game: \d+ points, level 1, rank \d+$/.test(said || '') && earlyStarts > 0,
        'a game played with keys in the tab starts frames early and the board verifies it',
        {said, earlyStarts, sent: sent.split('\n').slice(0, 8)});
    await played.close();
  } finally {
    board.kill('SIGTERM');
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

// Early frames: the player's key or pad button during a frame's wait starts the next frame at
// once, up to half a frame early; early-frames=no keeps every frame on the grid. The grid's frame
// comes at a uniform moment of the wait (8.3 ms on the median at 60 frames a second); an early one
// comes at once when the key falls in the wait's last half, which half of them do.
async function earlyFrames(browser, base) {
  const median = (l) => (l.length ? l[l.length >> 1] : NaN);
  const lags = async (query, pad) => {
    const context = await browser.createBrowserContext();
    const lag = await h.inputToPicture(context, base, query, pad, 24);
    await context.close();
    return lag.frame;
  };
  const early = await lags('', false);
  const grid = await lags('&early-frames=no', false);
  const pad = await lags('', true);
  const said = {early: median(early), grid: median(grid), pad: median(pad)};
  console.log('# key to frame in the tab, ms: ' + JSON.stringify({early, grid, pad}));
  // Without early frames both medians sit near 8 ms; a loaded machine adds to both alike.
  check(early.length >= 20 && median(early) < median(grid) / 2 && median(grid) > 5,
    'early: a key starts the next frame at once (median ' + said.early.toFixed(1) + ' ms, on the grid ' +
    said.grid.toFixed(1) + ' ms)', said);
  check(early.length >= 20 && early[early.length - 3] < 1000 / 60 / 2 + 4,
    'early: no frame after a key comes later than half a frame after it, but for the slowest two', early);
  check(pad.length >= 20 && median(pad) < 5,
    'early: a pad\'s button starts the next frame within a few milliseconds too (median ' + said.pad.toFixed(1) + ' ms)', pad);
}

// In play, the page's box changed (the window made smaller) and then the pixel ratio (the page
// zoomed, another screen): the canvas follows its box in device pixels each time, the picture
// drawn at the new size.
async function resized(browser, base) {
  const context = await browser.createBrowserContext();
  const page = await h.openPage(context, base);
  await page.goto(base + '/index.html?seed=3');
  await waitFor(page, 'window.kaldreon.firstPicture', 30000);
  await h.sleep(500);
  await tap(page, 'Space');
  await h.sleep(600);
  await tap(page, 'Enter');
  await h.sleep(700);
  await tap(page, 'Space');
  await h.sleep(400);
  for (const view of [{width: 700, height: 560, deviceScaleFactor: 1}, {width: 700, height: 560, deviceScaleFactor: 2}]) {
    await page.setViewport(view);
    await h.sleep(400);
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas'), r = c.getBoundingClientRect(), k = window.devicePixelRatio;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      for (let i = 0; i < d.length; i += 4) lit += d[i] > 0 ? 1 : 0;
      return {backing: [c.width, c.height], box: [Math.round(r.width * k), Math.round(r.height * k)], lit};
    });
    check(size.backing[0] === size.box[0] && size.backing[1] === size.box[1] && size.lit > 0,
      'resize: the canvas follows its box at ' + JSON.stringify(view), size);
  }
  await context.close();
}

async function main() {
  // The reference pictures from the headless machine, for the same seeds and scripts.
  const table = path.join(fixtures, 'KALDREON.SCO');
  h.headless(program, data, path.join(refs, 'game'), 3, path.join(fixtures, 'game.txt'), table);
  h.headless(program, data, path.join(refs, 'start'), 3, path.join(fixtures, 'start.txt'), table);
  for (const dir of ['game', 'start']) {
    for (const f of fs.readdirSync(path.join(refs, dir))) {
      if (f.endsWith('.png')) fs.copyFileSync(path.join(refs, dir, f), path.join(refs, f));
    }
  }

  let browser;
  try {
    browser = await h.launch();
  } catch (e) {
    console.log('SKIPPED: the browser tests need Chromium, which cannot start here: ' + e.message);
    return 0;
  }
  const api = path.join(refs, 'api');
  boardEntry(api);
  const server = await h.serve(site, {'/fixtures/': fixtures, '/refs/': refs, '/api/': api});
  const base = 'http://127.0.0.1:' + server.address().port;
  const openPage = h.openPage;
  h.openPage = async (b) => Object.assign(await openPage(b, base), {base});
  const pages = [];
  const track = (page) => (pages.push(page), page);
  const opened = h.openPage;
  h.openPage = async (b) => track(await opened(b));
  const player = require('./player_test')(h, check, refs);
  const only = process.env.KALDREON_WEB_TESTS ? process.env.KALDREON_WEB_TESTS.split(',') : null;
  const wanted = (name) => !only || only.includes(name);
  const group = (name, f) => (name === 'first' || wanted(name)) ? f().catch((e) => check(false, name + ': the tests ran to their end', e.message)) : null;
  try {
    // The player's groups run beside the first ones, each in a browser context of its own.
    await Promise.all([
      // These share the browser's own profile (its table, and the one tab that may keep it), so
      // they run one after the other; install last, as it leaves the offline worker behind.
      group('first', async () => {
        if (wanted('scripted')) await scripted(browser);
        if (wanted('input')) await realInput(browser);
        if (wanted('others')) await others(browser);
        if (wanted('sync')) await failedSync(browser, player);
        if (wanted('watch')) await watched(browser);
        if (wanted('board')) await sentFromTab(browser);
        if (wanted('install')) await player.install(browser);
      }),
      group('early', () => earlyFrames(browser, base)),
      group('resize', () => resized(browser, base)),
      group('touch', () => player.touch(browser)),
      group('away', () => player.away(browser)),
      group('tabs', () => player.tabs(browser, fixtures)),
      group('notabs', () => player.tabs(browser, fixtures, true)),
      group('ends', () => player.ends(browser)),
      group('pads', () => player.pads(browser)),
      group('menus', () => player.menus(browser)),
      group('visits', () => player.visits(browser, site)),
      group('server', () => player.server(site)),
    ]);
  } catch (e) {
    check(false, 'the browser tests ran to their end', e.message);
  } finally {
    for (const page of pages) {
      if (failed && page.log.length) console.log('page log:\n  ' + page.log.join('\n  '));
    }
    await h.close(browser);
    server.close();
    fs.rmSync(refs, {recursive: true, force: true});
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => {
  console.error(e);
  process.exit(1);
});
