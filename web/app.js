// The page: live mode feeds the tracker from the phone's motion sensor
// (live.js), replay mode from a recording (replay.js); both show their
// samples on one dashboard (dashboard.js). This module switches between them
// and draws once per animation frame.
import { $, Dashboard, announce, setStatus } from './dashboard.js';
import { LiveSession } from './live.js';
import { ReplaySession } from './replay.js';
import { initTracker } from './tracker.js';

const MODE_NAMES = { live: 'Live mode', replay: 'Replay mode' };

class App {
    mode = null;
    renderPending = false;

    constructor() {
        const requestRender = () => this.requestRender();
        this.dashboard = new Dashboard(requestRender);
        this.sessions = {
            live: new LiveSession(this.dashboard, requestRender),
            replay: new ReplaySession(this.dashboard, requestRender),
        };
        this.frame = (now) => this.#drawFrame(now);
        window.addEventListener('hashchange', () => this.selectMode(this.modeFromHash()));
        window.addEventListener('resize', requestRender);
        this.sessions.replay.acceptDroppedFiles(() => {
            location.hash = '#replay';
            this.selectMode('replay');
        });
    }

    modeFromHash() {
        const wanted = location.hash.slice(1);
        if (wanted in this.sessions) {
            return wanted;
        }
        // Phones start live; desktops, usually without a motion sensor, replay.
        return matchMedia('(pointer: coarse)').matches ? 'live' : 'replay';
    }

    selectMode(mode) {
        if (mode === this.mode) {
            return;
        }
        const first = this.mode === null;
        this.sessions[this.mode]?.deactivate();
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
        this.sessions[mode].activate();
        document.body.dataset.mode = mode;
        if (!first) {
            announce(MODE_NAMES[mode]);
        }
        this.requestRender();
    }

    requestRender() {
        if (!this.renderPending) {
            this.renderPending = true;
            requestAnimationFrame(this.frame);
        }
    }

    // Whatever one frame throws, playback goes on with the next.
    #drawFrame(now) {
        this.renderPending = false;
        const session = this.sessions[this.mode];
        if (!session) {
            return; // no mode chosen yet
        }
        let playing = false;
        try {
            playing = session === this.sessions.replay && session.tick(now);
            session.render();
        } catch (error) {
            console.error(`frame failed: ${error.message}`);
        } finally {
            if (playing) {
                this.requestRender();
            }
        }
    }
}

// The offline copy first, before anything is fetched: its installation
// keeps the page and every listed recording.
function keepOfflineCopy() {
    if ('serviceWorker' in navigator && window.isSecureContext) {
        navigator.serviceWorker.register('sw.js').catch((error) => {
            console.warn(`offline copy unavailable: ${error.message}`);
        });
    }
}

async function main() {
    keepOfflineCopy();
    try {
        await initTracker();
    } catch (error) {
        for (const id of ['live-status', 'replay-status']) {
            setStatus($(id), `The tracker could not start: ${error.message}`, true);
        }
        announce(`The tracker could not start: ${error.message}`);
        return;
    }
    const app = new App();
    app.selectMode(app.modeFromHash());
    const replay = app.sessions.replay;
    const bundled = await replay.offerBundled();
    if (app.mode === 'replay' && !replay.recording && bundled.length > 0) {
        await replay.loadBundled(bundled[0].url);
    }
    document.body.dataset.ready = 'true';
}

main();
