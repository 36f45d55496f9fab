// Play mode's view: the page asks for a move, shows how it goes, and scores
// whether and how fast it came (game.js), from the phone's motion sensor or
// from the demo recording, which then plays the game itself. A first-time
// guide shows how to hold the phone and checks it from gravity at rest.
import { ACTIONS, actionInfo } from './actions.js';
import { $, announce, reboundNote, setStatus } from './dashboard.js';
import { Game, HoldCheck, PLAYABLE_ACTIONS, SAMPLE_MS, randomMove } from './game.js';
import { LiveFeed } from './live-feed.js';
import {
    MotionSensor, SENSOR_FRAME_INTERVAL_MS, SENSOR_MESSAGES, platformReportsOppositeSign,
} from './motion.js';
import { EventIndex, Playback } from './playback.js';
import { GRID_RATE_HZ } from './resampling.js';
import { trackInWorker } from './replay.js';
import { plural } from './words.js';

const GUIDE_KEY = 'pexlan-guide-done'; // kept once the guide has passed
const HIT_VIBRATION_MS = [30, 40, 30];
const MISS_VIBRATION_MS = 150;
const VERDICT_WORDS = { hit: 'Yes!', wrong: 'Not that one', late: 'Too late' };
const HOLD_WORDS = {
    right: 'Held right: keep it still…',
    'screen-down': 'The screen seems to face down. Turn it up; if it is up, tick “Flip ' +
        'signs (iOS)” in Live mode.',
    upright: 'Lay the phone down flat, screen up, as a remote lies in the hand.',
    tilted: 'Level the phone: screen up, top edge pointing forward.',
};

// Short tones through Web Audio, made on the first tap (browsers start audio
// only from one).
class Sounds {
    #context = null;

    wake() {
        const Context = window.AudioContext ?? window.webkitAudioContext;
        this.#context ??= Context ? new Context() : null;
        this.#context?.resume();
    }

    // Tones of the given pitches (Hz), one after another, each `ms` long.
    #play(pitches, ms, type = 'sine') {
        const c = this.#context;
        if (!c) {
            return;
        }
        pitches.forEach((frequency, k) => {
            const start = c.currentTime + (k * ms) / 1000;
            const oscillator = c.createOscillator();
            const gain = c.createGain();
            oscillator.type = type;
            oscillator.frequency.value = frequency;
            gain.gain.setValueAtTime(0.2, start);
            gain.gain.exponentialRampToValueAtTime(0.001, start + ms / 1000);
            oscillator.connect(gain).connect(c.destination);
            oscillator.start(start);
            oscillator.stop(start + ms / 1000);
        });
    }

    prompt() {
        this.#play([660], 80);
    }

    hit() {
        this.#play([660, 880, 1320], 90);
    }

    miss() {
        this.#play([220, 180], 160, 'square');
    }
}

// The moves from the phone's sensor: one LiveFeed, its events collected
// between two looks by the game.
class SensorMoves {
    constructor(onMoves, onStatus) {
        this.feed = new LiveFeed({ oppositeSign: platformReportsOppositeSign(),
            onEvent: (e) => this.events.push(e) });
        this.events = [];
        this.sensor = new MotionSensor({
            onReport: (t, x, y, z) => {
                const from = this.feed.trace.end;
                if (this.feed.accept(t, x, y, z) > 0) {
                    onMoves(from, this.feed.trace.end, this.#takeEvents());
                }
            },
            onStatus,
        });
    }

    #takeEvents() {
        const events = this.events;
        this.events = [];
        return events;
    }

    get trace() {
        return this.feed.trace;
    }

    frame() {
        return this.feed.latest;
    }

    start(fromTap) {
        return this.sensor.start({ fromTap });
    }

    stop() {
        this.sensor.stop();
        this.feed.pause();
        this.events = [];
    }

    chooser() {
        return (previous) => randomMove(previous);
    }

    openEvent() {
        return this.feed.openEvent;
    }
}

// The moves of a tracked recording, played at the grid's own rate.
class RecordingMoves {
    constructor(recording, onMoves) {
        this.recording = recording;
        this.index = new EventIndex(recording.events);
        this.onMoves = onMoves;
        this.playback = new Playback(recording.count, GRID_RATE_HZ);
    }

