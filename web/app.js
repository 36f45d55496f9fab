// The page: live mode feeds the tracker from the phone's motion sensor
// (live.js), play mode turns the moves into a game (play.js), replay mode
// plays a recording (replay.js); all show their samples on one dashboard
// (dashboard.js). Opened from pexlan-live's QR code, the page is a game
// controller instead (controller-view.js). This module starts the page,
// switches between the modes and draws once per animation frame.
import { ControllerView, isControllerMode } from './controller-view.js';
import { $, Dashboard, announce } from './dashboard.js';
import { LiveView } from './live.js';
import { PlayView } from './play.js';
import { ReplayView } from './replay.js';
import { drawQr, reachNote } from './share.js';
import { initTracker } from './tracker.js';

const MODE_NAMES = { live: 'Live mode', play: 'Play mode', replay: 'Replay mode' };
// Animation frames come at the display's rate, give or take this much.
const FRAME_SLACK_MS = 4;

class App {
    mode = null;
    renderPending = false;
    lastDrawn = -Infinity; // the time of the last frame drawn

    constructor() {
        const requestRender = () => this.requestRender();
        this.dashboard = new Dashboard(requestRender);
        const replay = new ReplayView(this.dashboard, requestRender);
        this.views = {
            live: new LiveView(this.dashboard, requestRender),
            play: new PlayView(this.dashboard, requestRender, () => this.#demoText()),
            replay,
        };
        this.frame = (now) => this.#drawFrame(now);
        window.addEventListener('hashchange', () => this.selectMode(this.modeFromHash()));
        window.addEventListener('resize', requestRender);
        replay.acceptDroppedFiles(() => {
            location.hash = '#replay';
            this.selectMode('replay');
        });
    }

    // The text of the demo recording, the first one bundled.
    async #demoText() {
        const [demo] = this.views.replay.bundled;
        if (!demo) {
            throw new Error('the page lists no recordings');
        }
        const response = await fetch(demo.url);
        if (!response.ok) {
            throw new Error(`HTTP ${response.status} for ${demo.url}`);
        }
        return response.text();
    }

    modeFromHash() {
        const wanted = location.hash.slice(1);
        if (wanted in this.views) {
            return wanted;
        }
        // Phones start live; desktops, usually without a motion sensor, replay.
        return matchMedia('(pointer: coarse)').matches ? 'live' : 'replay';
    }

    // Resolves when the mode shows what it has to show.
    selectMode(mode) {
        if (mode === this.mode) {
            return Promise.resolve();
        }
        const first = this.mode === null;
        this.views[this.mode]?.deactivate();
        this.mode = mode;
        for (const link of document.querySelectorAll('.modes a')) {
            if (link.dataset.mode === mode) {
                link.setAttribute('aria-current', 'page');
            } else {
                link.removeAttribute('aria-current');
            }
        }
        for (const panel of document.querySelectorAll('[data-panel]')) {
            panel.hidden = panel.dataset.panel !== mode;
        }
        this.dashboard.clearEvents();
        this.dashboard.showNote('');
        const shown = this.views[mode].activate();
        document.body.dataset.mode = mode;
        if (!first) {
            announce(MODE_NAMES[mode]);
        }
        this.requestRender();
        return shown ?? Promise.resolve();
    }

    // A view fed by the sensor draws at its own, lower rate (frameIntervalMs):
    // between its frames the main thread stays free for the sensor's
    // reports, without even an empty animation frame.
    requestRender() {
        if (this.renderPending) {
            return;
        }
        this.renderPending = true;
        const interval = this.views[this.mode]?.frameIntervalMs ?? 0;
        const wait = this.lastDrawn + interval - FRAME_SLACK_MS - performance.now();
        if (wait > 0) {
            setTimeout(() => requestAnimationFrame(this.frame), wait);
        } else {
            requestAnimationFrame(this.frame);
        }
    }

    // Whatever one frame throws, playback goes on with the next.
    #drawFrame(now) {
        this.renderPending = false;
        const view = this.views[this.mode];
        if (!view) {
            return; // no mode chosen yet
        }
        this.lastDrawn = now;
        let playing = false;
        try {
            playing = view.tick?.(now) ?? false;
            view.render();
        } catch (error) {
            console.error(`frame failed: ${error.message}`);
        } finally {
            if (playing) {
                this.requestRender();
            }
        }
    }
}

// The offline copy. At the first visit the page waits until the service
// worker has kept its files and controls the page, so that everything
// fetched later (the recordings, the replay worker and its modules) comes
// through it, once, instead of once for the page and once for the copy.
async function keepOfflineCopy() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) {
        return;
    }
    const { serviceWorker } = navigator;
    const registering = serviceWorker.register('sw.js');
    if (serviceWorker.controller) {
        // A later visit: the copy is kept and refreshed as it is used; the
        // check for a new worker may wait on the network, the page does not.
        registering.catch((error) => console.warn(`offline copy not updated: ${error.message}`));
        return;
    }
    try {
        const registration = await registering;
        const worker = registration.installing ?? registration.waiting;
        if (!worker) {
            return;
        }
        await new Promise((resolve) => {
            const settled = () => serviceWorker.controller || worker.state === 'redundant';
            const check = () => settled() && resolve();
            serviceWorker.addEventListener('controllerchange', check);
            worker.addEventListener('statechange', check);
            check();
        });
        if (!serviceWorker.controller) {
            console.warn('offline copy unavailable: its service worker did not install');
        }
    } catch (error) {
        console.warn(`offline copy unavailable: ${error.message}`);
    }
}

// Where the visitor looks, instead of a dead dashboard: what failed, and
// what to do about it.
function showStartFailure(error) {
    const banner = $('start-failure');
    $('start-failure-reason').textContent = error.message;
    banner.hidden = false;
    document.body.dataset.failed = 'true';
    announce(`The tracker could not start: ${error.message}`);
}

// On a desktop, a QR code that opens this page on a phone.
function offerPhoneLink() {
    const button = $('share-open');
    const dialog = $('share');
    if (matchMedia('(pointer: coarse)').matches) {
        return;
    }
    button.hidden = false;
    button.addEventListener('click', () => {
        const url = new URL(location.href);
        url.hash = '#play';
        drawQr($('share-code'), url.href);
        $('share-url').textContent = url.href;
        $('share-note').textContent = reachNote(location);
        dialog.hidden = false;
        $('share-close').focus();
    });
    $('share-close').addEventListener('click', () => {
        dialog.hidden = true;
        button.focus();
    });
}

async function main() {
    try {
        await initTracker();
    } catch (error) {
        showStartFailure(error);
        return;
    }
    // A controller needs the PC anyway: it keeps no offline copy.
    if (isControllerMode()) {
        document.body.dataset.mode = 'controller';
        $('controller-panel').hidden = false;
        new ControllerView();
        document.body.dataset.ready = 'true';
        return;
    }
    await keepOfflineCopy();
    const app = new App();
    offerPhoneLink();
    await app.views.replay.offerBundled();
    await app.selectMode(app.modeFromHash());
    document.body.dataset.ready = 'true';
}

main();
