// Play mode's model: the page asks for a move, and scores whether and how
// fast it came, from the library's events; and the first-time guide's check
// that the phone is held as the tracker expects. No DOM: tested in Node.
//
// Time is counted in grid samples, as the tracker counts it (100 a second in
// both live and replay), so a game runs the same from the sensor and from a
// recording played at any speed.
import { ACTION_REPEAT } from './actions.js';
import { GRID_RATE_HZ } from './resampling.js';

export const SAMPLE_MS = 1000 / GRID_RATE_HZ; // one grid sample
export const MOVE_WINDOW_SAMPLES = 300; // the time given for a move: 3 s
export const PAUSE_SAMPLES = 120; // between a verdict and the next prompt: 1.2 s
export const FIRST_PROMPT_SAMPLES = 50; // before the first prompt: 0.5 s
export const PLAYABLE_ACTIONS = Object.freeze([1, 2, 3, 4, 5, ACTION_REPEAT]);
const FULL_POINTS = 100; // for a move made at once
const POINTS_LOST_PER_SECOND = 25; // the slower, the fewer
const LEAST_POINTS = 10; // for a move made in time

// The points a move made after `samples` earns.
export const pointsFor = (samples) => Math.max(LEAST_POINTS,
    Math.round(FULL_POINTS - (samples * SAMPLE_MS * POINTS_LOST_PER_SECOND) / 1000));

// Whether the end at events[i] hands its samples on to the next event: the
// next one starts at the very next sample (a stroke whose direction the
// tracker revised, a lift stroke that turned into a repeat), so the player
// made one move, not two.
function handsOn(events, i) {
    const next = events[i + 1];
    return next?.phase === 'onset' && next.firstIndex === events[i].lastIndex + 1;
}

// A random prompt, never the same move twice in a row.
export function randomMove(previous, random = Math.random) {
    const choices = PLAYABLE_ACTIONS.filter((action) => action !== previous);
    return choices[Math.floor(random() * choices.length)];
}

export class Game {
    // chooseMove(previous, nowIndex): the action to ask for next (a code),
    // or null when there is nothing more to ask (a recording's end).
    constructor({ chooseMove = (previous) => randomMove(previous) } = {}) {
        this.chooseMove = chooseMove;
        this.counts = new Map(); // moves made per action code
        this.score = 0;
        this.hits = 0;
        this.asked = 0;
        this.prompt = null; // { action, sinceIndex }
        this.verdict = null; // { result: 'hit' | 'wrong' | 'late', action, made, samples, points }
        this.nextPromptIndex = null;
        this.over = false;
    }

    // Brings the game to grid sample nowIndex (the latest tracked) with the
    // events of the samples since the last call, in order. Returns what
    // happened, in order, for the view to show and sound: { type: 'move',
    // action } per onset, { type: 'prompt', action }, and { type: 'verdict',
    // ...verdict }.
    advance(nowIndex, events) {
        const happened = [];
        this.nextPromptIndex ??= nowIndex + FIRST_PROMPT_SAMPLES;
        events.forEach((event, i) => {
            if (event.phase === 'onset') {
                this.counts.set(event.action, (this.counts.get(event.action) ?? 0) + 1);
                happened.push({ type: 'move', action: event.action });
                if (this.prompt?.action === event.action) {
                    this.#judge('hit', event, happened);
                }
            } else if (this.prompt && !handsOn(events, i) &&
                event.firstIndex >= this.prompt.sinceIndex) {
                this.#judge('wrong', event, happened);
            }
        });
        if (this.prompt && nowIndex - this.prompt.sinceIndex > MOVE_WINDOW_SAMPLES) {
            this.#judge('late', null, happened);
        }
        if (!this.prompt && !this.over && nowIndex >= this.nextPromptIndex) {
            this.#ask(nowIndex, happened);
        }
        return happened;
    }

    #ask(nowIndex, happened) {
        const action = this.chooseMove(this.verdict?.action ?? null, nowIndex);
        if (action === null) {
            this.over = true;
            return;
        }
        this.prompt = { action, sinceIndex: nowIndex };
        this.asked += 1;
        happened.push({ type: 'prompt', action });
    }

    // Ends the prompt: `event` is the move that came (null: none in time).
    #judge(result, event, happened) {
        const samples = event ? Math.max(0, event.firstIndex - this.prompt.sinceIndex) : null;
        const points = result === 'hit' ? pointsFor(samples) : 0;
        this.verdict = { result, action: this.prompt.action, made: event?.action ?? null, samples,
            points };
        this.score += points;
        this.hits += result === 'hit' ? 1 : 0;
        this.nextPromptIndex = (event ? event.firstIndex : this.prompt.sinceIndex +
            MOVE_WINDOW_SAMPLES) + PAUSE_SAMPLES;
        this.prompt = null;
        happened.push({ type: 'verdict', ...this.verdict });
    }
}

// --- Holding the phone: the first-time guide's check ---

export const HOLD_SAMPLES = 100; // held still the right way this long: 1 s
const REST_DEVIATION = 0.15; // g from 1 g: still enough to read gravity
const LEVEL_Z = 0.8; // z share of gravity: screen up within about 37°
const UPRIGHT_Y = 0.7; // y share of gravity: the phone stood on an edge
const FACING_DOWN_Z = -0.6; // z share of gravity with the screen facing down

// How a phone at rest is held, from gravity in the tracker's axes (g):
// 'right' (screen up, about level, as the tracker expects), 'screen-down'
// (or a sensor that reports the opposite sign), 'upright' (stood on its
// bottom or top edge, screen towards the player) or 'tilted'.
export function holdOf(x, y, z) {
    const g = Math.hypot(x, y, z);
    if (!(g > 0)) {
        return 'tilted';
    }
    if (z / g >= LEVEL_Z) {
        return 'right';
    }
    if (z / g <= FACING_DOWN_Z) {
        return 'screen-down';
    }
    return Math.abs(y / g) >= UPRIGHT_Y ? 'upright' : 'tilted';
}

// Follows the samples until the phone has been held still, the right way,
// for HOLD_SAMPLES in a row.
export class HoldCheck {
    constructor() {
        this.heldFor = 0; // samples in a row held right and still
        this.hold = null; // the latest hold at rest, see holdOf
        this.moving = false;
    }

    get done() {
        return this.heldFor >= HOLD_SAMPLES;
    }

    get progress() {
        return Math.min(1, this.heldFor / HOLD_SAMPLES);
    }

    // One tracked sample: its values (g) and deviation (g).
    push(x, y, z, deviation) {
        if (this.done) {
            return;
        }
        this.moving = !(Math.abs(deviation) <= REST_DEVIATION);
        if (this.moving) {
            this.heldFor = 0;
            return;
        }
        this.hold = holdOf(x, y, z);
        this.heldFor = this.hold === 'right' ? this.heldFor + 1 : 0;
    }
}
