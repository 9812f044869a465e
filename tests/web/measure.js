// Measures the browser version by hand (not a test):
//   node measure.js SITE PROGRAM DATA
// prints the page's size as a host would send it (each file, and gzip -9), the time from
// navigation to the first picture on the canvas (five fresh loads, served by ./web.sh's own
// server, web/serve.py, which sends the gzipped files; plain and on an emulated 5 Mbit/s link
// with 28 ms of latency, with the bytes that went over the wire), and the CPU that Chromium (all
// of its processes) uses on the title page and in play, beside what the windowed program
// (PROGRAM under Xvfb, driven by a script through the same steps) uses in the same run, and
// beside a bare page holding only a canvas of the game canvas's size that changes at every
// animation frame (what any page showing a moving picture costs the browser).
//   node measure.js SITE PROGRAM DATA --cpu
// measures only the tab's CPU beside the bare canvas's (three rounds, alternating), and where it
// goes: the mean of the rounds by thread (named by process type and thread name) for both.
// (--query=TEXT adds TEXT to the game's address, e.g. '&board=URL' for a run kept for a board).
//   node measure.js SITE PROGRAM DATA --keys
// measures only the tab's key to picture in play, with early frames and on the fixed grid
// (early-frames=no): to the frame after the key, and to that frame on the canvas.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness');

const [site, program, data] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const cpuOnly = process.argv.includes('--cpu');
const keysOnly = process.argv.includes('--keys');
// --query=TEXT adds TEXT to the game's address for the CPU (e.g. --query='&board=http://127.0.0.1:9',
// a run kept for a board).
const query = (process.argv.find((a) => a.startsWith('--query=')) || '--query=').slice('--query='.length);
const kSeconds = 10;
const kTick = 100;  // clock ticks a second in /proc on Linux (USER_HZ)

