// The page's service worker: the page and the core are cached when it is
// installed, so after one visit the page loads and works with no network.
// Every URL is relative to this file and its scope is its own folder, so
// the page runs from any folder of a static host, and two copies on one
// host keep apart. The build writes the version: a changed page is a new
// cache, and the old one goes.
const kVersion = '@VERSION@';
const kPrefix = `kestrune ${self.registration.scope} `;
const kCache = kPrefix + kVersion;
const kFiles = [
  './', 'index.html', 'kestrune.css', 'kestrune-core.js', 'kestrune-page.js', 'kestrune.png', 'kestrune.svg',
  'manifest.webmanifest',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(kPrefix) && k !== kCache).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The cache first: its files are one build's, which belong together; the
// network for anything else. A link's piece is in the fragment, which no
// request carries; a query is ignored for the page itself.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then((hit) => hit ?? fetch(request)));
});
