// Replay mode's view: a recording, bundled or the visitor's own, read and
// tracked whole in a worker (replay-worker.js), then shown sample by sample
// at a chosen rate (playback.js).
import { $, announce, reboundNote, setStatus } from './dashboard.js';
import { EventIndex, Playback } from './playback.js';
import { plural } from './words.js';

const PROGRESS_STEP = 0.05; // share of the work between two progress reports

// A tracked recording shown up to its current sample.
class ReplayTrace {
    constructor(recording, end) {
        this.recording = recording;
        this.source = recording;
        this.start = 0;
        this.end = end;
    }

    input(i, axis) {
        return this.recording.samples[3 * i + axis];
    }

    action(i) {
        return this.recording.action[i];
    }

    deviation(i) {
        return this.recording.deviation[i];
    }
}

const NO_TRACE = { start: 0, end: 0 };

// Reads and tracks a recording in a worker, so that neither a big file nor
// its resampling freezes the page. Resolves to what trackRecording returns;
// onProgress(what, share) hears 'reading' and 'tracking' shares of 1.
export function trackInWorker(source, onProgress) {
    return new Promise((resolve, reject) => {
        const worker = new Worker(new URL('replay-worker.js', import.meta.url),
            { type: 'module' });
        worker.onmessage = ({ data }) => {
            if (data.progress !== undefined) {
                onProgress(data.what, data.progress);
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

export class ReplayView {
    constructor(dashboard, requestRender) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.status = $('replay-status');
        this.scrubber = $('replay-position');
        this.playButton = $('replay-play');
        this.rateChoice = $('replay-rate');
        this.recording = null;
        this.playback = new Playback(0, Number(this.rateChoice.value));
        this.bundled = []; // { name, url } of the recordings the page offers
        this.loading = null; // the load under way, superseded by a newer one
        this.notice = null; // a problem or progress, shown until the next action
        this.#wireControls();
    }

    get position() {
        return this.playback.position;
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
            this.playback.rate = Number(this.rateChoice.value);
        });
        this.playButton.addEventListener('click', () => this.setPlaying(!this.playback.playing));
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
            ' ': () => this.setPlaying(!this.playback.playing),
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

    // Replay always has something to show: the first bundled recording (the
    // demo) when none is loaded or loading.
    // Resolves when what it shows is loaded.
    activate() {
        this.active = true;
        if (!this.recording && !this.loading && this.bundled.length > 0) {
            return this.loadBundled(this.bundled[0].url);
        }
        return Promise.resolve();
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

    // Lists the bundled recordings; the page's own demo comes first.
    async offerBundled() {
        const select = $('replay-choice');
        try {
            const response = await fetch('recordings.json');
            this.bundled = response.ok ? await response.json() : [];
            for (const { name, url } of this.bundled) {
                select.add(new Option(name, url));
            }
        } catch (error) {
            this.#report(`Bundled recordings unavailable: ${error.message}`);
        }
        return this.bundled;
    }

    async loadBundled(url) {
        if (!url || (url === this.recording?.url && !this.loading)) {
            return; // nothing chosen, or what is shown already
        }
        $('replay-choice').value = url;
        const name = url.split('/').pop();
        const ticket = this.#startLoading();
        let text;
        try {
            const response = await fetch(url);
            if (!response.ok) {
                throw new Error(`HTTP ${response.status}`);
            }
            text = await response.text();
        } catch (error) {
            this.#failed(ticket, `Cannot load ${url}: ${error.message}. ${this.#stillShown()}`);
            return;
        }
        await this.load(name, text, url, ticket);
    }

    async loadFile(file) {
        await this.load(file.name, file);
    }

    #startLoading() {
        const ticket = {};
        this.loading = ticket;
        return ticket;
    }

    #failed(ticket, problem) {
        if (this.loading === ticket) {
            this.loading = null;
            this.#report(problem);
            this.#showChoice();
        }
    }

    // The list names the recording shown: a visitor's own file is none of
    // its entries.
    #showChoice() {
        $('replay-choice').value = this.recording?.url ?? '';
    }

    // source: the recording's text, or a File; url: where a bundled one is.
    async load(name, source, url = '', ticket = this.#startLoading()) {
        const progress = (what, share) => {
            if (this.loading === ticket) {
                this.#inform(`${name}: ${what}… ${Math.round(share * 100)} %`);
            }
        };
        let recording;
        try {
            recording = { name, url, ...(await trackInWorker(source, progress)) };
        } catch (error) {
            this.#failed(ticket, `${name}: ${error.message}. ${this.#stillShown()}`);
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
        recording.events = new EventIndex(recording.events);
        this.recording = recording;
        this.#showChoice();
        this.scrubber.max = String(recording.count - 1);
        this.notice = null;
        this.dashboard.clearEvents();
        this.playback = new Playback(recording.count, Number(this.rateChoice.value));
        this.setPlaying(false);
        announce(`${recording.name} loaded: ${plural(recording.count, 'sample')}, ` +
            `${plural(recording.events.ends.length, 'event')}`);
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
            `${plural(r.events.ends.length, 'event')} in all${resampled}`);
    }

    #settle() {
        if (this.loading === null) {
            this.notice = null;
        }
    }

    setPlaying(playing) {
        this.#settle();
        this.playback.setPlaying(playing, performance.now());
        this.playButton.textContent = this.playback.playing ? 'Pause' : 'Play';
        this.requestRender();
    }

    step(delta) {
        this.setPlaying(false);
        this.seek(this.position + delta);
    }

    seek(position) {
        this.#settle();
        this.playback.seek(position);
        this.requestRender();
    }

    // Advances playback by the time since the last frame; true while playing.
    tick(now) {
        const playing = this.playback.tick(now);
        if (playing && !this.playback.playing) {
            this.playButton.textContent = 'Play';
        }
        return this.playback.playing;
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
            deviation: r.deviation[p], action: r.action[p], pitch: r.pitch[p], roll: r.roll[p],
        }, new ReplayTrace(r, p + 1));
        if (d.readoutsShown) {
            this.scrubber.value = String(p);
        }
        this.#showEventsUpTo(p);
        this.#describe();
    }

    // The log shows the events that ended by the current sample; one still
    // running is shown greyed, cut at that sample, its peak not known yet.
    #showEventsUpTo(p) {
        const { events } = this.recording;
        const { complete, running } = events.at(p);
        const ongoing = running && { ...running, lastIndex: p, peakDeviation: null };
        this.dashboard.showEvents(complete, (n) => events.ends[n], ongoing);
        this.dashboard.showNote(running ? reboundNote(running, p) : '');
    }
}