// CPU seconds of a process and all its descendants, from /proc.
function treeCpu(root) {
  const children = {};
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      (children[ppid] = children[ppid] || []).push({pid: Number(pid), cpu: (Number(fields[11]) + Number(fields[12])) / kTick});
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  const walk = (pid) => {
    for (const c of children[pid] || []) {
      total += c.cpu;
      walk(c.pid);
    }
  };
  try {
    const stat = fs.readFileSync(`/proc/${root}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    total += (Number(fields[11]) + Number(fields[12])) / kTick;
  } catch (e) {
    return NaN;
  }
  walk(root);
  return total;
}

// The first descendant of root whose command is name.
function findProcess(root, name) {
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    for (const p of fs.readdirSync('/proc').filter((q) => /^\d+$/.test(q))) {
      try {
        const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid !== pid) continue;
        if (fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim() === name) return Number(p);
        queue.push(Number(p));
      } catch (e) {
        // gone meanwhile
      }
    }
  }
  return root;
}

// CPU seconds of each thread of a process and all its descendants, summed by the process's type
// (browser, renderer, gpu-process, utility) and the thread's name without its number.
function threadCpu(root) {
  const children = {};
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      (children[ppid] = children[ppid] || []).push(Number(pid));
    } catch (e) {
      // gone meanwhile
    }
  }
  const pids = [root];
  for (let i = 0; i < pids.length; ++i) pids.push(...(children[pids[i]] || []));
  const out = {};
  for (const pid of pids) {
    try {
      const type = (/--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8')) || [0, 'browser'])[1];
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/\d+$/, '');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const key = type + ' ' + name;
        out[key] = (out[key] || 0) + (Number(fields[11]) + Number(fields[12])) / kTick;
      }
    } catch (e) {
      // gone meanwhile
    }
  }
  return out;
}

// The CPU of the process tree over the next seconds, % of one core; threads: the same by thread.
async function cpuOver(pid, seconds, threads) {
  const c0 = treeCpu(pid), th0 = threads ? threadCpu(pid) : null, t0 = Date.now();
  await h.sleep(seconds * 1000);
  const s = (Date.now() - t0) / 1000;
  const cpu = (100 * (treeCpu(pid) - c0)) / s;
  if (threads) {
    for (const [k, v] of Object.entries(threadCpu(pid))) threads[k] = (threads[k] || 0) + (100 * (v - (th0[k] || 0))) / s;
  }
  return cpu;
}

function sizes() {
  let raw = 0, packed = 0;
  console.log('file                    bytes    gzip -9');
  for (const f of fs.readdirSync(site).sort().filter((f) => !f.endsWith('.gz'))) {
    const bytes = fs.readFileSync(path.join(site, f));
    const gz = zlib.gzipSync(bytes, {level: 9}).length;
    raw += bytes.length;
    packed += gz;
    console.log(f.padEnd(20) + String(bytes.length).padStart(9) + String(gz).padStart(11));
  }
  console.log('all'.padEnd(20) + String(raw).padStart(9) + String(packed).padStart(11));
}

async function tap(page, key) {
  await page.keyboard.down(key);
  await h.sleep(80);
  await page.keyboard.up(key);
}

async function windowed() {
  // The same steps as a script: the intro skipped, the title page, a game started and left alone.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kaldreon-measure-'));
  const t = 2 + kSeconds + 1;
  fs.writeFileSync(path.join(dir, 'steps.txt'), `at 500 key Space tap\nat ${t * 1000} key Enter tap\n` +
    `at ${t * 1000 + 700} key Space tap\nat ${(t + 2 + kSeconds + 1) * 1000} close\n`);
  const child = childProcess.spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1200x24', program, '--data', data,
    '--seed', '3', '--script', path.join(dir, 'steps.txt')], {stdio: 'ignore'});
  await h.sleep(2000);
  const game = findProcess(child.pid, 'kaldreon');
  const both = async () => {
    const g0 = treeCpu(game), a0 = treeCpu(child.pid), t0 = Date.now();
    await h.sleep(kSeconds * 1000);
    const s = (Date.now() - t0) / 1000;
    return {game: (100 * (treeCpu(game) - g0)) / s, all: (100 * (treeCpu(child.pid) - a0)) / s};
  };
  const title = await both();
  await h.sleep(3000);
  const play = await both();
  await new Promise((done) => child.on('exit', done));
  fs.rmSync(dir, {recursive: true, force: true});
  return {title, play};
}

// ./web.sh's server on a free port of 127.0.0.1.
function webServer() {
  const child = childProcess.spawn('python3', [path.join(__dirname, '../../web/serve.py'), site, '0'],
    {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      const m = /127\.0\.0\.1:(\d+)/.exec(String(d));
      if (m) resolve({child, base: 'http://127.0.0.1:' + m[1]});
    });
    child.on('exit', () => reject(new Error('web/serve.py did not start')));
  });
}

// Fresh loads to the first picture; link: DevTools network emulation or none. The bytes are what
// came over the wire (compressed where the server sent it so).
async function firstPictures(base, link) {
  const firsts = [], bytes = [];
  for (let i = 0; i < 5; ++i) {
    const browser = await h.launch();
    const page = await h.openPage(browser);
    const client = await page.createCDPSession();
    await client.send('Network.enable');
    await client.send('Network.setCacheDisabled', {cacheDisabled: true});
    if (link) await client.send('Network.emulateNetworkConditions', link);
    let wire = 0;
    client.on('Network.loadingFinished', (e) => (wire += e.encodedDataLength));
    await page.goto(base + '/index.html');
    await page.waitForFunction('window.kaldreon.firstPicture', {timeout: 60000});
    firsts.push(await page.evaluate(() => window.kaldreon.firstPicture));
    bytes.push(wire);
    await h.close(browser);
  }
  firsts.sort((a, b) => a - b);
  return {firsts, bytes: bytes[0]};
}

// Whether the canvas is shown one to one (its drawn size is its box's, so the page scaler's
// pixels are what the screen shows), and the widths of the lit runs of a screenshot of it.
async function evenPixels(base) {
  const out = [];
  for (const [w, ht] of [[1280, 720], [1920, 1080]]) {
    const browser = await h.launch();
    const page = await h.openPage(browser);
    await page.setViewport({width: w, height: ht, deviceScaleFactor: 1});
    await page.goto(base + '/index.html?seed=3');
    await page.waitForFunction('window.kaldreon.state === "running"', {timeout: 60000});
    await h.sleep(300);
    await page.keyboard.press('Space');
    await h.sleep(800);
    const box = await (await page.$('#canvas')).boundingBox();
    const backing = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    const png = await page.screenshot({clip: box, encoding: 'binary'});
    const widths = await page.evaluate(async (bytes) => {
      const img = new Image();
      img.src = URL.createObjectURL(new Blob([new Uint8Array(bytes)], {type: 'image/png'}));
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const x = c.getContext('2d');
      x.drawImage(img, 0, 0);
      const d = x.getImageData(0, 0, img.width, img.height).data;
      // Runs of lit or dark device pixels along every row: a game pixel of width k shows as runs of
      // k times its width, so the run lengths modulo the narrowest say how even the picture is.
      const runs = {};
      for (let y = 0; y < img.height; y += 3) {
        let run = 0, last = -1;
        for (let i = 0; i < img.width; ++i) {
          const v = d[(y * img.width + i) * 4];
          const level = v > 200 ? 1 : v < 55 ? 0 : 2;  // 2: a blended seam
          if (level === last) ++run;
          else {
            if (last === 1) runs[run] = (runs[run] || 0) + 1;
            run = 1;
            last = level;
          }
        }
      }
      return {size: [img.width, img.height], litRuns: runs};
    }, [...png]);
    out.push({viewport: [w, ht], box: [box.width, box.height], backing, ...widths});
    await h.close(browser);
  }
  return out;
}

// The game's tab on the title page and in play: its CPU for each, and its canvas's size (the
// drawn size, and the box it fills on the page).
async function tabCpu(base, threads) {
  const browser = await h.launch();
  const pid = browser.process().pid;
  const page = await h.openPage(browser);
  await page.goto(base + '/index.html?seed=3' + query);
  await page.waitForFunction('window.kaldreon.firstPicture', {timeout: 30000});
  await h.sleep(500);
  await tap(page, 'Space');
  await h.sleep(1500);
  const title = await cpuOver(pid, kSeconds);
  await tap(page, 'Enter');
  await h.sleep(700);
  await tap(page, 'Space');
  await h.sleep(2000);
  const play = await cpuOver(pid, kSeconds, threads);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return {width: c.width, height: c.height, boxWidth: r.width, boxHeight: r.height};
  });
  return {browser, page, title, play, canvas};
}

// A page with nothing but a canvas of the given size that changes at every animation frame: a
// square steps along it, in the game's two colours. With places, it changes that many places
// (40 by 24 pixels each) spread over the canvas's middle five eighths, where the game's field
// is, as a frame of play does: a second reference, beside the goal's bare canvas, for what a
// picture changing over the field costs the browser by itself.
async function bareCpu(canvas, threads, places) {
  const browser = await h.launch();
  const pid = browser.process().pid;
  const page = await h.openPage(browser);
  await page.setContent(`<!doctype html><body style="margin:0;background:#000">
<canvas id="c" width="${canvas.width}" height="${canvas.height}"
  style="width:${canvas.boxWidth}px;height:${canvas.boxHeight}px;display:block"></canvas>
<script>
const c = document.getElementById('c'), x = c.getContext('2d');
let n = 0;
const places = ${places || 0};
function step() {
  if (places) {
    const left = Math.round(c.width * 3 / 16), across = Math.round(c.width * 5 / 8) - 40;
    for (let i = 0; i < places; ++i) {
      x.fillStyle = (n + i) % 2 ? '#fff' : '#000';
      x.fillRect(left + (i * 97 + n * 3) % across, (i * 61 + n) % (c.height - 24), 40, 24);
    }
    ++n;
    requestAnimationFrame(step);
    return;
  }
  x.fillStyle = '#000';
  x.fillRect((n * 8) % c.width, 64, 8, 8);
  ++n;
  x.fillStyle = '#fff';
  x.fillRect((n * 8) % c.width, 64, 8, 8);
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script>`);
  await h.sleep(2000);
  const cpu = await cpuOver(pid, kSeconds, threads);
  await h.close(browser);
  return cpu;
}

async function cpuRounds() {
  const server = await h.serve(site, {});
  const base = 'http://127.0.0.1:' + server.address().port;
  console.log(`CPU, % of one core over ${kSeconds} s (Chromium, all processes):`);
  console.log('  round   tab title   tab play   bare canvas   play - bare   canvas' +
    '                  bare, 23 places   play - that');
  const tabThreads = {}, bareThreads = {};
  for (let round = 1; round <= 3; ++round) {
    const tab = await tabCpu(base, tabThreads);
    await h.close(tab.browser);
    const bare = await bareCpu(tab.canvas, bareThreads);
    const field = await bareCpu(tab.canvas, null, 23);
    const c = tab.canvas;
    console.log(`  ${String(round).padStart(5)} ${tab.title.toFixed(1).padStart(11)} ${tab.play.toFixed(1).padStart(10)} ` +
      `${bare.toFixed(1).padStart(13)} ${(tab.play - bare).toFixed(1).padStart(13)}   ` +
      `${(c.width + 'x' + c.height + ' in ' + c.boxWidth + 'x' + c.boxHeight).padEnd(24)}` +
      `${field.toFixed(1).padStart(17)} ${(tab.play - field).toFixed(1).padStart(13)}`);
  }
  console.log('by thread, the mean of the rounds:                tab play   bare canvas   play - bare');
  const names = [...new Set([...Object.keys(tabThreads), ...Object.keys(bareThreads)])]
      .filter((k) => ((tabThreads[k] || 0) + (bareThreads[k] || 0)) / 3 >= 0.1)
      .sort((a, b) => (tabThreads[b] || 0) - (tabThreads[a] || 0));
  for (const k of names) {
    const t = (tabThreads[k] || 0) / 3, b = (bareThreads[k] || 0) / 3;
    console.log(`  ${k.padEnd(44)} ${t.toFixed(2).padStart(11)} ${b.toFixed(2).padStart(13)} ${(t - b).toFixed(2).padStart(13)}`);
  }
  server.close();
}

// Key to picture in the tab, with early frames and without, in fresh browsers.
async function keyRounds(base) {
  const at = (l, q) => (l.length ? l[Math.min(l.length - 1, Math.floor(q * l.length))].toFixed(1) : '-');
  console.log('key to picture in the tab, ms (60 presses each):  to the frame: median  p90  max   on the canvas: median  p90  max');
  for (const [name, query] of [['early frames', ''], ['the fixed grid', '&early-frames=no']]) {
    const browser = await h.launch();
    const {frame, drawn} = await h.inputToPicture(browser, base, query, false, 60);
    await h.close(browser);
    console.log(`  ${name.padEnd(16)} ${at(frame, 0.5).padStart(31)} ${at(frame, 0.9).padStart(4)} ${at(frame, 1).padStart(4)}` +
      ` ${at(drawn, 0.5).padStart(22)} ${at(drawn, 0.9).padStart(4)} ${at(drawn, 1).padStart(4)}`);
  }
}

async function main() {
  if (cpuOnly) return cpuRounds();
  if (keysOnly) {
    const server = await h.serve(site, {});
    await keyRounds('http://127.0.0.1:' + server.address().port);
    return server.close();
  }
  sizes();
  const server = await h.serve(site, {});
  const base = 'http://127.0.0.1:' + server.address().port;
  const web = await webServer();

  const plain = await firstPictures(web.base, null);
  console.log('navigation to the first picture, ms (fresh profile each, web/serve.py): ' +
    plain.firsts.map((t) => t.toFixed(0)).join(' ') + ', median ' + plain.firsts[2].toFixed(0) + '; ' + plain.bytes +
    ' bytes over the wire');
  const link = {offline: false, latency: 28, downloadThroughput: 5e6 / 8, uploadThroughput: 5e6 / 8};
  const slow = await firstPictures(web.base, link);
  console.log('the same on 5 Mbit/s with 28 ms latency: ' + slow.firsts.map((t) => t.toFixed(0)).join(' ') +
    ', median ' + slow.firsts[2].toFixed(0) + '; ' + slow.bytes + ' bytes over the wire');
  for (const e of await evenPixels(web.base)) console.log('even pixels: ' + JSON.stringify(e));
  web.child.kill();

  const {browser, page, title, play, canvas} = await tabCpu(base);
  // The speaker's latency needs sound: twenty shots, each with its sound effect.
  for (let i = 0; i < 20; ++i) {
    await tap(page, 'Space');
    await h.sleep(250);
  }
  await h.sleep(500);
  const audio = await page.evaluate(() => window.kaldreon.audio);
  await h.close(browser);
  const bare = await bareCpu(canvas);
  await keyRounds(base);
  server.close();

  const win = await windowed();
  console.log(`CPU, % of one core over ${kSeconds} s:   title page   in play`);
  console.log(`  Chromium, all processes  ${title.toFixed(1).padStart(10)} ${play.toFixed(1).padStart(9)}`);
  console.log(`  bare canvas ${canvas.width}x${canvas.height}   ${'-'.padStart(10)} ${bare.toFixed(1).padStart(9)}`);
  console.log(`  windowed program         ${win.title.game.toFixed(1).padStart(10)} ${win.play.game.toFixed(1).padStart(9)}`);
  console.log(`  the same with Xvfb       ${win.title.all.toFixed(1).padStart(10)} ${win.play.all.toFixed(1).padStart(9)}`);
  if (audio) {
    console.log(`speaker: ${audio.changes} changes rendered, from change to its block ` +
      `${(audio.latencySumUs / Math.max(1, audio.changes) / 1000).toFixed(1)} ms on average, ` +
      `${(audio.latencyMaxUs / 1000).toFixed(1)} ms at most; ${audio.late} late; delay now ` +
      `${(audio.delayUs / 1000).toFixed(1)} ms; ${audio.nonSilent} samples not silent`);
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e);
  process.exit(1);
});
