// Keeps the page usable offline once it has been opened: every request goes
// to the network first, and what it returns is kept; without a network the
// kept copy answers. Network first, so a rebuilt page is never hidden behind
// a stale copy.
const CACHE = 'pexlan-sports-web';
const PAGE = [
    './', 'index.html', 'style.css', 'app.js', 'actions.js', 'motion.js', 'recording.js',
    'tracker.js', 'views.js', 'pexlan_tracker.js', 'pexlan_tracker.wasm', 'recordings.json',
];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(PAGE)));
    self.skipWaiting();
});

self.addEventListener('activate', (event) => {
    event.waitUntil(self.clients.claim());
});

async function networkFirst(request) {
    const cache = await caches.open(CACHE);
    try {
        const response = await fetch(request);
        if (response.ok) {
            await cache.put(request, response.clone());
        }
        return response;
    } catch (error) {
        const kept = await cache.match(request, { ignoreSearch: true });
        if (kept) {
            return kept;
        }
        throw error;
    }
}

self.addEventListener('fetch', (event) => {
    if (event.request.method === 'GET' && new URL(event.request.url).origin === location.origin) {
        event.respondWith(networkFirst(event.request));
    }
});
