// Keeps the page usable offline from its first visit. The page registers
// this worker once it has loaded, so at the first installation the browser
// already holds the page's files: they are kept from its HTTP cache rather
// than fetched again, and every recording the page lists is fetched once.
// Afterwards each request is answered from the kept copy at once, and on a
// later visit the network refreshes that copy in the background for the
// next one (stale while revalidate), so a slow network never holds the page
// up. A recording listed after the installation is kept when first played.
const CACHE = 'pexlan-sports-web';
const PAGE = [
    './', 'style.css', 'app.js', 'actions.js', 'controller.js', 'controller-view.js',
    'dashboard.js', 'game.js', 'live.js', 'live-feed.js', 'motion.js', 'play.js', 'playback.js',
    'qrcode-generator.js', 'recording.js', 'recording-export.js', 'replay.js', 'replay-tracking.js',
    'replay-worker.js', 'resampling.js', 'share.js', 'thresholds.js', 'tracker.js', 'views.js',
    'words.js', 'pexlan_tracker.js', 'pexlan_tracker.wasm', 'recordings.json',
];

// Refreshed this visit, so that no file is fetched twice in one. Starts
// only with a navigation this worker answers: the first visit's navigation
// came before it, and everything kept then is fresh.
let refreshed = null;

async function keepEverything() {
    const cache = await caches.open(CACHE);
    // The first installation takes what the browser holds, stale or not: the
    // page has just loaded it. An update fetches afresh.
    const mode = self.registration.active ? 'no-cache' : 'force-cache';
    const keep = (urls) => cache.addAll(urls.map((url) => new Request(url, { cache: mode })));
    await keep(PAGE);
    const listing = await cache.match('recordings.json');
    await keep((await listing.json()).map(({ url }) => url));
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

// The kept copy of a request; a navigation to any page of the site (a
// controller's ?mode=... address, index.html) is the page.
async function kept(cache, request) {
    const match = await cache.match(request, { ignoreSearch: true });
    return match ?? (request.mode === 'navigate' ? cache.match('./') : undefined);
}

async function keptFirst(event) {
    const { request } = event;
    if (request.mode === 'navigate') {
        refreshed = new Set();
    }
    const cache = await caches.open(CACHE);
    const copy = await kept(cache, request);
    if (!copy) {
        return refresh(cache, request); // kept from now on
    }
    if (refreshed && !refreshed.has(request.url)) {
        refreshed.add(request.url);
        event.waitUntil(refresh(cache, request).catch(() => undefined)); // offline: keep it
    }
    return copy;
}

self.addEventListener('fetch', (event) => {
    if (event.request.method === 'GET' && new URL(event.request.url).origin === location.origin) {
        event.respondWith(keptFirst(event));
    }
});
