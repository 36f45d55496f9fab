// Action codes as the page shows them, and events: runs of samples that
// report the same non-zero action code.

export const ACTION_NONE = 0;
export const ACTION_THRUST = 5;
export const ACTION_REPEAT = 6;

// Indexed by action code. `name` matches the tracker's ACTION_NAMES;
// `label` is what a person reads; `glyph` is drawn large beside it.
export const ACTIONS = Object.freeze([
    { name: 'none', label: 'No action', glyph: '·', colour: '#5c6370' },
    { name: 'side-', label: 'Side −', glyph: '←', colour: '#4dabf7' },
    { name: 'side+', label: 'Side +', glyph: '→', colour: '#b197fc' },
    { name: 'lift-', label: 'Lift −', glyph: '↓', colour: '#ffa94d' },
    { name: 'lift+', label: 'Lift +', glyph: '↑', colour: '#ffe066' },
    { name: 'thrust', label: 'Thrust', glyph: '⊗', colour: '#ff6b6b' },
    { name: 'repeat', label: 'Repeat', glyph: '↻', colour: '#69db7c' },
]);

const UNKNOWN_ACTION = { name: '?', label: 'Unknown', glyph: '?', colour: '#ffffff' };

export const actionInfo = (code) => ACTIONS[code] ?? UNKNOWN_ACTION;

// How an event is named in the log: 'thrust', 'repeat', or 'stroke' with the
// direction the stroke reported, e.g. 'stroke side+'.
export function eventName(action) {
    if (action === ACTION_THRUST || action === ACTION_REPEAT) {
        return actionInfo(action).name;
    }
    return `stroke ${actionInfo(action).name}`;
}

// Splits a stream of actions into events as the samples arrive.
export class EventSplitter {
    #current = null;

    // The run the latest samples belong to, or null between events.
    get ongoing() {
        return this.#current;
    }

    // Adds sample `index`; returns the event this sample ended, or null.
    push(index, action, deviation) {
        let ended = null;
        if (this.#current && action !== this.#current.action) {
            ended = this.#current;
            this.#current = null;
        }
        if (action === ACTION_NONE) {
            return ended;
        }
        if (!this.#current) {
            this.#current = { action, first: index, last: index, peakDeviation: deviation };
            return ended;
        }
        const event = this.#current;
        event.last = index;
        // NaN deviations (non-finite input) never count as a peak.
        if (Number.isNaN(event.peakDeviation) || deviation > event.peakDeviation) {
            event.peakDeviation = deviation;
        }
        return ended;
    }

    // Ends the stream: returns the event still running, or null.
    finish() {
        const ended = this.#current;
        this.#current = null;
        return ended;
    }
}

// All events of a processed recording, in order.
export function eventsOf(action, deviation) {
    const splitter = new EventSplitter();
    const events = [];
    for (let i = 0; i < action.length; ++i) {
        const ended = splitter.push(i, action[i], deviation[i]);
        if (ended) {
            events.push(ended);
        }
    }
    const last = splitter.finish();
    if (last) {
        events.push(last);
    }
    return events;
}
