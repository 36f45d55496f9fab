// The page's views. Each draws what it is given and keeps no tracker state.
import { ACTIONS, actionInfo, eventName } from './actions.js';

const DEGREES_PER_RADIAN = 180 / Math.PI;
const HALF_PI = Math.PI / 2;

export const degrees = (radians) =>
    Number.isFinite(radians) ? `${(radians * DEGREES_PER_RADIAN).toFixed(1)}°` : String(radians);
export const fixed = (value, digits) =>
    Number.isFinite(value) ? value.toFixed(digits) : String(value);

// Sizes a canvas's backing store to its displayed size and the screen's pixel
// density; returns a context drawing in CSS pixels.
function fitCanvas(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
    }
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    return { context, width: canvas.clientWidth, height: canvas.clientHeight };
}

// An artificial horizon: the horizon tilts against the roll and drops as the
// pitch rises, as seen from behind the controller.
export class AttitudeGauge {
    constructor(canvas) {
        this.canvas = canvas;
    }

    draw(pitch, roll) {
        const { context: c, width, height } = fitCanvas(this.canvas);
        const r = Math.min(width, height) / 2 - 4;
        const known = Number.isFinite(pitch) && Number.isFinite(roll);
        c.clearRect(0, 0, width, height);
        c.save();
        c.translate(width / 2, height / 2);
        c.beginPath();
        c.arc(0, 0, r, 0, 2 * Math.PI);
        c.clip();
        c.save();
        c.rotate(known ? -roll : 0);
        c.translate(0, known ? (pitch / HALF_PI) * r : 0);
        c.fillStyle = known ? '#245a86' : '#2a303b';
        c.fillRect(-2 * r, -3 * r, 4 * r, 3 * r);
        c.fillStyle = known ? '#7a5230' : '#23272f';
        c.fillRect(-2 * r, 0, 4 * r, 3 * r);
        c.strokeStyle = '#f1f3f5';
        c.lineWidth = 2;
        c.beginPath();
        c.moveTo(-2 * r, 0);
        c.lineTo(2 * r, 0);
        c.stroke();
        this.#pitchLadder(c, r);
        c.restore();
        c.restore();
        this.#rim(c, width / 2, height / 2, r, known ? roll : 0);
        this.#marker(c, width / 2, height / 2, r);
    }

    // Lines every 30° of pitch, labelled.
    #pitchLadder(c, r) {
        c.lineWidth = 1.5;
        c.fillStyle = '#f1f3f5';
        c.font = `${Math.round(r / 9)}px system-ui, sans-serif`;
        c.textBaseline = 'middle';
        for (const step of [-60, -30, 30, 60]) {
            const y = (-step / 90) * r;
            const half = r * (Math.abs(step) === 30 ? 0.28 : 0.18);
            c.beginPath();
            c.moveTo(-half, y);
            c.lineTo(half, y);
            c.stroke();
            c.fillText(String(step), half + 4, y);
        }
    }

    // A ring with a roll scale and a pointer that turns with the roll.
    #rim(c, cx, cy, r, roll) {
        c.save();
        c.translate(cx, cy);
        c.strokeStyle = '#3a4150';
        c.lineWidth = 3;
        c.beginPath();
        c.arc(0, 0, r, 0, 2 * Math.PI);
        c.stroke();
        c.strokeStyle = '#c9ced6';
        c.lineWidth = 1.5;
        for (const mark of [-60, -30, 0, 30, 60]) {
            const a = (mark / DEGREES_PER_RADIAN) - HALF_PI;
            c.beginPath();
            c.moveTo(Math.cos(a) * r, Math.sin(a) * r);
            c.lineTo(Math.cos(a) * (r - (mark === 0 ? 12 : 8)), Math.sin(a) * (r - (mark === 0 ? 12 : 8)));
            c.stroke();
        }
        c.rotate(-roll);
        c.fillStyle = '#ffe066';
        c.beginPath();
        c.moveTo(0, -r + 14);
        c.lineTo(-7, -r + 26);
        c.lineTo(7, -r + 26);
        c.closePath();
        c.fill();
        c.restore();
    }

    // The controller itself, fixed in the middle.
    #marker(c, cx, cy, r) {
        c.save();
        c.translate(cx, cy);
        c.strokeStyle = '#ffe066';
        c.lineWidth = 4;
        c.lineCap = 'round';
        c.beginPath();
        c.moveTo(-r * 0.45, 0);
        c.lineTo(-r * 0.15, 0);
        c.lineTo(-r * 0.08, r * 0.08);
        c.moveTo(r * 0.45, 0);
        c.lineTo(r * 0.15, 0);
        c.lineTo(r * 0.08, r * 0.08);
        c.stroke();
        c.fillStyle = '#ffe066';
        c.beginPath();
        c.arc(0, 0, 4, 0, 2 * Math.PI);
        c.fill();
        c.restore();
    }
}

