// The page: live mode feeds the tracker from the phone's motion sensor, replay
// mode from a recording. Both show their samples through the same views.
import { EventSplitter, eventName, eventsOf } from './actions.js';
import { platformFlipsSigns, requestMotionPermission, trackerAxesFromMotion } from './motion.js';
import { parseRecording } from './recording.js';
import { initTracker, Tracker } from './tracker.js';
import {
    ActionDisplay, AttitudeGauge, DeviationMeter, EventLog, Timeline, degrees, fillLegend, fixed,
} from './views.js';

const $ = (id) => document.getElementById(id);

function describeEvent(event) {
    return `${eventName(event.action)} · samples ${event.first}–${event.last}`;
}

// Every view, and what one frame of either mode shows in them.
class Dashboard {
    constructor() {
        this.action = new ActionDisplay($('action'), $('action-glyph'), $('action-label'),
            $('action-code'));
        this.attitude = new AttitudeGauge($('attitude'));
        this.deviation = new DeviationMeter($('deviation-fill'), $('deviation'));
        this.timeline = new Timeline($('timeline'));
        this.log = new EventLog($('event-log'), $('log-scroll'), $('event-count'));
        fillLegend($('legend'));
    }

    // frame: { index, x, y, z, deviation, action, pitch, roll }, or null
    // before the first sample.
    showFrame(frame) {
        const f = frame ?? { index: null, x: NaN, y: NaN, z: NaN, deviation: NaN, action: 0,
            pitch: NaN, roll: NaN };
        this.action.draw(f.action);
        this.attitude.draw(f.pitch, f.roll);
        this.deviation.draw(f.deviation);
        $('pitch').textContent = frame ? degrees(f.pitch) : '–';
        $('roll').textContent = frame ? degrees(f.roll) : '–';
        $('input-x').textContent = frame ? fixed(f.x, 2) : '–';
        $('input-y').textContent = frame ? fixed(f.y, 2) : '–';
        $('input-z').textContent = frame ? fixed(f.z, 2) : '–';
        $('sample-index').textContent = frame ? String(f.index) : '–';
    }

    showLastEvent(event) {
        $('last-event').textContent = event ? describeEvent(event) : 'none yet';
    }
}

function setStatus(element, text, isError = false) {
    element.textContent = text;
    element.classList.toggle('error', isError);
}

// The latest samples of a live stream, for the timeline.
class RingTrace {
    constructor(capacity) {
        this.capacity = capacity;
        this.xyz = new Float32Array(3 * capacity);
        this.actions = new Int16Array(capacity);
        this.deviations = new Float32Array(capacity);
        this.end = 0;
    }

    get start() {
        return Math.max(0, this.end - this.capacity);
    }

    push(x, y, z, action, deviation) {
        const k = this.end % this.capacity;
        this.xyz.set([x, y, z], 3 * k);
        this.actions[k] = action;
        this.deviations[k] = deviation;
        this.end += 1;
    }

    sample(i) {
        const k = 3 * (i % this.capacity);
        return this.xyz.subarray(k, k + 3);
    }

    action(i) {
        return this.actions[i % this.capacity];
    }

    deviation(i) {
        return this.deviations[i % this.capacity];
    }
}

const LIVE_TRACE_SAMPLES = 2048;
const LIVE_EVENTS_KEPT = 500;
const SILENCE_WARNING_MS = 3000; // no sensor data for this long: say why that may be
const RATE_WINDOW_MS = 1000;