    get trace() {
        const r = this.recording;
        const end = this.playback.position + 1;
        return {
            source: r, start: 0, end, input: (i, axis) => r.samples[3 * i + axis],
            action: (i) => r.action[i], deviation: (i) => r.deviation[i],
        };
    }

    frame() {
        const r = this.recording;
        const p = this.playback.position;
        return { index: p, x: r.samples[3 * p], y: r.samples[3 * p + 1], z: r.samples[3 * p + 2],
            deviation: r.deviation[p], action: r.action[p], pitch: r.pitch[p], roll: r.roll[p] };
    }

    start() {
        this.playback.seek(0);
        this.playback.setPlaying(true, performance.now());
    }

    stop() {
        this.playback.setPlaying(false, performance.now());
    }

    // Advances to the frame's time; true while playing.
    tick(now) {
        const from = this.playback.position;
        const playing = this.playback.tick(now);
        const to = this.playback.position;
        if (to > from) {
            this.onMoves(from + 1, to + 1, this.index.between(from, to));
        }
        return playing;
    }

    // The recording plays the game: it is asked for its own next move.
    chooser() {
        return (previous, nowIndex) => this.index.nextMoveAfter(nowIndex);
    }

    openEvent() {
        return this.index.at(this.playback.position).running;
    }
}

export class PlayView {
    constructor(dashboard, requestRender, loadDemo) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.loadDemo = loadDemo; // resolves to the demo recording's text
        this.sounds = new Sounds();
        this.status = $('play-status');
        this.choice = $('play-source');
        this.moves = null;
        this.game = null;
        this.guide = null; // the HoldCheck while the guide shows
        this.#fillCounters();
        this.choice.value = matchMedia('(pointer: coarse)').matches ? 'sensor' : 'recording';
        this.choice.addEventListener('change', () => this.stop());
        $('play-start').addEventListener('click', () => (this.moves ? this.stop() : this.start()));
        $('play-guide-open').addEventListener('click', () => this.#openGuide(true));
        $('guide-skip').addEventListener('click', () => this.#closeGuide());
    }

    #fillCounters() {
        $('play-counters').replaceChildren(...PLAYABLE_ACTIONS.map((code) => {
            const item = document.createElement('li');
            item.dataset.action = ACTIONS[code].name;
            item.style.setProperty('--colour', ACTIONS[code].colour);
            item.append(`${ACTIONS[code].glyph} ${ACTIONS[code].label} `);
            const count = document.createElement('b');
            count.textContent = '0';
            item.append(count);
            return item;
        }));
    }

    activate() {
        this.active = true;
    }

    get frameIntervalMs() {
        return this.moves instanceof SensorMoves ? SENSOR_FRAME_INTERVAL_MS : 0;
    }

    deactivate() {
        this.active = false;
        this.stop();
    }

    async start() {
        this.sounds.wake();
        this.moves = await this.#makeMoves();
        if (!this.moves) {
            return;
        }
        this.game = new Game({ chooseMove: this.moves.chooser() });
        $('play-start').textContent = 'Stop';
        this.#fillCounters();
        this.#showPrompt(null);
        this.#openGuide(false);
        await this.moves.start(true);
        this.requestRender();
    }

    stop() {
        this.moves?.stop();
        this.moves = null;
        this.#closeGuide();
        $('play-start').textContent = 'Start';
        this.requestRender();
    }

