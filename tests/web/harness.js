// What the browser tests and the measuring script share: a static server for the built site
// (with the test's fixtures and the headless machine's reference pictures beside it), headless
// Chromium from the system started on a fresh profile, the headless machine run for reference
// pictures, and the picture helpers the tests run inside the page.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const kChromium = process.env.KALDREON_CHROMIUM || '/usr/bin/chromium';
const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.txt': 'text/plain', '.SCO': 'text/plain',
};

// Serves site/ at /, and each extra folder at its own prefix (/fixtures/, /refs/). Plain static
// files, as any host would serve them: each with its ETag, asked again every time (no-cache), and
// a file the browser has already answered 304. server.requests lists every answer ({path, status}).
function serve(site, extra) {
  const server = http.createServer((req, res) => {
    let file = null;
    const url = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    for (const [prefix, dir] of Object.entries(extra)) {
      if (url.startsWith(prefix)) file = path.join(dir, url.slice(prefix.length));
    }
    if (!file) file = path.join(site, url === '/' ? 'index.html' : url);
    fs.stat(file, (e, st) => {
      if (e || !st.isFile()) {
        server.requests.push({path: url, status: 404});
        res.writeHead(404);
        res.end();
        return;
      }
      const etag = '"' + st.mtimeMs.toString(16) + '-' + st.size.toString(16) + '"';
      const headers = {'ETag': etag, 'Cache-Control': 'no-cache', 'Last-Modified': st.mtime.toUTCString()};
      if (req.headers['if-none-match'] === etag) {
        server.requests.push({path: url, status: 304});
        res.writeHead(304, headers);
        res.end();
        return;
      }
      server.requests.push({path: url, status: 200});
      res.writeHead(200, {...headers, 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
      fs.createReadStream(file).pipe(res);
    });
  });
  server.requests = [];
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The system's Chromium, headless, on a profile of its own that nothing else touches. Throws when
// it cannot start.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kaldreon-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  // Chromium's sandbox refuses to run as root; nowhere else is it turned off.
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: kChromium, headless: true, args, userDataDir: profile,
    protocolTimeout: 120000});
  browser.profile = profile;
  return browser;
}

async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profile, {recursive: true, force: true});
}