const METER_FULL_SCALE = 3; // g at the right end of the deviation meter

export class DeviationMeter {
    constructor(fill, number) {
        this.fill = fill;
        this.number = number;
    }

    draw(deviation) {
        const share = Number.isFinite(deviation) ? Math.min(deviation / METER_FULL_SCALE, 1) : 1;
        this.fill.style.width = `${(share * 100).toFixed(2)}%`;
        this.fill.style.opacity = Number.isNaN(deviation) ? '0.25' : '1';
        this.number.textContent = fixed(deviation, 3);
    }
}

export class ActionDisplay {
    constructor(box, glyph, label, code) {
        Object.assign(this, { box, glyph, label, code });
    }

    draw(action) {
        const info = actionInfo(action);
        this.box.dataset.action = String(action);
        this.box.style.setProperty('--colour', info.colour);
        this.glyph.textContent = info.glyph;
        this.label.textContent = info.label;
        this.code.textContent = `code ${action} · ${info.name}`;
    }
}

const TIMELINE_RANGE = 3; // g shown above and below the middle line
const PIXELS_PER_SAMPLE = 2;
const BAND_HEIGHT = 10; // px, the solid action strip under the plot
const AXIS_COLOURS = { x: '#ff8787', y: '#8ce99a', z: '#74c0fc', deviation: '#f8f9fa' };

// Fills a legend list: the plotted lines, then the action colours.
export function fillLegend(list) {
    const entries = [
        ...['x', 'y', 'z'].map((axis) => ({ text: axis, colour: AXIS_COLOURS[axis], line: true })),
        { text: 'deviation', colour: AXIS_COLOURS.deviation, line: true },
        ...ACTIONS.slice(1).map((a) => ({ text: a.label, colour: a.colour, line: false })),
    ];
    list.replaceChildren(...entries.map(({ text, colour, line }) => {
        const item = document.createElement('li');
        const mark = document.createElement('span');
        mark.className = line ? 'line' : 'swatch';
        mark.style.setProperty('--colour', colour);
        item.append(mark, text);
        return item;
    }));
}

// The last few hundred samples: the three inputs and the deviation as lines,
// the action codes as coloured bands behind them and as a strip beneath.
export class Timeline {
    constructor(canvas) {
        this.canvas = canvas;
    }

    // trace: { start, end, sample(i) -> [x, y, z], action(i), deviation(i) }
    // with samples start <= i < end available.
    draw(trace) {
        const { context: c, width, height } = fitCanvas(this.canvas);
        c.clearRect(0, 0, width, height);
        const plotHeight = height - BAND_HEIGHT - 2;
        const visible = Math.floor(width / PIXELS_PER_SAMPLE);
        const first = Math.max(trace.start, trace.end - visible);
        const xOf = (i) => width - (trace.end - i) * PIXELS_PER_SAMPLE;
        const yOf = (g) => plotHeight / 2 - (Math.max(-TIMELINE_RANGE, Math.min(TIMELINE_RANGE, g)) /
            TIMELINE_RANGE) * (plotHeight / 2 - 4);
        this.#bands(c, trace, first, xOf, plotHeight, height);
        this.#grid(c, width, yOf);
        this.#indexTicks(c, first, trace.end, xOf, plotHeight, width);
        for (const [axis, pick] of [['x', 0], ['y', 1], ['z', 2]]) {
            this.#line(c, trace, first, xOf, yOf, (i) => trace.sample(i)[pick], AXIS_COLOURS[axis], 1.6);
        }
        c.setLineDash([4, 3]);
        this.#line(c, trace, first, xOf, yOf, (i) => trace.deviation(i), AXIS_COLOURS.deviation, 1.2);
        c.setLineDash([]);
    }

