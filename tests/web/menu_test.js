// The machine menu in the browser, in headless Chromium: the page's entry point for it
// (the page's Menu button, which calls Module.kalPage.menu()) opens it over the picture (the canvas in
// the 4:3 shape, the PC standing still: the same pixels over two seconds),
// its keys drive it, the colour chosen there shows at once, and a key remapped there works at
// once (Z given Esc's part leaves the title page, and the program ends with status 0). The Esc
// guard holds the first Esc back with a note over the picture for two seconds; the speed chosen
// there is the frame rate of the next visit.
//
//   node tests/web/menu_test.js SITE_DIR
'use strict';

const harness = require('./harness');

async function main() {
  const site = process.argv[2];
  if (!site) throw new Error('usage: menu_test.js SITE_DIR');
  const server = await harness.serve(site, {});
  const browser = await harness.launch();
  const problems = [];
  const check = (ok, what) => {
    console.log((ok ? 'ok   ' : 'FAIL ') + what);
    if (!ok) problems.push(what);
  };
  try {
    const page = await harness.openPage(browser, 'http://127.0.0.1:' + server.address().port + '/');
    await page.goto(page.base + '?seed=7');
    await page.waitForFunction(() => window.kaldreon.firstPicture !== null, {timeout: 30000});
    await harness.sleep(500);  // into the intro, which moves
    const canvasHash = () => page.evaluate(() => {
      const c = document.getElementById('canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let h = 0;
      for (let i = 0; i < d.length; i += 4) h = (Math.imul(h, 31) + d[i] + d[i + 1] * 7 + d[i + 2] * 13) | 0;
      return {w: c.width, h: c.height, hash: h, green: Array.from(d).some((v, i) => i % 4 === 0 && d[i] === 0x33 &&
        d[i + 1] === 0xFF && d[i + 2] === 0x33)};
    });
    // The way in for a player whose browser keeps F1: the page's one Menu button, then its entry.
    await page.click('#menu-button');
    await page.click('#menu [data-menu="machine"]');
    await page.waitForFunction(() => window.Module.menuOpen === true, {timeout: 5000});
    await harness.sleep(200);
    const a = await canvasHash();
    await harness.sleep(2000);
    const b = await canvasHash();
    check(a.w * 3 === a.h * 4 || Math.abs(a.w * 3 - a.h * 4) <= 4,
        'the menu is drawn over the picture on the 4:3 canvas (' + a.w + 'x' + a.h + ')');
    check(a.hash === b.hash, 'the picture stands still while the menu is open');

    const press = async (...keys) => {
      for (const k of keys) {
        await page.keyboard.press(k);
        await harness.sleep(30);
      }
    };
    // The mouse: a click on the Colour row steps it (white to green), a click on Resume closes.
    const row = (n) => page.evaluate((n) => {
      const l = Module.menuRows, c = document.getElementById('canvas'), r = c.getBoundingClientRect();
      const k = r.width / c.width;
      return {x: r.left + (l.x + l.width / 2) * k, y: r.top + (l.top + (n + 0.5) * l.rowHeight) * k};
    }, n);
    const colourRow = await row(4);
    await page.mouse.click(colourRow.x, colourRow.y);
    await harness.sleep(100);
    await press('ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft');  // Speed: 70 %
    const resumeRow = await row(0);
    await page.mouse.click(resumeRow.x, resumeRow.y);
    await page.waitForFunction(() => window.Module.menuOpen === false, {timeout: 5000});
    const locked = await page.evaluate(() => !!document.pointerLockElement);
    check(!locked, 'the clicks in the menu are the menu\'s: they take no pointer');
    await harness.sleep(300);
    const c = await canvasHash();
    check(c.hash !== b.hash, 'closed: the game goes on, its own picture again');
    check(c.green, 'the colour chosen in the menu with the mouse shows at once');

    // F1, Keys, the Esc row, Z for it, F1 closes; Space skips the intro; Z on the title leaves.
    await press('F1');
    await page.waitForFunction(() => window.Module.menuOpen === true, {timeout: 5000});
    await press('ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter',
        ...Array(9).fill('ArrowDown'), 'Enter', 'KeyZ', 'F1');
    await page.waitForFunction(() => window.Module.menuOpen === false, {timeout: 5000});
    // The game reads which keys are held: its keys are held as a person holds them.
    const tap = async (key) => {
      await page.keyboard.down(key);
      await harness.sleep(80);
      await page.keyboard.up(key);
    };
    // Ctrl+Minus sets the volume as the menu does: it is kept for the next visit too.
    await page.keyboard.down('Control');
    await page.keyboard.press('Minus');
    await page.keyboard.up('Control');
    await tap('Space');
    await harness.sleep(1500);
    // The guard's note, "Esc again quits" on the title, framed at the bottom in the middle of the
    // canvas at the menu's magnification: its frame's corner is lit while it shows.
    const noteCorner = () => page.evaluate(() => {
      const c = document.getElementById('canvas');
      const s = Math.max(1, Math.min(Math.floor(c.width / 368), Math.floor(c.height / 256)));
      const w = Math.min(c.width, ('Esc again quits'.length * 8 + 8) * s), h = Math.min(c.height, 12 * s);
      const x = Math.floor((c.width - w) / 2), y = c.height - h - Math.min(c.height - h, 8 * s);
      return c.getContext('2d').getImageData(x, y, 1, 1).data[1] > 0;
    });
    const unlit = await noteCorner();
    await tap('KeyZ');
    await harness.sleep(300);
    const lit = await noteCorner();
    const still = await page.evaluate(() => window.kaldreon.ended === null);
    await harness.sleep(2200);
    check(!unlit && lit && still && !(await noteCorner()),
        'the first Esc is held back while the note says what a second does, for two seconds');
    await tap('KeyZ');
    await tap('KeyZ');  // a second within the two seconds
    const ended = await page.waitForFunction(() => window.kaldreon.ended !== null, {timeout: 10000})
        .then(() => page.evaluate(() => window.kaldreon.ended), () => null);
    check(ended === 0, 'Z, remapped to Esc in the menu, leaves the title page (status ' + ended + ')');

    // The next visit starts as the menu left it: the colour and the key kept by the page.
    await page.goto(page.base + '?seed=7');
    await page.waitForFunction(() => window.kaldreon.firstPicture !== null, {timeout: 30000});
    await harness.sleep(500);
    const kept = await page.evaluate(() => window.kaldreon.kept());
    check(/^colour=green$/m.test(kept) && /^keys=Z=Esc$/m.test(kept), 'the menu\'s choices are kept: ' +
        JSON.stringify(kept));
    check((await canvasHash()).green, 'the next visit shows the colour chosen in the menu');
    check(/^speed=70$/m.test(kept), 'the speed is kept');
    // The intro's frames between two visits to the menu, on the machine's clock: 42 a second.
    for (let i = 0; i < 2; ++i) {
      if (i) await harness.sleep(1000);
      await press('F1');
      await page.waitForFunction(() => window.Module.menuOpen === true, {timeout: 5000});
      await press('F1');
      await page.waitForFunction(() => window.Module.menuOpen === false, {timeout: 5000});
    }
    const pauses = await page.evaluate(() => window.kaldreon.pauses.filter((p) => p.paused));
    const p1 = pauses[pauses.length - 2], p2 = pauses[pauses.length - 1];
    const rate = p1 && p2 ? (p2.frames - p1.frames) * 1e6 / (p2.clockUs - p1.clockUs) : 0;
    check(Math.abs(rate - 42) < 1.5, 'the next visit plays at 70 %: ' + rate.toFixed(1) + ' frames a second');
    check(/^volume=90$/m.test(kept), 'the volume set by Ctrl+Minus is kept: ' + JSON.stringify(kept));

    // A map from the address that leaves Space without a key is refused in one line, and the game
    // plays on the default keys: Space skips the intro.
    await page.goto(page.base + '?seed=7&keys=Space%3Dnone');
    await page.waitForFunction(() => window.kaldreon.firstPicture !== null, {timeout: 30000});
    const said = (await page.evaluate(() => window.kaldreon.log)).filter((l) => /Nothing would send/.test(l));
    check(said.length === 1 && /keys=Space=none: Nothing would send Space; the default keys are used/.test(said[0]),
        'the address\'s unplayable map is refused in one line naming the option: ' + JSON.stringify(said));

    // Fullscreen from the menu stays fullscreen through the menu's next inputs.
    await press('F1');
    await page.waitForFunction(() => window.Module.menuOpen === true, {timeout: 5000});
    await press('ArrowDown', 'ArrowDown', 'Enter');
    await harness.sleep(500);  // the browser has gone fullscreen
    await press('ArrowDown');  // the next input, on another row
    await harness.sleep(500);
    const full = await page.evaluate(() => document.fullscreenElement !== null);
    await press('F1');
    check(full, 'Fullscreen chosen in the menu stays on through the next inputs');
    if (problems.length) console.log(page.log.join('\n'));
  } finally {
    await harness.close(browser);
    server.close();
  }
  console.log(problems.length ? 'menu test: FAILED' : 'menu test: passed');
  process.exit(problems.length ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
