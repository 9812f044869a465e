// The browser version as a new player meets it, beyond a desktop keyboard (run by web_test.js):
//   touch   a whole game by touch alone on a 390x844 phone, every tap 0 ms long; nothing of the
//           page off-screen in portrait or landscape
//   away    a tab hidden for 30 s comes back to the very frame, clock and tick it left; with
//           ?pause-on-focus-loss=no it plays on
//   tabs    two tabs: the second says the game runs in the first and takes over; the entries
//           both saved are both in the table; the same without Web Locks (notabs: skipped)
//   ends    without IndexedDB the game plays and says the table is not kept; Esc on the title
//           ends the program with its last words and "Play again", which plays again; wrong,
//           unknown and "no" options of the address; a script that is not there
//   pads    a fake game controller (navigator.getGamepads) starts a game and steers the ship
//   install no installability errors, and a reload with the network off plays
'use strict';

const path = require('path');

module.exports = function (h, check, refs) {
  const waitFor = (page, expr, ms) => page.waitForFunction(expr, {timeout: ms, polling: 100});
  const started = (page) => waitFor(page, 'window.kaldreon.state === "running"', 30000);
  const canvasHash = (page) => page.evaluate(() => {
    const d = kalTest.grab().data;
    let x = 2166136261;
    for (let i = 0; i < d.length; i += 4) x = Math.imul(x ^ d[i], 16777619);
    return x >>> 0;
  });
  const sameAs = (page, ref, box) => page.evaluate(async (ref, box) =>
    kalTest.diff(kalTest.grab(), await kalTest.ref(ref), box || undefined), ref, box || null);
  const shipAt = (page) => page.evaluate(async () => {
    const start = await kalTest.ref('start.png');
    return kalTest.find(kalTest.grab(), start, {x: 319, y: 140, w: 30, h: 30}, {x: 119, y: 0, w: 402, h: 200});
  });
  const shotAbove = (page, ship) => page.evaluate((ship) => {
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
  const centre = async (page, selector) => {
    const b = await (await page.$(selector)).boundingBox();
    if (!b) throw new Error(selector + ' is not shown');
    return {x: b.x + b.width / 2, y: b.y + b.height / 2, w: b.width, h: b.height};
  };
  // A tap as puppeteer makes it: touch start and end with nothing between, 0 ms long.
  const tap = async (page, selector, dx, dy) => {
    const c = await centre(page, selector);
    await page.touchscreen.tap(c.x + (dx || 0), c.y + (dy || 0));
  };
  const table = (page) => page.evaluate(() => new TextDecoder().decode(FS.readFile('/game/KALDREON.SCO')));
  const putWeakTable = (page) => page.evaluate(async () => {
    const t = new Uint8Array(await (await fetch('/fixtures/KALDREON.SCO')).arrayBuffer());
    FS.writeFile('/kaldreon/KALDREON.SCO', t);
    return new Promise((done) => FS.syncfs(false, (e) => done(e ? String(e) : 'ok')));
  });

  // Every element of the page that shows lies inside the screen, and the page does not scroll.
  async function allOnScreen(page, what) {
    const out = await page.evaluate(() => {
      const w = innerWidth, ht = innerHeight, bad = [];
      for (const el of document.querySelectorAll('#game *, #bar *, #bar')) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > ht + 0.5) {
          bad.push((el.id || el.tagName) + ' ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
        }
      }
      const d = document.documentElement;
      if (d.scrollWidth > w || d.scrollHeight > ht) bad.push('the page scrolls ' + d.scrollWidth + 'x' + d.scrollHeight);
      return bad;
    });
    check(out.length === 0, 'nothing of the page lies off-screen at ' + what, out);
  }

  async function touch(browser) {
    const context = await browser.createBrowserContext();
    const page = await h.openPage(context);
    await page.emulate({userAgent: await browser.userAgent(),
      viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}});
    await page.goto(page.base + '/index.html');
    await started(page);
    check(await putWeakTable(page) === 'ok', 'touch: the weak table is put into IndexedDB');
    await page.goto(page.base + '/index.html?seed=3');
    await started(page);
    const layout = await page.evaluate(() => ({touch: document.body.classList.contains('touch'),
      canvas: document.getElementById('canvas').getBoundingClientRect().toJSON(),
      stick: document.getElementById('stick').getBoundingClientRect().toJSON(),
      buttons: document.getElementById('buttons').getBoundingClientRect().toJSON(),
      bar: document.getElementById('bar').getBoundingClientRect().toJSON(), width: innerWidth}));
    check(layout.touch && layout.canvas.top < layout.stick.top, 'touch: portrait puts the picture above the controls', layout);
    // The biggest picture the 4:3 shape allows on a tall screen: the whole width (less the rounding
    // to whole device pixels) from the top; the controls take all the height between it and the bar.
    const near = (a, b) => Math.abs(a - b) <= 1;
    check(layout.canvas.width >= layout.width - 4 && near(layout.canvas.height * 4, layout.canvas.width * 3) &&
      near(layout.canvas.top, 0) && [layout.stick, layout.buttons].every((c) =>
        near(c.top, layout.canvas.bottom) && near(c.bottom, layout.bar.top)),
      'touch: in portrait the picture has the width at 4:3, and the controls the rest of the height, no gap between', layout);
    await allOnScreen(page, '390x844');

    await h.sleep(500);
    await tap(page, '#fire');  // the intro ends
    await h.sleep(700);
    const title = await sameAs(page, 'title.png');
    check(title === 0, 'touch: a 0 ms tap on Fire skips the intro to the title page', title);
    await tap(page, '#canvas');  // a game
    await h.sleep(700);
    await tap(page, '#canvas');  // past the level's first page
    await h.sleep(500);
    const p0 = await shipAt(page);
    check(p0 !== null, 'touch: a game has started', p0);
    if (!p0) return context.close();

    const stick = await centre(page, '#stick');
    await page.touchscreen.tap(stick.x - stick.w * 0.35, stick.y);  // 0 ms on the stick's left
    await h.sleep(150);
    const p1 = await shipAt(page);
    check(p1 && p1.x < p0.x, 'touch: a 0 ms tap on the stick still moves the ship', {p0, p1});
    await page.touchscreen.touchStart(stick.x - stick.w * 0.35, stick.y - stick.w * 0.35);  // up and left
    await h.sleep(300);
    await page.touchscreen.touchEnd();
    await h.sleep(100);
    const p2 = await shipAt(page);
    check(p2 && p1 && p2.x < p1.x - 10 && p2.y < p1.y - 10, 'touch: the stick\'s diagonal steers up and left', {p1, p2});

    const pic = await centre(page, '#canvas');
    await page.touchscreen.touchStart(pic.x, pic.y + 40);
    for (let i = 1; i <= 10; ++i) {
      await page.touchscreen.touchMove(pic.x + i * 8, pic.y + 40);
      await h.sleep(20);
    }
    await page.touchscreen.touchEnd();
    await h.sleep(200);
    const p3 = await shipAt(page);
    check(p3 && p2 && p3.x > p2.x + 30, 'touch: a finger dragged on the picture steers the ship', {p2, p3});
    const locked = await page.evaluate(() => !!document.pointerLockElement);
    check(!locked, 'touch: the finger takes no pointer lock', locked);

    await tap(page, '#fire');
    await h.sleep(30);
    const fired = p3 && (await shotAbove(page, await shipAt(page) || p3));
    check(fired, 'touch: a 0 ms tap on Fire fires', p3);

    // Some play, firing, for a score the table takes.
    for (let i = 0; i < 60; ++i) {
      await tap(page, '#fire');
      if (i % 10 === 0) {
        const side = (i / 10) % 2 ? 0.35 : -0.35;
        await page.touchscreen.touchStart(stick.x + stick.w * side, stick.y);
        await h.sleep(150);
        await page.touchscreen.touchEnd();
      }
      await h.sleep(120);
    }
    await tap(page, '#menu-button');
    await tap(page, '#menu [data-menu="escape"]');  // given up through the menu
    await h.sleep(800);
    const over = await page.evaluate(async () =>
      kalTest.missing(kalTest.grab(), await kalTest.ref('over.png'), {x: 240, y: 78, w: 156, h: 20}));
    check(over >= 0 && over <= 4, 'touch: the menu gives the game up', over);
    await h.sleep(1500);
    await tap(page, '#canvas');  // past the game-over page, to the name prompt
    await h.sleep(1200);
    const offered = await page.evaluate(() => !document.getElementById('letters').hidden);
    check(offered, 'touch: the name prompt offers the on-screen letters by itself', offered);
    await tap(page, '#menu-button');
    await tap(page, '#menu [data-menu="letters"]');
    for (const key of ['KeyT', 'KeyO', 'KeyU', 'Digit7']) {
      await tap(page, '#letters [data-key="' + key + '"]');
      await h.sleep(60);
    }
    await tap(page, '#letters [data-key="Enter"]');
    const closed = await page.evaluate(() => document.getElementById('letters').hidden);
    check(closed, 'touch: Enter on the on-screen letters closes them', closed);
    await waitFor(page, 'window.kaldreon.store && /Kept/.test(window.kaldreon.store.text)', 10000).catch(() => {});
    const kept = await table(page);
    check(/^TOU7\s/m.test(kept), 'touch: a name of letters and digits entered with the on-screen letters is in the table',
      kept.split('\n').slice(0, 4));
    // The table page: the headless game's own (whose first entry is another) but for the first row.
    await h.sleep(800);
    const shown = [await sameAs(page, 'table.png', {x: 0, y: 0, w: 640, h: 28}),
      await sameAs(page, 'table.png', {x: 0, y: 40, w: 640, h: 160}),
      await sameAs(page, 'table.png', {x: 0, y: 28, w: 640, h: 12})];
    check(shown[0] === 0 && shown[1] === 0 && shown[2] > 0, 'touch: the table is shown, the new name first', shown);

    await page.setViewport({width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await h.sleep(300);
    const side = await page.evaluate(() => ({canvas: document.getElementById('canvas').getBoundingClientRect().toJSON(),
      stick: document.getElementById('stick').getBoundingClientRect().toJSON(),
      buttons: document.getElementById('buttons').getBoundingClientRect().toJSON()}));
    check(side.stick.right <= side.canvas.left + 1 && side.buttons.left >= side.canvas.right - 1,
      'touch: landscape puts the controls at the picture\'s sides', side);
    await allOnScreen(page, '844x390');
    await tap(page, '#menu-button');  // the page's menu, beside the picture, the PC standing still
    await h.sleep(200);
    const aside = await page.evaluate(() => {
      const m = document.getElementById('menu').getBoundingClientRect();
      const c = document.getElementById('canvas').getBoundingClientRect();
      return {open: !document.getElementById('menu').hidden, clear: m.left >= c.right - 0.5 || m.right <= c.left + 0.5,
        paused: window.kaldreon.paused, hint: document.getElementById('hint').textContent};
    });
    await tap(page, '#menu-button');
    await h.sleep(200);
    const goes = await page.evaluate(() => window.kaldreon.paused);
    check(aside.open && aside.clear && aside.paused && /menu is open/.test(aside.hint) && goes === false,
      'touch: in landscape the page\'s menu stands beside the picture and the PC still while it is open', {aside, goes});
    // A key pressed: the controls fade, and the next touch brings them back.
    await page.keyboard.press('Shift');
    const faded = await page.evaluate(() => document.body.classList.contains('faded'));
    await tap(page, '#stage', 0, -150);
    const back = await page.evaluate(() => !document.body.classList.contains('faded'));
    check(faded && back, 'touch: the controls fade on a key and come back on a touch', {faded, back});
    await context.close();
  }

  async function away(browser) {
    const context = await browser.createBrowserContext();
    const hide = (page, hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => (hidden ? 'hidden' : 'visible')});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    const play = async (page) => {
      await page.keyboard.press('Space');
      await h.sleep(600);
      await page.keyboard.press('Enter');
      await h.sleep(700);
      await page.keyboard.press('Space');
      await h.sleep(700);
    };
    let page = await h.openPage(context);
    await page.goto(page.base + '/index.html?seed=3');
    await started(page);
    await play(page);
    check(await shipAt(page) !== null, 'away: a game is being played');
    await hide(page, true);
    await waitFor(page, 'window.kaldreon.paused === true', 5000);
    const before = await canvasHash(page);
    const said = await page.evaluate(() => document.getElementById('overlay-text').textContent);
    await h.sleep(30000);
    const after = await canvasHash(page);
    await hide(page, false);
    await waitFor(page, 'window.kaldreon.paused === false', 5000);
    const [stop, go] = await page.evaluate(() => window.kaldreon.pauses.slice(-2));
    check(before === after, 'away: the canvas stands still while the tab is hidden for 30 s', {before, after});
    check(stop && go && stop.clockUs === go.clockUs && stop.frames === go.frames && stop.ticks === go.ticks,
      'away: the machine comes back on the very microsecond, frame and tick it left', {stop, go});
    check(/Paused/.test(said), 'away: the page says it is paused', said);
    const f0 = await page.evaluate(() => window.kaldreon.pauses.length);
    await h.sleep(500);
    const moved = (await canvasHash(page)) !== after;
    check(moved && f0 === 2, 'away: the game goes on when the tab is back', {moved, f0});
    await page.close();

    page = await h.openPage(context);
    await page.goto(page.base + '/index.html?seed=3&pause-on-focus-loss=no');
    await started(page);
    await play(page);
    await hide(page, true);
    const a = await canvasHash(page);
    await h.sleep(1000);
    const b = await canvasHash(page);
    const paused = await page.evaluate(() => window.kaldreon.pauses.length);
    check(a !== b && paused === 0, '?pause-on-focus-loss=no plays on in a hidden tab', {paused});
    await context.close();
  }

  // A game played with the keys from the title page (the address's esc-guard=no: one Esc gives
  // it up), given up, and `name` entered (the weak table
  // takes any score but 0): what a visitor's own game keeps. Each step waits for its page (the
  // title, the name prompt, as the headless references show them), so that a loaded machine's
  // slower page only takes longer; a game that scored nothing is played again.
  async function enterByKeys(page, name) {
    const key = async (k, ms) => {
      await page.keyboard.down(k);
      await h.sleep(60);
      await page.keyboard.up(k);
      await h.sleep(ms);
    };
    const until = async (ref, box, step, ms) => {
      for (const end = Date.now() + ms; Date.now() < end;) {
        if (await sameAs(page, ref, box) === 0) return true;
        await step();
      }
      return false;
    };
    const title = {x: 0, y: 0, w: 640, h: 200}, prompt = {x: 0, y: 78, w: 640, h: 20};
    for (let game = 0; game < 4; ++game) {
      await until('title.png', title, () => key('Space', 400), 20000);  // past the intro or the table
      await key('Enter', 700);  // a game, and its first page
      await key('Space', 500);
      for (let i = 0; i < 80; ++i) {  // firing, and side to side, for a score
        if (i % 8 === 0) await key(i % 16 ? 'ArrowRight' : 'ArrowLeft', 0);
        await key('Space', 90);
      }
      await key('Escape', 1500);  // given up: the game-over page, then the name prompt or the title
      if (!(await until('entry.png', prompt, () => key('Space', 500), 10000))) continue;
      for (const c of name) await key('Key' + c, 80);  // each letter held as a person holds it
      await key('Enter', 200);
      await waitFor(page, 'window.kaldreon.store && /Kept/.test(window.kaldreon.store.text)', 15000).catch(() => {});
      await waitFor(page, '!Module.kalPage.syncing()', 10000).catch(() => {});
      return;
    }
  }

  // Two tabs on one table, with Web Locks or (withoutLocks) with only their messages to agree
  // by: the second says the game runs in the first and takes over, and the entries both made are
  // both kept.
  async function tabs(browser, fixtures, withoutLocks) {
    const what = withoutLocks ? 'tabs without Web Locks' : 'tabs';
    const context = await browser.createBrowserContext();
    const open = async () => {
      const p = await h.openPage(context);
      if (withoutLocks) await p.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined}));
      return p;
    };
    const a = await open();
    await a.goto(a.base + '/index.html');
    await started(a);
    check(await putWeakTable(a) === 'ok', what + ': the weak table is put into IndexedDB');
    const address = '/index.html?seed=3&pause-on-focus-loss=no&esc-guard=no';
    await a.goto(a.base + address);
    await started(a);
    if (withoutLocks) {
      const said = await a.evaluate(() => document.getElementById('status').textContent);
      check(/no Web Locks/.test(said), what + ': the page says the tabs take turns by messages', said);
    }
    const b = await open();
    await b.goto(b.base + address);
    await waitFor(b, 'window.kaldreon.state === "elsewhere"', 30000).catch(() => {});
    const busy = await b.evaluate(() => document.getElementById('overlay-text').textContent);
    check(/running in another tab/.test(busy), what + ': the second tab says Kaldreon is running in another tab', busy);
    await a.bringToFront();
    await enterByKeys(a, 'WEB');
    const first = await table(a);
    await b.bringToFront();
    const takeOver = await b.$('#overlay-buttons button');
    if (takeOver) await takeOver.click();
    await started(b).catch(() => {});
    await enterByKeys(b, 'TAB');
    const second = await table(b);
    const said = await a.evaluate(() => document.getElementById('overlay-text').textContent);
    check(/WEB/.test(first) && /WEB/.test(second) && /TAB/.test(second), what + ': the entries saved in both tabs are both kept',
      {first: first.split('\n').slice(0, 4), second: second.split('\n').slice(0, 6)});
    check(/another tab/.test(said), what + ': the first tab says the game went on in the other', said);
    // And back: the first tab takes over again from the second.
    await a.bringToFront();
    await (await a.$('#overlay-buttons button')).click();
    await waitFor(a, 'window.kaldreon.state === "running"', 30000).catch(() => {});
    const back = await Promise.all([a.evaluate(() => window.kaldreon.state), b.evaluate(() => window.kaldreon.state)]);
    check(back[0] === 'running' && back[1] === 'elsewhere', what + ': the first tab takes the game back', back);
    await context.close();
  }

  async function ends(browser) {
    const context = await browser.createBrowserContext();
    let page = await h.openPage(context);
    await page.evaluateOnNewDocument(() => Object.defineProperty(window, 'indexedDB', {value: undefined}));
    await page.goto(page.base + '/index.html?seed=3');
    await started(page);
    const store = await page.evaluate(() => ({store: window.kaldreon.store, status: document.getElementById('status').textContent}));
    check(store.store && !store.store.ok && /will not be kept/.test(store.status) && !/Error|undefined/.test(store.status),
      'ends: without IndexedDB the game starts and says in plain words that the table is not kept', store);
    await h.sleep(300);
    await page.keyboard.press('Space');
    await h.sleep(600);
    await page.keyboard.press('Escape');  // held back by the Esc guard
    await page.keyboard.press('Escape');  // on the title: the program ends
    await waitFor(page, 'window.kaldreon.ended !== null', 10000);
    const end = await page.evaluate(() => ({code: window.kaldreon.ended, text: document.getElementById('overlay').innerText,
      button: document.querySelector('#overlay-buttons button') && document.querySelector('#overlay-buttons button').textContent}));
    check(end.code === 0 && end.button === 'Play again' && /So long/.test(end.text),
      'ends: Esc on the title shows the last lines and "Play again"', end);
    await page.click('#overlay-buttons button');
    await started(page);
    await h.sleep(500);
    await page.keyboard.press('Space');
    await h.sleep(700);
    const again = await sameAs(page, 'title.png');
    check(again === 0, 'ends: "Play again" plays again without a reload (the title page again)', again);
    await page.close();

    const cases = [
      ['fps=abc', /fps=abc.*1 to 1000/],
      ['seed=-4', /seed=-4.*whole number/],
      ['hercules=maybe', /hercules=maybe.*yes or no/],
    ];
    for (const [query, said] of cases) {
      page = await h.openPage(context);
      await page.goto(page.base + '/index.html?' + query);
      await waitFor(page, 'window.kaldreon.state === "refused"', 10000).catch(() => {});
      const shown = await page.evaluate(() => ({text: document.getElementById('overlay-text').textContent,
        hint: document.getElementById('hint').textContent}));
      check(said.test(shown.text) && !/Loading/.test(shown.hint + shown.text),
        'ends: ?' + query + ' says which option, its value and what is allowed', shown);
      await page.close();
    }
    page = await h.openPage(context);
    await page.goto(page.base + '/index.html?hercules=no&bogus=1&utm_source=x&bogus=2');
    await started(page);
    const no = await page.evaluate(() => {
      const note = document.getElementById('address-note').getBoundingClientRect();
      const picture = document.getElementById('canvas').getBoundingClientRect();
      return {w: kalTest.grab().width, warnings: window.kaldreon.warnings, below: note.top >= picture.bottom - 0.5,
        console: document.getElementById('console').hidden};
    });
    check(no.w === 640 && no.warnings.length === 1 && /"bogus", "utm_source"/.test(no.warnings[0]) && no.below && no.console,
      'ends: ?hercules=no is the colour adapter, and the unknown options are named once, under the picture', no);
    await page.close();
    page = await h.openPage(context);
    await page.goto(page.base + '/index.html?script=/fixtures/nowhere.txt');
    await waitFor(page, 'window.kaldreon.state === "failed"', 10000).catch(() => {});
    const missing = await page.evaluate(() => document.getElementById('overlay-text').textContent);
    check(/nowhere\.txt.*could not be read/.test(missing), 'ends: a script that is not there is named, no "Loading…"', missing);
    await context.close();
  }

  async function pads(browser) {
    const context = await browser.createBrowserContext();
    const page = await h.openPage(context);
    await page.evaluateOnNewDocument(() => {
      const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
      window.testPad = pad;
      navigator.getGamepads = () => [pad];
    });
    await page.goto(page.base + '/index.html?seed=3');
    await started(page);
    const press = async (b, ms) => {
      await page.evaluate((b) => (window.testPad.buttons[b] = {pressed: true, value: 1}), b);
      await h.sleep(ms);
      await page.evaluate((b) => (window.testPad.buttons[b] = {pressed: false, value: 0}), b);
    };
    await h.sleep(1500);  // a pad is looked for once a second
    await press(0, 80);  // south: Space
    await h.sleep(700);
    const title = await sameAs(page, 'title.png');
    check(title === 0, 'pads: the south button skips the intro', title);
    await press(0, 80);
    await h.sleep(700);
    await press(0, 80);
    await h.sleep(500);
    const p0 = await shipAt(page);
    check(p0 !== null, 'pads: the south button starts a game', p0);
    if (!p0) return context.close();
    await page.evaluate(() => (window.testPad.axes[0] = -1));
    await h.sleep(300);
    await page.evaluate(() => (window.testPad.axes[0] = 0));
    await h.sleep(100);
    const p1 = await shipAt(page);
    check(p1 && p1.x < p0.x - 20, 'pads: the left stick steers the ship left', {p0, p1});
    await press(15, 300);  // the D-pad's right
    await h.sleep(100);
    const p2 = await shipAt(page);
    check(p2 && p1 && p2.x > p1.x + 20, 'pads: the D-pad steers the ship right', {p1, p2});
    await page.evaluate(() => (window.testPad.axes[3] = -1));  // the right stick: the mouse, up
    await h.sleep(300);
    await page.evaluate(() => (window.testPad.axes[3] = 0));
    await h.sleep(100);
    const p3 = await shipAt(page);
    check(p3 && p2 && p3.y < p2.y - 20, 'pads: the right stick moves the ship as the mouse does', {p2, p3});
    // At full tilt the right stick moves the mouse 480 emulated pixels a second, as in the window
    // (host/pads.h): the ship follows it one to one (it may go 10 a frame).
    const t0 = await page.evaluate(() => ((window.testPad.axes[2] = -1), performance.now()));
    await h.sleep(300);
    const t1 = await page.evaluate(() => ((window.testPad.axes[2] = 0), performance.now()));
    await h.sleep(100);
    const p4 = await shipAt(page);
    const rate = p4 && p3 ? (p3.x - p4.x) / ((t1 - t0) / 1000) : null;
    check(rate !== null && rate > 480 * 0.75 && rate < 480 * 1.25,
      'pads: the right stick moves the mouse at the window\'s rate (' + Math.round(rate) + ' pixels a second)', {p3, p4, rate});
    await context.close();
  }

  // Where a row of the open machine menu lies on the page (its middle, or a column of its text).
  const menuRow = (page, row, column) => page.evaluate((row, column) => {
    const l = Module.menuRows, c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    const k = r.width / c.width;
    const x = column === undefined ? l.x + l.width / 2 : l.textX + (column + 0.5) * l.glyphWidth;
    return {x: r.left + x * k, y: r.top + (l.top + (row + 0.5) * l.rowHeight) * k};
  }, row, column);
  const green = (page) => page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < d.length; i += 4) if (d[i] === 0x33 && d[i + 1] === 0xFF && d[i + 2] === 0x33) return true;
    return false;
  });

  // The machine menu by touch alone on a phone (opened from the page's one Menu button, a value
  // changed by tapping its row, closed by the button), and by a pad alone: it opens, moves, changes
  // a value, closes, gives the game up and types a name with the Letters page.
  async function menus(browser) {
    const context = await browser.createBrowserContext();
    let page = await h.openPage(context);
    await page.emulate({userAgent: await browser.userAgent(),
      viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}});
    await page.goto(page.base + '/index.html?seed=3');
    await started(page);
    await h.sleep(500);
    await tap(page, '#menu-button');
    await tap(page, '#menu [data-menu="machine"]');
    await waitFor(page, 'window.Module.menuOpen === true && !!window.Module.menuRows', 5000);
    const colour = await menuRow(page, 4);
    await page.touchscreen.tap(colour.x, colour.y);  // Colour: white to green
    await h.sleep(200);
    const inMenu = await page.evaluate(() => ({open: Module.menuOpen, hint: document.getElementById('hint').textContent,
      overlay: !document.getElementById('overlay').hidden}));
    await tap(page, '#menu-button');
    await h.sleep(300);
    const closed = await page.evaluate(() => Module.menuOpen);
    check(inMenu.open && closed === false && await green(page),
      'menus: by touch alone the machine menu opens, a value changes and it closes', {inMenu, closed});
    check(/machine menu/.test(inMenu.hint) && !inMenu.overlay,
      'menus: the machine menu\'s pause says what it is, and nothing covers the menu', inMenu);
    await page.close();

    page = await h.openPage(context);
    await page.evaluateOnNewDocument(() => {
      const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
      window.testPad = pad;
      navigator.getGamepads = () => [pad];
    });
    await page.goto(page.base + '/index.html');
    await started(page);
    check(await putWeakTable(page) === 'ok', 'menus: the weak table is put into IndexedDB');
    await page.evaluate(() => localStorage.removeItem('kaldreon.settings'));  // white again
    await page.goto(page.base + '/index.html?seed=3');
    await started(page);
    const press = async (...buttons) => {
      for (const b of buttons) {
        await page.evaluate((b) => (window.testPad.buttons[b] = {pressed: true, value: 1}), b);
        await h.sleep(80);
        await page.evaluate((b) => (window.testPad.buttons[b] = {pressed: false, value: 0}), b);
        await h.sleep(80);
      }
    };
    const kSouth = 0, kEast = 1, kBack = 8, kUp = 12, kDown = 13, kRight = 15;
    await h.sleep(1500);  // a pad is looked for once a second
    const hintBefore = await page.evaluate(() => document.getElementById('hint').textContent);
    await press(kSouth);  // the intro ends
    const hintAfter = await page.evaluate(() => document.getElementById('hint').textContent);
    check(/pad's button to begin/.test(hintBefore) && /^The pad plays: .*Back opens the machine menu/.test(hintAfter),
      'menus: a pad\'s first press counts as the player\'s, and the hint then says what starts the sound',
      {hintBefore, hintAfter});
    await h.sleep(700);
    await press(kSouth);  // a game
    await h.sleep(700);
    await press(kSouth);
    await h.sleep(500);
    await press(kBack);
    const opened = await waitFor(page, 'window.Module.menuOpen === true', 3000).then(() => true, () => false);
    await press(kDown, kDown, kDown, kDown, kRight, kEast);  // Colour: green; east closes the main page
    await h.sleep(300);
    const shut = await page.evaluate(() => Module.menuOpen);
    check(opened && shut === false && await green(page), 'menus: a pad opens the menu, changes a value and closes it',
      {opened, shut});
    // Some play, firing and steering, for a score the table takes; then Send Esc gives the game up,
    // and past the game-over page the name comes by the Letters page: A, B, 2.
    for (let i = 0; i < 50; ++i) {
      await press(kSouth);
      if (i % 10 === 0) await press(i % 20 ? 14 : kRight);
    }
    await press(kBack, kUp, kUp, kSouth);
    await h.sleep(2500);
    await press(kSouth);  // past the game-over page
    await h.sleep(1200);
    await press(kBack, kUp, kUp, kUp, kSouth, kSouth, kRight, kSouth, kDown, kDown, kDown, kSouth, kDown, kDown, kDown,
      kSouth);
    await waitFor(page, 'window.kaldreon.store && /Kept/.test(window.kaldreon.store.text)', 10000).catch(() => {});
    const kept = await table(page);
    check(/^AB2\s/m.test(kept), 'menus: a name typed with the pad alone is in the table', kept.split('\n').slice(0, 4));
    await context.close();
  }

  // A first visit on a fresh profile downloads each file once (the offline copy is made from the
  // page's own downloads), and a second visit online is answered with 304s.
  async function visits(browser, site) {
    const server = await h.serve(site, {});
    const context = await browser.createBrowserContext();
    try {
      const page = await h.openPage(context);
      const base = 'http://127.0.0.1:' + server.address().port;
      await page.goto(base + '/index.html');
      await started(page);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await h.sleep(1000);
      const count = {};
      for (const r of server.requests) count[r.path] = (count[r.path] || 0) + 1;
      const twice = Object.entries(count).filter(([, n]) => n > 1);
      const files = ['/kaldreon.js', '/kaldreon.wasm', '/kaldreon.data', '/speaker.wasm', '/sw.js'];
      check(twice.length === 0 && files.every((f) => count[f] === 1) && !!(await page.evaluate(() =>
        caches.open('kaldreon-site').then((c) => c.match('kaldreon.wasm')))),
        'visits: a first visit fetches each file once, and the offline copy holds them', count);
      const first = server.requests.length;
      await page.reload();
      await started(page);
      await h.sleep(1000);
      const again = server.requests.slice(first).filter((r) => files.includes(r.path) && r.path !== '/sw.js');
      check(again.length >= 4 && again.every((r) => r.status === 304), 'visits: a second visit online gets 304s', again);
    } finally {
      await context.close();
      server.close();
    }
  }

  // In the browser's own profile: a context made for a test is incognito, where nothing installs.
  async function install(browser) {
    const page = await h.openPage(browser);
    await page.goto(page.base + '/index.html');
    await started(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const client = await page.createCDPSession();
    const {installabilityErrors} = await client.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0, 'install: no installability errors', installabilityErrors);
    const head = await page.evaluate(() => ({icon: document.querySelector('link[rel=icon]').href,
      description: document.querySelector('meta[name=description]').content,
      label: document.getElementById('canvas').getAttribute('aria-label')}));
    const icon = await page.evaluate(async (u) => (await fetch(u)).ok, head.icon);
    const loaded = await page.evaluate(() => ({loaded: window.kaldreon.loaded,
      preload: [...document.querySelectorAll('link[rel=preload]')].map((l) => l.getAttribute('href'))}));
    check(loaded.loaded > 100000 && ['kaldreon.js', 'kaldreon.wasm', 'kaldreon.data'].every((f) => loaded.preload.includes(f)),
      'install: the program and its content are preloaded from the page, with the progress counted', loaded);
    check(icon && head.description.length > 40 && head.label.length > 10, 'install: a favicon, a description, a label on the canvas', head);
    await page.setOfflineMode(true);
    await page.reload();
    await started(page).catch(() => {});
    await h.sleep(500);
    const before = await canvasHash(page);
    await page.keyboard.press('Space');
    await h.sleep(700);
    const offline = await page.evaluate(() => ({state: window.kaldreon.state, worker: !!navigator.serviceWorker.controller}));
    const after = await canvasHash(page);
    check(offline.state === 'running' && offline.worker && before !== after,
      'install: a reload with the network off plays (from the offline copy)', offline);
    await page.setOfflineMode(false);
    await page.close();
  }

  // ./web.sh's own server: the gzipped twin with its encoding, the plain file to a client that
  // takes no gzip, nothing outside the site.
  async function server(site) {
    const childProcess = require('child_process');
    const http = require('http');
    const child = childProcess.spawn('python3', [path.join(__dirname, '../../web/serve.py'), site, '0'],
      {stdio: ['ignore', 'pipe', 'inherit']});
    const base = await new Promise((resolve, reject) => {
      child.stdout.on('data', (d) => {
        const m = /127\.0\.0\.1:(\d+)/.exec(String(d));
        if (m) resolve('http://127.0.0.1:' + m[1]);
      });
      child.on('exit', () => reject(new Error('web/serve.py did not start')));
    });
    const get = (url, headers) => new Promise((resolve) => http.get(base + url, {headers}, (r) => {
      let n = 0;
      r.on('data', (d) => (n += d.length));
      r.on('end', () => resolve({status: r.statusCode, type: r.headers['content-type'],
        encoding: r.headers['content-encoding'] || null, bytes: n}));
    }));
    try {
      const packed = await get('/kaldreon.wasm', {'Accept-Encoding': 'gzip, br'});
      const plain = await get('/kaldreon.wasm', {});
      const page = await get('/', {'Accept-Encoding': 'gzip'});
      const outside = await get('/../CMakeCache.txt', {});
      check(packed.status === 200 && packed.encoding === 'gzip' && packed.type === 'application/wasm' &&
        plain.encoding === null && plain.bytes > 2 * packed.bytes && page.encoding === 'gzip' && /html/.test(page.type) &&
        outside.status === 404, 'web/serve.py sends the gzipped files with Content-Encoding, and nothing outside the site',
        {packed, plain, page, outside});
    } finally {
      child.kill();
    }
  }

  return {touch, away, tabs, ends, pads, menus, visits, install, server, enterByKeys};
};