    #bands(c, trace, first, xOf, plotHeight, height) {
        for (let i = first; i < trace.end;) {
            const action = trace.action(i);
            let j = i + 1;
            while (j < trace.end && trace.action(j) === action) {
                ++j;
            }
            if (action !== 0) {
                const x0 = xOf(i) - PIXELS_PER_SAMPLE;
                const w = (j - i) * PIXELS_PER_SAMPLE;
                c.fillStyle = actionInfo(action).colour;
                c.globalAlpha = 0.2;
                c.fillRect(x0, 0, w, plotHeight);
                c.globalAlpha = 1;
                c.fillRect(x0, height - BAND_HEIGHT, w, BAND_HEIGHT);
            }
            i = j;
        }
    }

    #grid(c, width, yOf) {
        c.lineWidth = 1;
        c.font = '11px system-ui, sans-serif';
        c.textBaseline = 'middle';
        for (let g = -2; g <= 2; ++g) {
            c.strokeStyle = g === 0 ? '#3d4452' : '#2a303b';
            c.beginPath();
            c.moveTo(0, yOf(g));
            c.lineTo(width, yOf(g));
            c.stroke();
            c.fillStyle = '#6c7585';
            c.fillText(`${g} g`, 4, yOf(g) - 7);
        }
    }

    // Sample numbers along the top, so the plot lines up with the event log.
    #indexTicks(c, first, end, xOf, plotHeight, width) {
        const spacing = end - first > 300 ? 100 : 50; // samples between ticks
        const margin = 40; // px kept clear at both ends, for the grid labels
        c.font = '11px system-ui, sans-serif';
        c.textBaseline = 'top';
        c.textAlign = 'center';
        for (let i = Math.ceil(first / spacing) * spacing; i < end; i += spacing) {
            const x = xOf(i);
            c.strokeStyle = '#262b34';
            c.beginPath();
            c.moveTo(x, 14);
            c.lineTo(x, plotHeight);
            c.stroke();
            if (x > margin && x < width - margin / 2) {
                c.fillStyle = '#6c7585';
                c.fillText(String(i), x, 2);
            }
        }
        c.textAlign = 'start';
    }

    // A polyline that breaks where the value is not a number.
    #line(c, trace, first, xOf, yOf, valueAt, colour, lineWidth) {
        c.strokeStyle = colour;
        c.lineWidth = lineWidth;
        c.beginPath();
        let drawing = false;
        for (let i = first; i < trace.end; ++i) {
            const v = valueAt(i);
            if (Number.isNaN(v)) {
                drawing = false;
                continue;
            }
            if (drawing) {
                c.lineTo(xOf(i), yOf(v));
            } else {
                c.moveTo(xOf(i), yOf(v));
                drawing = true;
            }
        }
        c.stroke();
    }
}

const LOG_ROW_LIMIT = 500; // rows kept in the log; older ones scroll away

// The event log: one row per event, oldest first, the newest kept in view.
export class EventLog {
    constructor(body, scroller, counter) {
        Object.assign(this, { body, scroller, counter });
        this.total = 0;
        this.ongoingRow = null;
    }

    clear() {
        this.body.replaceChildren();
        this.total = 0;
        this.ongoingRow = null;
        this.counter.textContent = '0';
    }

    // Shows events (all complete), replacing what is shown.
    show(events) {
        this.clear();
        const rows = events.slice(-LOG_ROW_LIMIT).map((e, k) =>
            this.#row(e, events.length - Math.min(events.length, LOG_ROW_LIMIT) + k + 1));
        this.body.append(...rows);
        this.total = events.length;
        this.#finishUpdate();
    }

    append(event) {
        this.total += 1;
        this.body.insertBefore(this.#row(event, this.total), this.ongoingRow);
        while (this.body.rows.length > LOG_ROW_LIMIT) {
            this.body.deleteRow(0);
        }
        this.#finishUpdate();
    }

    // Shows the event still in progress as the last, greyed row; null hides it.
    showOngoing(event) {
        this.ongoingRow?.remove();
        this.ongoingRow = event ? this.#row(event, this.total + 1, true) : null;
        if (this.ongoingRow) {
            this.body.append(this.ongoingRow);
        }
        this.#finishUpdate();
    }

    #finishUpdate() {
        this.counter.textContent = String(this.total);
        this.scroller.scrollTop = this.scroller.scrollHeight;
    }

    #row(event, number, ongoing = false) {
        const row = document.createElement('tr');
        row.dataset.event = eventName(event.action);
        row.dataset.first = String(event.first);
        row.dataset.last = String(event.last);
        row.dataset.peakDeviation = String(event.peakDeviation);
        row.classList.toggle('ongoing', ongoing);
        const chip = document.createElement('span');
        chip.className = 'chip';
        chip.style.setProperty('--colour', actionInfo(event.action).colour);
        const name = document.createElement('td');
        name.append(chip, eventName(event.action));
        const cell = (text) => {
            const td = document.createElement('td');
            td.textContent = text;
            return td;
        };
        row.append(cell(String(number)), name, cell(String(event.first)),
            cell(ongoing ? '…' : String(event.last)),
            cell(String(event.last - event.first + 1)), cell(fixed(event.peakDeviation, 3)));
        return row;
    }
}
