// The offline copy: every file of the site is kept once the page has shown its first picture (the
// page registers the worker then), taken from what the page itself downloaded (the browser's own
// cache, never a second download); each request goes to the network first (so a new version is
// seen at once, and an unchanged file costs a 304) and to the kept copy when the network is not
// there. The site stays plain static files; this worker only keeps them.
'use strict';
const kCache = 'kaldreon-site';
const kFiles = ['./', 'index.html', 'page.js', 'page.css', 'kaldreon.js', 'kaldreon.wasm', 'kaldreon.data',
  'speaker.wasm', 'speaker_worklet.js', 'manifest.webmanifest', 'icon-48.png', 'icon-192.png', 'icon-512.png'];

// A file the page has not fetched yet (an icon) is fetched now, once.
const keep = (c, file) => c.match(file).then((hit) => hit || fetch(new Request(file, {cache: 'force-cache'}))
    .then((r) => (r.ok ? c.put(file, r) : null)));
self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(kCache).then((c) => Promise.all(kFiles.map((f) => keep(c, f)))).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const r = e.request;
  if (r.method !== 'GET' || new URL(r.url).origin !== location.origin) return;
  e.respondWith(fetch(r).then((response) => {
    if (response.ok && response.type === 'basic') {
      const copy = response.clone();
      caches.open(kCache).then((c) => c.put(r, copy));
    }
    return response;
  }, () => caches.open(kCache).then((c) => c.match(r, {ignoreSearch: r.mode === 'navigate'})
      .then((hit) => hit || c.match(r.mode === 'navigate' ? 'index.html' : r, {ignoreSearch: true}))
      .then((hit) => hit || Response.error()))));
});
