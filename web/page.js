// The page around the game: the machine's options from the address (?seed=N, script=URL of an
// input script, hercules, fps=N), what the machine has to say (the mouse, the kept files, the
// script's shots, the end), and the fullscreen button. window.kaldreon holds the same for
// whoever drives the page (the browser tests).
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const hint = document.getElementById('hint');
  const status = document.getElementById('status');
  const shots = document.getElementById('shots');
  const output = document.getElementById('console');
  const page = (window.kaldreon = {shots: {}, audio: null, store: null, ended: null, firstPicture: null, log: []});

  const args = [];
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('fps')) args.push('--fps', params.get('fps'));
  if (params.has('hercules') && params.get('hercules') !== '0') args.push('--hercules');

  // Browsers start sound only from the player's own key or click; until then the page says so.
  let touched = false;
  const free = () => (touched ? 'Click the picture to steer with the mouse; Esc gives it back.' :
                                'Press a key or click to begin: the sound starts then.');
  for (const type of ['keydown', 'mousedown']) {
    window.addEventListener(type, () => {
      if (touched) return;
      touched = true;
      if (page.firstPicture && page.ended === null && !document.pointerLockElement) hint.textContent = free();
    }, true);
  }
  const say = (text) => {
    page.log.push(text);
    output.hidden = false;
    output.textContent += text + '\n';
  };

  const Module = {
    canvas,
    fullscreenTarget: document.getElementById('stage'),
    arguments: args,
    preRun: [],
    print: (text) => page.log.push(text),
    printErr: say,
    onPointer: (captured) => {
      hint.textContent = captured ? 'The mouse steers the ship; Esc or the middle button gives it back.' : free();
    },
    onStore: (ok, text) => {
      page.store = {ok, text};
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
    onFirstPicture: () => {
      page.firstPicture = performance.now();
      const script = params.get('script');
      hint.textContent = !script ? free() : 'Playing ' + (script.startsWith('data:') ? 'an input script' : script) +
          ' on the machine\'s own clock.';
    },
    onEnd: (code) => {
      page.ended = code;
      // The program's last words (its farewell, or the run-time error) stay on the page.
      const last = page.log.length ? page.log[page.log.length - 1] + ' ' : '';
      hint.textContent = last + 'Kaldreon has ended' + (code ? ' (status ' + code + ')' : '') +
          '. Reload the page to play again.';
    },
  };
  window.Module = Module;

  // The machine menu; the PC stands still while it is open. Taken at the press already (the
  // first press changes the hint, and the bar's layout with it, before a click would land), and
  // without taking the focus: Space and Enter are the game's and the menu's, not the button's.
  const menuButton = document.getElementById('menu');
  menuButton.addEventListener('mousedown', (e) => {
    e.preventDefault();
    if (Module.openMenu) Module.openMenu();
  });
  menuButton.addEventListener('click', (e) => {
    menuButton.blur();
    if (Module.openMenu) Module.openMenu();
  });

  document.getElementById('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else Module.fullscreenTarget.requestFullscreen().catch(() => {});
  });

  const start = () => {
    const script = document.createElement('script');
    script.src = 'kaldreon.js';
    document.body.appendChild(script);
  };
  // The input script is fetched first, relative to the page (a data: URL works too), and handed
  // to the program as a file.
  const scriptUrl = params.get('script');
  if (!scriptUrl) return start();
  fetch(scriptUrl)
      .then((r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
      .then((text) => {
        Module.preRun.push(() => FS.writeFile('/script.txt', text));
        args.push('--script', '/script.txt');
        start();
      }, (e) => say('kaldreon: cannot read the script ' + scriptUrl + ': ' + e.message));
})();
