// The README's picture of the game in a browser, taken in headless Chromium:
//   node page_shot.js SITE OUT.png
// The page plays docs/screenshots.txt (seed 3) and is photographed, whole, at the moment of the
// play screenshot (play.png's line of the script).
'use strict';

const fs = require('fs');
const path = require('path');
const h = require('./harness');

async function main() {
  const [site, out] = process.argv.slice(2).map((p) => path.resolve(p));
  const lines = fs.readFileSync(path.join(__dirname, '..', '..', 'docs', 'screenshots.txt'), 'utf8').split('\n');
  // The moment of the play screenshot, wherever the script puts it: its lines up to then, the
  // page's own shot in its place (a script's times may not go back).
  const play = lines.map((line) => line.match(/^at (\d+) shot play\.png/)).find((m) => m);
  if (!play) throw new Error('docs/screenshots.txt has no shot of play.png');
  const at = Number(play[1]);
  const steps = lines.filter((line) => !/ (shot|end)\b/.test(line))
                    .filter((line) => !/^at \d+/.test(line) || Number(line.match(/^at (\d+)/)[1]) <= at)
                    .concat(['at ' + at + ' shot page.png'])
                    .join('\n');
  const server = await h.serve(site, {});
  const browser = await h.launch();
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 632});
  const url = `http://127.0.0.1:${server.address().port}/index.html?seed=3&script=` +
      encodeURIComponent('data:text/plain,' + encodeURIComponent(steps));
  await page.goto(url);
  await page.waitForFunction('window.kaldreon.shots["page.png"]', {timeout: 60000, polling: 20});
  await page.screenshot({path: out});
  await h.close(browser);
  server.close();
}

main().then(() => process.exit(0), (e) => {
  console.error(e);
  process.exit(1);
});