// Runs the program headless in dir (a copy of the data and the given score table), as the
// tests' reference: the pictures its script's shots write.
function headless(program, data, dir, seed, script, table) {
  fs.mkdirSync(path.join(dir, 'data'), {recursive: true});
  for (const f of fs.readdirSync(data)) fs.copyFileSync(path.join(data, f), path.join(dir, 'data', f));
  if (table) fs.copyFileSync(table, path.join(dir, 'data', 'KALDREON.SCO'));
  childProcess.execFileSync(program, ['--headless', '--data', 'data', '--seed', String(seed), '--script', script],
    {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
}

// Run inside the page: pictures as ImageData, compared pixel by pixel.
const kPageHelpers = `
window.kalTest = {
  // The emulated screen as the canvas shows it, one pixel each (the canvas itself is in device
  // pixels).
  grab() {
    return Module.kalPage.picture();
  },
  async ref(name) {
    const img = new Image();
    img.src = '/refs/' + name;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    return x.getImageData(0, 0, img.width, img.height);
  },
  // Pixels that differ inside the box (the whole picture by default); -1 when the sizes differ.
  diff(a, b, box) {
    if (a.width !== b.width || a.height !== b.height) return -1;
    box = box || {x: 0, y: 0, w: a.width, h: a.height};
    let n = 0;
    for (let y = box.y; y < box.y + box.h; ++y) {
      for (let x = box.x; x < box.x + box.w; ++x) {
        const i = (y * a.width + x) * 4;
        if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) ++n;
      }
    }
    return n;
  },
  // Pixels lit in b but dark in a inside the box: what of b's picture a fails to show, whatever
  // else a shows around it.
  missing(a, b, box) {
    if (a.width !== b.width || a.height !== b.height) return -1;
    let n = 0;
    for (let y = box.y; y < box.y + box.h; ++y) {
      for (let x = box.x; x < box.x + box.w; ++x) {
        const i = (y * a.width + x) * 4;
        if (b.data[i] !== 0 && a.data[i] === 0) ++n;
      }
    }
    return n;
  },
  // Where the box of picture b (a sprite) stands in picture a, searched in the region; a star
  // drawn over it may spoil a few pixels.
  find(a, b, box, region, spoilt) {
    spoilt = spoilt || 3;
    for (let y = region.y; y + box.h <= region.y + region.h; ++y) {
      for (let x = region.x; x + box.w <= region.x + region.w; ++x) {
        let bad = 0;
        for (let v = 0; v < box.h && bad <= spoilt; ++v) {
          for (let u = 0; u < box.w; ++u) {
            if (a.data[((y + v) * a.width + x + u) * 4] !== b.data[((box.y + v) * b.width + box.x + u) * 4]) {
              if (++bad > spoilt) break;
            }
          }
        }
        if (bad <= spoilt) return {x, y};
      }
    }
    return null;
  },
  white(a, box) {
    let n = 0;
    for (let y = box.y; y < box.y + box.h; ++y)
      for (let x = box.x; x < box.x + box.w; ++x) if (a.data[(y * a.width + x) * 4]) ++n;
    return n;
  },
};`;

async function openPage(browser, base) {
  const page = await browser.newPage();
  await page.setViewport({width: 1024, height: 800});
  // Every page keeps the focus it would have in a window of its own: tests run side by side, and
  // a page that lost it would stand still.
  const client = await page.createCDPSession();
  await client.send('Emulation.setFocusEmulationEnabled', {enabled: true});
  await page.evaluateOnNewDocument(kPageHelpers);
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push('page error: ' + e.message));
  page.base = base;
  return page;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function tap(page, key) {
  await page.keyboard.down(key);
  await sleep(80);
  await page.keyboard.up(key);
}

// From the player's input to its picture in play (the page at base, seed 3, the address's query
// after it): presses of the cursor key Up through the DevTools protocol, or (pad) a pad's D-pad
// up, each at a moment of its own and long enough after the last for the frames to be back on
// their grid. On the page's clock, from the moment the page hears the key (or the button goes
// down) to the moment the machine hands the canvas the first frame after it (frame), and to the
// moment that picture is on the canvas (drawn, at the browser's next animation frame).
// Milliseconds, each list sorted.
async function inputToPicture(browser, base, query, pad, presses) {
  const page = await openPage(browser, base);
  await page.evaluateOnNewDocument((pad) => {
    window.lag = {at: null, frame: null, drawn: null};
    // Before the machine's own handlers: the moment the page hears the key.
    window.addEventListener('keydown', () => (window.lag = {at: performance.now(), frame: null, drawn: null}), true);
    if (pad) {
      const testPad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
      window.testPad = testPad;
      navigator.getGamepads = () => [testPad];
    }
  }, !!pad);
  await page.goto(page.base + '/index.html?seed=3' + query);
  await page.waitForFunction('window.kaldreon.firstPicture', {timeout: 30000});
  await sleep(1200);  // a pad is looked for once a second
  await tap(page, 'Space');
  await sleep(600);
  await tap(page, 'Enter');
  await sleep(700);
  await tap(page, 'Space');
  await sleep(600);
  await page.evaluate(() => (Module.onDrawn = (handed) => {
    const l = window.lag;
    if (l.at === null || l.drawn !== null || handed <= l.at) return;
    l.frame = handed;
    l.drawn = performance.now();
  }));
  const frame = [], drawn = [];
  for (let i = 0; i < presses; ++i) {
    if (pad) {
      await page.evaluate(() => {
        window.testPad.buttons[12] = {pressed: true, value: 1};
        window.lag = {at: performance.now(), frame: null, drawn: null};
      });
    } else {
      await page.keyboard.down('ArrowUp');
    }
    await sleep(40);
    if (pad) await page.evaluate(() => (window.testPad.buttons[12] = {pressed: false, value: 0}));
    else await page.keyboard.up('ArrowUp');
    const l = await page.evaluate(() => window.lag);
    if (l.drawn !== null) {
      frame.push(l.frame - l.at);
      drawn.push(l.drawn - l.at);
    }
    await sleep(150 + Math.random() * 100);  // past the frames that ease back onto the grid
  }
  await page.close();
  return {frame: frame.sort((a, b) => a - b), drawn: drawn.sort((a, b) => a - b)};
}

module.exports = {serve, launch, close, headless, openPage, sleep, tap, inputToPicture};
