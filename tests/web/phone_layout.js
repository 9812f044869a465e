// Measures the page's layout on phones by hand (not a test):
//   node phone_layout.js SITE [OUT_DIR]
// In headless Chromium with touch emulation at 390x844, 360x740 and 412x915 (portrait) and
// 844x390 (landscape), after a real touch: the picture's box and the share of the screen it takes,
// the space left between the picture and the controls, the controls' boxes and the bar's. With
// OUT_DIR, a screenshot of each.
'use strict';

const path = require('path');
const h = require('./harness');

async function main() {
  const [site, out] = process.argv.slice(2).map((p) => path.resolve(p));
  const server = await h.serve(site, {});
  const browser = await h.launch();
  try {
    for (const [width, height] of [[390, 844], [360, 740], [412, 915], [844, 390]]) {
      const page = await browser.newPage();
      await page.emulate({userAgent: await browser.userAgent(),
        viewport: {width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true}});
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html?seed=3`);
      await page.waitForFunction('window.kaldreon && window.kaldreon.state === "running"', {timeout: 60000});
      await page.touchscreen.tap(width / 2, height - 5);  // the bar: the page learns of the touch
      await h.sleep(400);
      const m = await page.evaluate(() => {
        const box = (id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return {left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height),
            bottom: Math.round(r.bottom)};
        };
        return {canvas: box('canvas'), stick: box('stick'), buttons: box('buttons'), bar: box('bar'),
          touch: document.body.classList.contains('touch')};
      });
      const share = (100 * m.canvas.width * m.canvas.height) / (width * height);
      const gap = Math.min(m.stick.top, m.buttons.top) - m.canvas.bottom;
      console.log(`${width}x${height}: picture ${m.canvas.width}x${m.canvas.height} at ${m.canvas.left},${m.canvas.top}` +
        ` (${((100 * m.canvas.height) / height).toFixed(1)} % of the height, ${share.toFixed(1)} % of the screen);` +
        ` gap to the controls ${gap}px; stick ${JSON.stringify(m.stick)}; buttons ${JSON.stringify(m.buttons)};` +
        ` bar ${JSON.stringify(m.bar)}; touch ${m.touch}`);
      if (out) await page.screenshot({path: path.join(out, `phone-${width}x${height}.png`)});
      await page.close();
    }
  } finally {
    await h.close(browser);
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