class LiveSession {
    constructor(dashboard, requestRender) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.status = $('live-status');
        this.flip = $('live-flip');
        this.flip.checked = platformFlipsSigns();
        this.listening = false;
        this.onMotion = (event) => this.#accept(event);
        $('live-start').addEventListener('click', () => this.start());
        $('live-reset').addEventListener('click', () => this.reset());
        this.#clearState();
    }

    #clearState() {
        this.tracker?.dispose();
        this.tracker = new Tracker();
        this.trace = new RingTrace(LIVE_TRACE_SAMPLES);
        this.splitter = new EventSplitter();
        this.events = [];
        this.latest = null;
        this.logDirty = true;
        this.rate = { since: performance.now(), samplesThen: 0, perSecond: 0 };
    }

    activate() {
        this.active = true;
        this.logDirty = true;
        if (typeof DeviceMotionEvent === 'undefined') {
            this.#refuse('unsupported');
            return;
        }
        this.start({ fromTap: false });
    }

    deactivate() {
        this.active = false;
    }

    // Browsers that ask for motion access (Safari on iOS) only do so from a
    // tap: started without one, a refusal just offers the start button.
    async start({ fromTap = true } = {}) {
        if (this.listening) {
            return;
        }
        const permission = await requestMotionPermission();
        if (permission !== 'granted') {
            if (fromTap || permission === 'unsupported') {
                this.#refuse(permission);
            } else {
                $('live-start').hidden = false;
                setStatus(this.status, 'Tap “Start motion sensor” and allow motion access.');
            }
            return;
        }
        window.addEventListener('devicemotion', this.onMotion);
        this.listening = true;
        $('live-start').hidden = true;
        setStatus(this.status, window.isSecureContext
            ? 'Waiting for motion data…'
            : 'Waiting for motion data… (browsers only send it to https:// or localhost pages)');
        setTimeout(() => this.#warnIfSilent(), SILENCE_WARNING_MS);
    }

    #refuse(permission) {
        $('live-start').hidden = permission === 'unsupported';
        setStatus(this.status, permission === 'unsupported'
            ? 'This browser has no motion sensor interface. Try Replay.'
            : 'Motion access was refused; allow it in the browser settings and reload.', true);
    }

    #warnIfSilent() {
        if (this.trace.end === 0 && this.listening) {
            setStatus(this.status, 'No motion data yet. This device may have no accelerometer, ' +
                'or the page is not on https:// or localhost. Replay works everywhere.', true);
        }
    }

    reset() {
        this.#clearState();
        this.dashboard.log.clear();
        this.dashboard.showLastEvent(null);
        this.requestRender();
    }

    #accept(event) {
        const axes = trackerAxesFromMotion(event.accelerationIncludingGravity, this.flip.checked);
        if (!axes) {
            return;
        }
        const [x, y, z] = axes;
        const index = this.trace.end;
        const out = this.tracker.process(x, y, z);
        this.trace.push(x, y, z, out.action, out.deviation);
        const ended = this.splitter.push(index, out.action, out.deviation);
        if (ended) {
            this.events.push(ended);
            if (this.events.length > LIVE_EVENTS_KEPT) {
                this.events.shift();
            }
            this.logDirty = true;
        }
        this.latest = { index, x, y, z, ...out };
        if (this.active) {
            this.requestRender();
        }
    }

    #updateRate(now) {
        const elapsed = now - this.rate.since;
        if (elapsed >= RATE_WINDOW_MS) {
            this.rate.perSecond = ((this.trace.end - this.rate.samplesThen) * 1000) / elapsed;
            this.rate.since = now;
            this.rate.samplesThen = this.trace.end;
        }
    }

    render() {
        const d = this.dashboard;
        d.showFrame(this.latest);
        d.timeline.draw(this.trace);
        if (this.logDirty) {
            d.log.show(this.events);
            d.showLastEvent(this.events.at(-1));
            this.logDirty = false;
        }
        d.log.showOngoing(this.splitter.ongoing);
        if (this.trace.end > 0) {
            this.#updateRate(performance.now());
            const rate = Math.round(this.rate.perSecond);
            setStatus(this.status, `${rate > 0 ? `Receiving ${rate} samples/s · ` : ''}` +
                `${this.trace.end} samples so far`);
        }
    }
}

// A processed recording shown up to its current sample.
class ReplayTrace {
    constructor(recording, end) {
        this.recording = recording;
        this.start = 0;
        this.end = end;
    }

    sample(i) {
        return this.recording.samples.subarray(3 * i, 3 * i + 3);
    }

    action(i) {
        return this.recording.out.action[i];
    }

    deviation(i) {
        return this.recording.out.deviation[i];
    }
}

