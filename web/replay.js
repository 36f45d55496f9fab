// Replay mode: a recording, bundled or the visitor's own, processed whole and
// then shown sample by sample at a chosen rate.
import { eventsOf } from './actions.js';
import { $, announce, setStatus } from './dashboard.js';
import { resampleRecording } from './resampling.js';
import { Tracker } from './tracker.js';
import { plural } from './words.js';

const TRACK_CHUNK_SAMPLES = 65536; // processed between two looks at the page
const PROGRESS_STEP = 0.05; // share of the work between two progress reports

// A processed recording shown up to its current sample.
class ReplayTrace {
    constructor(recording, end) {
        this.recording = recording;
        this.start = 0;
        this.end = end;
    }

    input(i, axis) {
        return this.recording.samples[3 * i + axis];
    }

    action(i) {
        return this.recording.out.action[i];
    }

    deviation(i) {
        return this.recording.out.deviation[i];
    }
}

const NO_TRACE = { start: 0, end: 0 };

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

function peakOf(deviation, first, last) {
    let peak = NaN;
    for (let i = first; i <= last; ++i) {
        if (Number.isNaN(peak) || deviation[i] > peak) {
            peak = deviation[i];
        }
    }
    return peak;
}

// Reads a recording in a worker, so a big file never freezes the page.
// Resolves to what parseRecording returns; onProgress gets shares of 1.
function parseInWorker(source, onProgress) {
    return new Promise((resolve, reject) => {
        const worker = new Worker(new URL('recording-worker.js', import.meta.url),
            { type: 'module' });
        worker.onmessage = ({ data }) => {
            if (data.progress !== undefined) {
                onProgress(data.progress);
                return;
            }
            worker.terminate();
            if (data.error) {
                reject(new Error(data.error));
            } else {
                resolve(data.recording);
            }
        };
        worker.onerror = (event) => {
            worker.terminate();
            reject(new Error(event.message || 'the reader stopped'));
        };
        worker.postMessage({ source, progressStep: PROGRESS_STEP });
    });
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// The tracker's outputs for every sample, computed in chunks with a look at
// the page between them.
async function track(samples, onProgress) {
    const count = samples.length / 3;
    const out = {
        deviation: new Float32Array(count),
        action: new Int16Array(count),
        pitch: new Float32Array(count),
        roll: new Float32Array(count),
    };
    const tracker = new Tracker();
    try {
        for (let first = 0; first < count; first += TRACK_CHUNK_SAMPLES) {
            const last = Math.min(count, first + TRACK_CHUNK_SAMPLES);
            const part = (array) => array.subarray(first, last);
            tracker.processBatch(samples.subarray(3 * first, 3 * last), {
                deviation: part(out.deviation), action: part(out.action),
                pitch: part(out.pitch), roll: part(out.roll),
            });
            if (last < count) {
                onProgress(last / count);
                await nextTask();
            }
        }
    } finally {
        tracker.dispose();
    }
    return out;
}

// Keys a focused control needs for itself; every other key press on the page
// is the player's.
function keyBelongsToControl(target, key) {
    if (!(target instanceof Element)) {
        return false;
    }
    if (target.isContentEditable || target.matches('textarea, input:is([type=text], ' +
        '[type=number], [type=search], [type=email], [type=url], [type=password])')) {
        return true;
    }
    if (target.matches('select')) {
        return key !== 'ArrowLeft' && key !== 'ArrowRight'; // ↑ ↓ pick, Space opens
    }
    if (target.matches('button, input[type=checkbox], input[type=file]')) {
        return key === ' '; // Space presses or ticks it
    }
    return false; // the slider too: its keys mean the same as ours
}

export class ReplaySession {
    constructor(dashboard, requestRender) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.status = $('replay-status');
        this.scrubber = $('replay-position');
        this.playButton = $('replay-play');
        this.rateChoice = $('replay-rate');
        this.rate = Number(this.rateChoice.value); // samples a second
        this.recording = null;
        this.loading = null; // the load under way, superseded by a newer one
        this.notice = null; // a problem or progress, shown until the next action
        this.position = 0;
        this.playing = false;
        this.#wireControls();
    }

    #wireControls() {
        $('replay-choice').addEventListener('change', (e) => this.loadBundled(e.target.value));
        const fileInput = $('replay-file');
        $('replay-open').addEventListener('click', () => fileInput.click());
        fileInput.addEventListener('change', () => {
            const [file] = fileInput.files;
            if (file) {
                this.loadFile(file);
            }
            fileInput.value = '';
        });
        this.rateChoice.addEventListener('change', () => {
            this.rate = Number(this.rateChoice.value);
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
        if (!this.active || !this.recording || event.altKey || event.ctrlKey || event.metaKey ||
            keyBelongsToControl(event.target, event.key)) {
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
    }

    deactivate() {
        this.active = false;
        this.setPlaying(false);
    }

    // A recording dropped anywhere on the page is loaded; before that,
    // showReplay() brings replay mode up.
    acceptDroppedFiles(showReplay) {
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
            showReplay();
            this.loadFile(file);
        });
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
        const name = url.split('/').pop();
        let text;
        try {
            const response = await fetch(url);
            if (!response.ok) {
                throw new Error(`HTTP ${response.status}`);
            }
            text = await response.text();
        } catch (error) {
            this.#report(`Cannot load ${url}: ${error.message}`);
            this.#showChoice();
            return;
        }
        await this.load(name, text, url);
    }

    async loadFile(file) {
        await this.load(file.name, file);
    }

    // The list names the recording shown: a visitor's own file is none of
    // its entries.
    #showChoice() {
        $('replay-choice').value = this.recording?.url ?? '';
    }

    // source: the recording's text, or a File; url: where a bundled one is.
    async load(name, source, url = '') {
        const ticket = {};
        this.loading = ticket;
        const progress = (what) => (share) => {
            if (this.loading === ticket) {
                this.#inform(`${name}: ${what}… ${Math.round(share * 100)} %`);
            }
        };
        let recording;
        try {
            const read = await parseInWorker(source, progress('reading'));
            if (read.count === 0) {
                throw new Error('the file is empty');
            }
            const parsed = read.timeColumn ? resampleRecording(read) : read;
            const out = await track(parsed.samples, progress('tracking'));
            recording = { name, url, ...parsed, out, events: eventsOf(out.action, out.deviation) };
        } catch (error) {
            if (this.loading === ticket) {
                this.loading = null;
                this.#report(`${name}: ${error.message}. ${this.#stillShown()}`);
                this.#showChoice();
            }
            return;
        }
        if (this.loading !== ticket) {
            return;
        }
        this.loading = null;
        this.#show(recording);
    }

    #stillShown() {
        return this.recording
            ? `${this.recording.name} is still loaded.`
            : 'No recording is loaded.';
    }

    #show(recording) {
        this.recording = recording;
        this.#showChoice();
        this.scrubber.max = String(recording.count - 1);
        this.notice = null;
        this.dashboard.clearEvents();
        this.setPlaying(false);
        this.seek(0);
        announce(`${recording.name} loaded: ${plural(recording.count, 'sample')}, ` +
            `${plural(recording.events.length, 'event')}`);
    }

    #inform(text) {
        this.notice = { text, isError: false };
        setStatus(this.status, text);
    }

    #report(problem) {
        this.notice = { text: problem, isError: true };
        setStatus(this.status, problem, true);
        announce(problem);
    }

    #describe() {
        if (this.notice) {
            setStatus(this.status, this.notice.text, this.notice.isError);
            return;
        }
        const r = this.recording;
        const resampled = r.resampling ? ` · ${r.resampling}` : '';
        setStatus(this.status, `${r.name}: ${plural(r.count, 'sample')} · ` +
            `${plural(r.events.length, 'event')} in all${resampled}`);
    }

    setPlaying(playing) {
        if (this.loading === null) {
            this.notice = null;
        }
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
        if (this.loading === null) {
            this.notice = null;
        }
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
        const due = ((now - this.lastTick) / 1000) * this.rate + this.carry;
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
            d.showFrame(null, NO_TRACE);
            return;
        }
        const p = this.position;
        d.showFrame({
            index: p, x: r.samples[3 * p], y: r.samples[3 * p + 1], z: r.samples[3 * p + 2],
            deviation: r.out.deviation[p], action: r.out.action[p], pitch: r.out.pitch[p],
            roll: r.out.roll[p],
        }, new ReplayTrace(r, p + 1));
        this.scrubber.value = String(p);
        this.#showEventsUpTo(p);
        this.#describe();
    }

    // The log shows the events reached so far; one still running at the
    // current sample is shown greyed, cut at that sample.
    #showEventsUpTo(p) {
        const { events, out } = this.recording;
        const started = eventsStartedBy(events, p);
        const running = started > 0 && events[started - 1].last > p ? events[started - 1] : null;
        const ongoing = running
            ? { ...running, last: p, peakDeviation: peakOf(out.deviation, running.first, p) }
            : null;
        this.dashboard.showEvents(running ? started - 1 : started, (n) => events[n], ongoing);
    }
}
