// Action codes as the page shows them: a label, a glyph and a colour each.
// The events themselves come from the library (Session in tracker.js).

export const ACTION_NONE = 0;
export const ACTION_THRUST = 5;
export const ACTION_REPEAT = 6;

// Indexed by action code. `name` matches the tracker's ACTION_NAMES;
// `label` is what a person reads; `glyph` is drawn large beside it; `move`
// tells a player what to do for it.
export const ACTIONS = Object.freeze([
    { name: 'none', label: 'No action', glyph: '·', colour: '#5c6370', move: 'Hold still' },
    { name: 'side-', label: 'Side −', glyph: '←', colour: '#4dabf7', move: 'Swing left' },
    { name: 'side+', label: 'Side +', glyph: '→', colour: '#b197fc', move: 'Swing right' },
    { name: 'lift-', label: 'Lift −', glyph: '↓', colour: '#ffa94d', move: 'Swing down' },
    { name: 'lift+', label: 'Lift +', glyph: '↑', colour: '#ffe066', move: 'Swing up' },
    { name: 'thrust', label: 'Thrust', glyph: '⊗', colour: '#ff6b6b', move: 'Stab forward' },
    { name: 'repeat', label: 'Repeat', glyph: '↻', colour: '#69db7c',
        move: 'Pump up and down, hard, three times' },
]);

const UNKNOWN_ACTION = { name: '?', label: 'Unknown', glyph: '?', colour: '#ffffff', move: '' };

export const actionInfo = (code) => ACTIONS[code] ?? UNKNOWN_ACTION;

// How an event is named in the log: 'thrust', 'repeat', or 'stroke' with the
// direction the stroke reported, e.g. 'stroke side+'.
export function eventName(action) {
    if (action === ACTION_THRUST || action === ACTION_REPEAT) {
        return actionInfo(action).name;
    }
    return `stroke ${actionInfo(action).name}`;
}