// Number of events that start at or before position (events are in order).
function eventsStartedBy(events, position) {
    let low = 0;
    let high = events.length;
    while (low < high) {
        const mid = (low + high) >> 1;
        if (events[mid].first <= position) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

class ReplaySession {
    constructor(dashboard, requestRender) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.status = $('replay-status');
        this.scrubber = $('replay-position');
        this.playButton = $('replay-play');
        this.recording = null;
        this.problem = null; // a load error, shown until the next action
        this.position = 0;
        this.playing = false;
        this.shown = { complete: -1, ongoing: null };
        this.#wireControls();
    }

    #wireControls() {
        $('replay-choice').addEventListener('change', (e) => this.loadBundled(e.target.value));
        $('replay-file').addEventListener('change', (e) => {
            const [file] = e.target.files;
            if (file) {
                this.loadFile(file);
            }
        });
        this.playButton.addEventListener('click', () => this.setPlaying(!this.playing));
        $('replay-back').addEventListener('click', () => this.step(-1));
        $('replay-forward').addEventListener('click', () => this.step(1));
        $('replay-start').addEventListener('click', () => this.seek(0));
        $('replay-end').addEventListener('click', () => this.seek(Infinity));
        this.scrubber.addEventListener('input', () => this.seek(Number(this.scrubber.value)));
        document.addEventListener('keydown', (e) => this.#onKey(e));
    }

    #onKey(event) {
        const interactive = event.target.closest?.('input, select, button, textarea, a');
        if (!this.active || !this.recording || interactive) {
            return;
        }
        const keys = {
            ' ': () => this.setPlaying(!this.playing),
            ArrowLeft: () => this.step(-1),
            ArrowRight: () => this.step(1),
            Home: () => this.seek(0),
            End: () => this.seek(Infinity),
        };
        if (keys[event.key]) {
            event.preventDefault();
            keys[event.key]();
        }
    }

    activate() {
        this.active = true;
        this.shown = { complete: -1, ongoing: null };
    }

    deactivate() {
        this.active = false;
        this.setPlaying(false);
    }

    async offerBundled() {
        const select = $('replay-choice');
        try {
            const response = await fetch('recordings.json');
            const list = response.ok ? await response.json() : [];
            for (const { name, url } of list) {
                select.add(new Option(name, url));
            }
            return list;
        } catch (error) {
            this.#report(`Bundled recordings unavailable: ${error.message}`);
            return [];
        }
    }

    async loadBundled(url) {
        if (!url) {
            return;
        }
        $('replay-choice').value = url;
        try {
            const response = await fetch(url);
            if (!response.ok) {
                throw new Error(`HTTP ${response.status}`);
            }
            this.load(url.split('/').pop(), await response.text());
        } catch (error) {
            this.#report(`Cannot load ${url}: ${error.message}`);
        }
    }

    async loadFile(file) {
        $('replay-choice').value = '';
        this.load(file.name, await file.text());
    }

    load(name, text) {
        let parsed;
        try {
            parsed = parseRecording(text);
        } catch (error) {
            this.#report(`${name}: ${error.message}`);
            return;
        }
        const tracker = new Tracker();
        const out = tracker.processBatch(parsed.samples);
        tracker.dispose();
        this.recording = { name, ...parsed, out, events: eventsOf(out.action, out.deviation) };
        this.scrubber.max = String(parsed.count - 1);
        this.shown = { complete: -1, ongoing: null };
        this.setPlaying(false);
        this.seek(0);
        this.#describe();
    }

    #report(problem) {
        this.problem = problem;
        setStatus(this.status, problem, true);
    }

    #describe() {
        if (this.problem) {
            setStatus(this.status, this.problem, true);
            return;
        }
        const r = this.recording;
        const time = r.timeColumn ? ' · time column ignored, played at the chosen rate' : '';
        setStatus(this.status, `${r.name}: sample ${this.position} of ${r.count - 1} · ` +
            `${r.events.length} events in all${time}`);
    }

    setPlaying(playing) {
        this.problem = null;
        this.playing = playing && this.recording !== null;
        if (this.playing && this.position >= this.recording.count - 1) {
            this.position = 0;
        }
        this.playButton.textContent = this.playing ? 'Pause' : 'Play';
        this.lastTick = performance.now();
        this.carry = 0;
        this.requestRender();
    }

    step(delta) {
        this.setPlaying(false);
        this.seek(this.position + delta);
    }

    seek(position) {
        this.problem = null;
        if (!this.recording) {
            return;
        }
        this.position = Math.max(0, Math.min(this.recording.count - 1, Math.floor(position)));
        this.requestRender();
    }

    // Advances playback by the time since the last frame; true while playing.
    tick(now) {
        if (!this.playing) {
            return false;
        }
        const rate = Number($('replay-rate').value);
        const due = ((now - this.lastTick) / 1000) * rate + this.carry;
        this.lastTick = now;
        const whole = Math.floor(due);
        this.carry = due - whole;
        this.position = Math.min(this.recording.count - 1, this.position + whole);
        if (this.position === this.recording.count - 1) {
            this.setPlaying(false);
        }
        return true;
    }

    render() {
        const d = this.dashboard;
        const r = this.recording;
        if (!r) {
            d.showFrame(null);
            d.timeline.draw({ start: 0, end: 0 });
            d.log.clear();
            return;
        }
        const p = this.position;
        d.showFrame({
            index: p, x: r.samples[3 * p], y: r.samples[3 * p + 1], z: r.samples[3 * p + 2],
            deviation: r.out.deviation[p], action: r.out.action[p], pitch: r.out.pitch[p],
            roll: r.out.roll[p],
        });
        d.timeline.draw(new ReplayTrace(r, p + 1));
        this.scrubber.value = String(p);
        this.#showEventsUpTo(p);
        this.#describe();
    }

    // The log shows the events reached so far; one still running at the
    // current sample is shown greyed, cut at that sample.
    #showEventsUpTo(p) {
        const { events, out } = this.recording;
        const started = eventsStartedBy(events, p);
        const runningEvent = started > 0 && events[started - 1].last > p ? events[started - 1] : null;
        const complete = runningEvent ? started - 1 : started;
        const log = this.dashboard.log;
        if (complete === this.shown.complete + 1 && this.shown.complete >= 0) {
            log.append(events[complete - 1]);
        } else if (complete !== this.shown.complete) {
            log.show(events.slice(0, complete));
        }
        const ongoing = runningEvent
            ? { ...runningEvent, last: p, peakDeviation: peakOf(out.deviation, runningEvent.first, p) }
            : null;
        if (ongoing?.first !== this.shown.ongoing?.first || ongoing?.last !== this.shown.ongoing?.last) {
            log.showOngoing(ongoing);
        }
        this.shown = { complete, ongoing };
        this.dashboard.showLastEvent(events[complete - 1]);
    }
}

