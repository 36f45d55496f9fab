// Keeps the page usable offline from its first visit: installing keeps the
// page's files and every recording it lists. Afterwards each request is
// answered from the kept copy at once, and the network refreshes that copy
// in the background for the next visit (stale while revalidate), so a slow
// network never holds the page up. Anything not kept yet goes to the network.
const CACHE = 'pexlan-sports-web';
const PAGE = [
    './', 'index.html', 'style.css', 'app.js', 'actions.js', 'dashboard.js', 'live.js',
    'motion.js', 'recording.js', 'recording-worker.js', 'replay.js', 'resampling.js',
    'thresholds.js', 'tracker.js', 'views.js', 'words.js', 'pexlan_tracker.js', 'pexlan_tracker.wasm',
    'recordings.json',
];

// Fetched past the browser's HTTP cache, so the kept copy is the server's.
const fresh = (url) => new Request(url, { cache: 'reload' });

async function keepEverything() {
    const cache = await caches.open(CACHE);
    await cache.addAll(PAGE.map(fresh));
    const listing = await cache.match('recordings.json');
    const recordings = await listing.json();
    await cache.addAll(recordings.map(({ url }) => fresh(url)));
}

self.addEventListener('install', (event) => {
    event.waitUntil(keepEverything());
    self.skipWaiting();
});

self.addEventListener('activate', (event) => {
    event.waitUntil(self.clients.claim());
});

async function refresh(cache, request) {
    const response = await fetch(request);
    if (response.ok) {
        await cache.put(request, response.clone());
    }
    return response;
}

async function keptFirst(event) {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(event.request, { ignoreSearch: true });
    const refreshed = refresh(cache, event.request);
    if (!kept) {
        return refreshed;
    }
    event.waitUntil(refreshed.catch(() => undefined)); // offline: keep what is kept
    return kept;
}

self.addEventListener('fetch', (event) => {
    if (event.request.method === 'GET' && new URL(event.request.url).origin === location.origin) {
        event.respondWith(keptFirst(event));
    }
});