    async #makeMoves() {
        const onMoves = (from, to, events) => this.#moved(from, to, events);
        if (this.choice.value === 'sensor') {
            return new SensorMoves(onMoves, (key, isError) =>
                setStatus(this.status, SENSOR_MESSAGES[key], isError));
        }
        setStatus(this.status, 'Loading the demo recording…');
        try {
            const recording = await trackInWorker(await this.loadDemo(), () => {});
            setStatus(this.status, 'The demo recording plays the game: watch it make each move.');
            return new RecordingMoves(recording, onMoves);
        } catch (error) {
            setStatus(this.status, `The demo recording cannot play: ${error.message}`, true);
            return null;
        }
    }

    // Samples from..to-1 were tracked, giving `events`.
    #moved(from, to, events) {
        if (this.guide) {
            this.#checkHold(from, to);
            return;
        }
        for (const happened of this.game.advance(to - 1, events)) {
            this.#show(happened);
        }
        if (this.game.over) {
            this.#ended();
        }
        this.requestRender();
    }

    // The recording has no more moves to make, or has run out.
    #ended() {
        this.stop();
        $('play-prompt-text').textContent = `The recording has ended: ${this.game.score} points. ` +
            'Press Start to watch again.';
        $('play-animation').dataset.move = '';
    }

    #show(happened) {
        if (happened.type === 'move') {
            const item = $('play-counters').querySelector(
                `[data-action="${actionInfo(happened.action).name}"] b`);
            if (item) {
                item.textContent = String(this.game.counts.get(happened.action));
            }
        } else if (happened.type === 'prompt') {
            this.#showPrompt(happened.action);
            this.sounds.prompt();
            announce(actionInfo(happened.action).move);
        } else {
            this.#showVerdict(happened);
        }
    }

    #showPrompt(action) {
        const info = action === null ? null : actionInfo(action);
        const animation = $('play-animation');
        animation.dataset.move = info?.name ?? '';
        animation.style.setProperty('--colour', info?.colour ?? 'transparent');
        $('play-prompt-text').textContent = info ? `${info.glyph} ${info.move}` : 'Get ready…';
        $('play-verdict').textContent = '';
        $('play-verdict').dataset.result = '';
    }

    #showVerdict({ result, made, samples, points }) {
        const verdict = $('play-verdict');
        const speed = result === 'hit' ? ` in ${(samples * SAMPLE_MS / 1000).toFixed(2)} s: ` +
            `+${points}` : '';
        const instead = result === 'wrong' ? ` (that was ${actionInfo(made).label})` : '';
        verdict.textContent = `${VERDICT_WORDS[result]}${speed}${instead}`;
        verdict.dataset.result = result;
        $('play-animation').dataset.move = '';
        $('play-score').textContent = String(this.game.score);
        $('play-hits').textContent = `${this.game.hits} of ${plural(this.game.asked, 'move')}`;
        if (result === 'hit') {
            this.sounds.hit();
            navigator.vibrate?.(HIT_VIBRATION_MS);
        } else {
            this.sounds.miss();
            navigator.vibrate?.(MISS_VIBRATION_MS);
        }
        announce(verdict.textContent);
    }

    // --- The first-time guide ---

    #openGuide(asked) {
        if (!asked && localStorage.getItem(GUIDE_KEY) === '1') {
            return;
        }
        this.guide = new HoldCheck();
        $('guide').hidden = false;
        $('guide-progress').value = 0;
        setStatus($('guide-status'), this.moves ? 'Hold the phone still…'
            : 'Press Start: the check runs on the moves you choose.');
        $('guide-skip').focus();
    }

    #closeGuide() {
        this.guide = null;
        $('guide').hidden = true;
    }

    #checkHold(from, to) {
        const { trace } = this.moves;
        for (let i = Math.max(from, trace.start); i < to && !this.guide.done; ++i) {
            this.guide.push(trace.input(i, 0), trace.input(i, 1), trace.input(i, 2),
                trace.deviation(i));
        }
        $('guide-progress').value = this.guide.progress;
        const words = this.guide.moving ? 'Hold it still…' : HOLD_WORDS[this.guide.hold];
        setStatus($('guide-status'), words ?? 'Hold it still…', this.guide.hold !== 'right' &&
            !this.guide.moving && this.guide.hold !== null);
        if (this.guide.done) {
            localStorage.setItem(GUIDE_KEY, '1');
            this.#closeGuide();
            announce('Well held. Here comes the first move.');
        }
        this.requestRender();
    }

    // --- Frames ---

    // Advances a recording's play to the frame's time; true while it plays.
    tick(now) {
        if (!(this.moves instanceof RecordingMoves)) {
            return false;
        }
        const playing = this.moves.tick(now);
        if (!playing) {
            this.#ended();
        }
        return playing;
    }

    render() {
        const d = this.dashboard;
        if (!this.moves) {
            return;
        }
        const frame = this.moves.frame();
        d.showFrame(frame, this.moves.trace);
        d.showNote(reboundNote(this.moves.openEvent(), frame?.index));
    }
}