function peakOf(deviation, first, last) {
    let peak = NaN;
    for (let i = first; i <= last; ++i) {
        if (Number.isNaN(peak) || deviation[i] > peak) {
            peak = deviation[i];
        }
    }
    return peak;
}

// Mode switching, drawing once per animation frame, and file dropping.
class App {
    constructor() {
        this.dashboard = new Dashboard();
        const requestRender = () => this.requestRender();
        this.sessions = {
            live: new LiveSession(this.dashboard, requestRender),
            replay: new ReplaySession(this.dashboard, requestRender),
        };
        this.mode = null;
        this.renderPending = false;
        window.addEventListener('hashchange', () => this.selectMode(this.modeFromHash()));
        window.addEventListener('resize', requestRender);
        this.#acceptDroppedFiles();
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
        this.dashboard.log.clear();
        this.dashboard.showLastEvent(null);
        this.sessions[mode].activate();
        document.body.dataset.mode = mode;
        this.requestRender();
    }

    requestRender() {
        if (this.renderPending) {
            return;
        }
        this.renderPending = true;
        requestAnimationFrame((now) => {
            this.renderPending = false;
            const session = this.sessions[this.mode];
            const playing = session === this.sessions.replay && session.tick(now);
            session.render();
            if (playing) {
                this.requestRender();
            }
        });
    }

    #acceptDroppedFiles() {
        const overlay = $('drop-overlay');
        const carriesFiles = (e) => e.dataTransfer?.types.includes('Files');
        window.addEventListener('dragover', (e) => {
            if (carriesFiles(e)) {
                e.preventDefault();
                overlay.hidden = false;
            }
        });
        window.addEventListener('dragleave', (e) => {
            if (e.relatedTarget === null) {
                overlay.hidden = true;
            }
        });
        window.addEventListener('drop', (e) => {
            overlay.hidden = true;
            const [file] = e.dataTransfer?.files ?? [];
            if (!file) {
                return;
            }
            e.preventDefault();
            location.hash = '#replay';
            this.selectMode('replay');
            this.sessions.replay.loadFile(file);
        });
    }
}

async function main() {
    try {
        await initTracker();
    } catch (error) {
        for (const id of ['live-status', 'replay-status']) {
            setStatus($(id), `The tracker could not start: ${error.message}`, true);
        }
        return;
    }
    const app = new App();
    app.selectMode(app.modeFromHash());
    const bundled = await app.sessions.replay.offerBundled();
    if (app.mode === 'replay' && !app.sessions.replay.recording && bundled.length > 0) {
        await app.sessions.replay.loadBundled(bundled[0].url);
    }
    document.body.dataset.ready = 'true';
    if ('serviceWorker' in navigator && window.isSecureContext) {
        navigator.serviceWorker.register('sw.js').catch((error) => {
            console.warn(`offline copy unavailable: ${error.message}`);
        });
    }
}

main();
