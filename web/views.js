// The page's views. Each draws what it is given and keeps no tracker state.
import { ACTIONS, actionInfo, eventName } from './actions.js';

const DEGREES_PER_RADIAN = 180 / Math.PI;
const HALF_PI = Math.PI / 2;

const NO_VALUE = '–'; // a reading that is not a number
const MINUS = '−';

// A number with `digits` decimals, as a reader expects it: a true minus
// sign, no minus on a value that rounds to zero, a dash for NaN, ∞ for an
// infinity.
export function fixed(value, digits) {
    if (Number.isNaN(value) || value === null || value === undefined) {
        return NO_VALUE;
    }
    if (!Number.isFinite(value)) {
        return value > 0 ? '∞' : `${MINUS}∞`;
    }
    const text = Math.abs(value).toFixed(digits);
    return value < 0 && Number(text) !== 0 ? `${MINUS}${text}` : text;
}

export const degrees = (radians) =>
    (Number.isFinite(radians) ? `${fixed(radians * DEGREES_PER_RADIAN, 1)}°` : fixed(radians, 1));

// A canvas drawn at its displayed size and the screen's pixel density. The
// size comes from a ResizeObserver, so drawing never asks for a layout: a
// frame that rewrites text and then measured the canvas would lay the page
// out twice.
// requestRender is called when the canvas changes size, so that it is drawn
// again at the new size.
class CanvasView {
    constructor(canvas, requestRender) {
        this.canvas = canvas;
        this.width = canvas.clientWidth;
        this.height = canvas.clientHeight;
        this.context = canvas.getContext('2d');
        new ResizeObserver(([entry]) => {
            this.width = entry.contentRect.width;
            this.height = entry.contentRect.height;
            this.resized();
            requestRender();
        }).observe(canvas);
    }

    resized() {}

    // Sets the font for text, only when it changes, and never between save()
    // and restore(), which would undo it: setting a font resolves it against
    // the page's styles, which a frame that changed the page must then bring
    // up to date first.
    setFont(font) {
        if (this.font !== font) {
            this.context.font = font;
            // Text inherits its direction from the page's styles unless told,
            // and fillText() would then bring them up to date every time.
            this.context.direction = 'ltr';
            this.font = font;
        }
    }

    // The context, drawing in CSS pixels, with the backing store sized to
    // the canvas; null while the canvas is too small to draw in.
    begin(minimumSize) {
        if (!(this.width >= minimumSize && this.height >= minimumSize)) {
            return null;
        }
        const ratio = window.devicePixelRatio || 1;
        const width = Math.round(this.width * ratio);
        const height = Math.round(this.height * ratio);
        if (this.canvas.width !== width || this.canvas.height !== height) {
            this.canvas.width = width; // which resets the context, font included
            this.canvas.height = height;
            this.font = null;
        }
        this.context.setTransform(ratio, 0, 0, ratio, 0, 0);
        this.context.clearRect(0, 0, this.width, this.height);
        return this.context;
    }
}

// An artificial horizon: the horizon tilts against the roll and drops as the
// pitch rises, as seen from behind the controller.
const GAUGE_MINIMUM_SIZE = 40; // px: below this the pointer and ladder do not fit

const GAUGE_RIM_MARGIN = 4; // px between the gauge's rim and the canvas edge
const GAUGE_LABEL_PX = 12; // the pitch ladder's labels, at least
const DIMMED_ALPHA = 0.35; // the gauge's opacity during a movement

export class AttitudeGauge extends CanvasView {
    resized() {
        this.shown = null;
    }

    get radius() {
        return Math.min(this.width, this.height) / 2 - GAUGE_RIM_MARGIN;
    }

    // dimmed: drawn faint, as during a movement, when the tracker's pitch
    // and roll follow the push, not the hand. Drawn so rather than styled
    // so: a change of style would lay out the page.
    draw(pitch, roll, dimmed = false) {
        // The picture in whole pixels: how far the horizon is shifted and
        // the roll pointer moved along the rim. A new picture costs the
        // browser a canvas frame to composite, so one that would move by
        // less than a pixel (the sensor's noise at rest) is not drawn.
        const r = this.radius;
        const key = `${Math.round((pitch / HALF_PI) * r)} ${Math.round(roll * r)} ${dimmed}`;
        if (key === this.shown) {
            return;
        }
        this.shown = key;
        const c = this.begin(GAUGE_MINIMUM_SIZE);
        if (!c) {
            return;
        }
        const { width, height } = this;
        const known = Number.isFinite(pitch) && Number.isFinite(roll);
        this.setFont(`${Math.max(GAUGE_LABEL_PX, Math.round(r / 9))}px system-ui, sans-serif`);
        c.textBaseline = 'middle';
        c.globalAlpha = dimmed ? DIMMED_ALPHA : 1;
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

// Rewrites an element's text only when it changes (an unchanged frame then
// leaves the page's layout alone), in its existing text node where it has
// one: replacing the node costs the browser more than editing it.
export function setText(element, text) {
    const node = element.firstChild;
    if (node?.nodeType === Node.TEXT_NODE && node === element.lastChild) {
        if (node.data !== text) {
            node.data = text;
        }
    } else if (element.textContent !== text) {
        element.textContent = text;
    }
}

const METER_FULL_SCALE = 3; // g at the right end of the deviation meter

// A bar from 0 to METER_FULL_SCALE g with a tick at each of the tracker's
// thresholds, and the deviation as a number.
export class DeviationMeter {
    constructor(meter, fill, number, thresholds) {
        this.fill = fill;
        this.number = number;
        for (const { g, short, why } of thresholds) {
            const tick = document.createElement('span');
            tick.className = 'tick';
            tick.style.setProperty('--at', String(g / METER_FULL_SCALE));
            tick.textContent = short;
            tick.title = why;
            meter.append(tick);
        }
        const ticks = meter.querySelectorAll('.tick');
        // Close ticks put their labels on either side of their lines.
        ticks[0]?.classList.add('before');
        ticks[1]?.classList.add('after');
    }

    // deviation: g, NaN when the tracker reports none, null before the
    // first sample; withNumber: the number too, not just the bar. The bar
    // scales rather than resizes, so it never needs a layout.
    draw(deviation, withNumber = true) {
        const share = Number.isFinite(deviation) ? Math.min(deviation / METER_FULL_SCALE, 1) : 0;
        this.fill.style.transform = `scaleX(${share.toFixed(4)})`;
        if (withNumber) {
            setText(this.number, deviation === null || Number.isNaN(deviation)
                ? NO_VALUE : `${fixed(deviation, 3)} g`);
        }
    }
}

export class ActionDisplay {
    constructor(box, glyph, label, code) {
        Object.assign(this, { box, glyph, label, code });
        this.shown = null;
    }

    draw(action) {
        if (action === this.shown) {
            return;
        }
        this.shown = action;
        const info = actionInfo(action);
        this.box.dataset.action = String(action);
        this.box.style.setProperty('--colour', info.colour);
        this.glyph.textContent = info.glyph;
        this.label.textContent = info.label;
        this.code.textContent = `code ${action} · ${info.name}`;
    }
}

const TIMELINE_RANGE = 3; // g shown above and below the middle line
const TIMELINE_MINIMUM_SIZE = 20; // px
const PIXELS_PER_SAMPLE = 2;
const BAND_HEIGHT = 10; // px, the solid action strip under the plot
const LABEL_FONT = '12px system-ui, sans-serif';
const LABEL_ABOVE_LINE = 17; // px from a g label's top to its grid line
const TICK_SPACING = 100; // samples between the numbered lines
const LABEL_REACH_SAMPLES = 20; // how far right of its line a number's label reaches
const DIGIT_PX = 7.5; // the width of a digit of LABEL_FONT, at most
const LABEL_COLOUR = '#9aa3b0'; // 6.9:1 against the plot's background
const PLOT_BACKGROUND = '#171a20';
const AXIS_COLOURS = {
    x: '#ff8787', y: '#8ce99a', z: '#74c0fc', deviation: 'rgba(248, 249, 250, 0.6)',
};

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
// While samples arrive, a frame moves the picture left and draws only the
// new samples at its right edge: what was drawn stays drawn. The g labels
// are text over the canvas, so that nothing drawn has to avoid them.
export class Timeline extends CanvasView {
    constructor(canvas, requestRender) {
        super(canvas, requestRender);
        this.labels = [-2, -1, 0, 1, 2].map((g) => {
            const label = document.createElement('span');
            label.className = 'timeline-label';
            label.textContent = `${fixed(g, 0)} g`;
            canvas.parentElement.append(label);
            return { g, label };
        });
        this.resized();
    }

    resized() {
        this.drawn = null; // { source, end } of what the canvas shows
        const yOf = this.#yOf();
        for (const { g, label } of this.labels) {
            label.style.top = `${yOf(g) - LABEL_ABOVE_LINE}px`;
        }
    }

    #yOf() {
        const half = (this.height - BAND_HEIGHT - 2) / 2;
        return (g) => half - (Math.max(-TIMELINE_RANGE, Math.min(TIMELINE_RANGE, g)) /
            TIMELINE_RANGE) * (half - 4);
    }

    // trace: { start, end, input(i, axis) (axis 0 x, 1 y, 2 z), action(i),
    // deviation(i), source } with samples start <= i < end available;
    // source (the trace itself when absent) names the stream, so that a
    // later frame of the same stream can be drawn by its new samples only.
    draw(trace) {
        const source = trace.source ?? trace;
        const drawn = this.drawn;
        if (drawn?.source === source && drawn.end === trace.end) {
            return;
        }
        const ratio = window.devicePixelRatio || 1;
        const added = drawn?.source === source ? trace.end - drawn.end : 0;
        const visible = Math.floor(this.width / PIXELS_PER_SAMPLE);
        const movable = added > 0 && added < visible / 2 &&
            Number.isInteger(added * PIXELS_PER_SAMPLE * ratio);
        const c = movable ? this.#moveLeft(added * PIXELS_PER_SAMPLE, ratio)
            : this.begin(TIMELINE_MINIMUM_SIZE);
        this.drawn = c ? { source, end: trace.end } : null;
        if (!c) {
            return;
        }
        // The samples to draw: all that show, or from the last one drawn.
        const first = movable ? trace.end - added - 1 : Math.max(trace.start, trace.end - visible);
        const left = movable ? this.width - (added + 1) * PIXELS_PER_SAMPLE : 0;
        this.setFont(LABEL_FONT);
        c.textBaseline = 'middle';
        c.save();
        c.beginPath();
        c.rect(left, 0, this.width - left, this.height);
        c.clip();
        c.clearRect(left, 0, this.width - left, this.height);
        // From far enough back that a number's label reaching into the new
        // part is drawn again whole.
        this.#plot(c, trace, Math.max(trace.start, first - 1 - LABEL_REACH_SAMPLES), left);
        c.restore();
    }

    // The picture moved dx CSS pixels left, in whole device pixels; returns
    // the context, drawing in CSS pixels.
    #moveLeft(dx, ratio) {
        const c = this.context;
        c.setTransform(1, 0, 0, 1, 0, 0);
        c.globalCompositeOperation = 'copy';
        c.drawImage(this.canvas, -dx * ratio, 0);
        c.globalCompositeOperation = 'source-over';
        c.setTransform(ratio, 0, 0, ratio, 0, 0);
        return c;
    }

    #plot(c, trace, first, left) {
        const { width, height } = this;
        const plotHeight = height - BAND_HEIGHT - 2;
        const xOf = (i) => width - (trace.end - i) * PIXELS_PER_SAMPLE;
        const yOf = this.#yOf();
        this.#bands(c, trace, first, xOf, plotHeight, height);
        this.#grid(c, width, yOf);
        const ticks = this.#indexTicks(c, first, trace.end, xOf, plotHeight);
        for (const [axis, pick] of [['x', 0], ['y', 1], ['z', 2]]) {
            this.#line(c, trace, first, xOf, yOf, (i) => trace.input(i, pick), AXIS_COLOURS[axis], 1.6);
        }
        this.#line(c, trace, first, xOf, yOf, (i) => trace.deviation(i), AXIS_COLOURS.deviation, 1.2);
        this.#tickLabels(c, ticks, left);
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
        for (let g = -2; g <= 2; ++g) {
            c.strokeStyle = g === 0 ? '#3d4452' : '#2a303b';
            c.beginPath();
            c.moveTo(0, yOf(g));
            c.lineTo(width, yOf(g));
            c.stroke();
        }
    }

    // Lines at round sample numbers, so the plot lines up with the event
    // log; returns where their labels go.
    #indexTicks(c, first, end, xOf, plotHeight) {
        const spacing = TICK_SPACING; // samples between ticks
        const ticks = [];
        c.strokeStyle = '#262b34';
        for (let i = Math.ceil(first / spacing) * spacing; i < end; i += spacing) {
            const x = xOf(i);
            c.beginPath();
            c.moveTo(x, 16);
            c.lineTo(x, plotHeight);
            c.stroke();
            ticks.push({ x, text: String(i) });
        }
        return ticks;
    }

    // A tick's number, to the right of its line, on a patch of background;
    // only those that reach right of `left`, where the canvas is drawn anew.
    #tickLabels(c, ticks, left) {
        for (const { x, text } of ticks) {
            // Measured text would need the page's styles brought up to date.
            const w = text.length * DIGIT_PX + 6;
            if (x + 1 + w <= left) {
                continue;
            }
            c.fillStyle = PLOT_BACKGROUND;
            c.fillRect(x + 1, 0, w, 16);
            c.fillStyle = LABEL_COLOUR;
            c.fillText(text, x + 4, 8);
        }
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
const BOTTOM_SLACK = 4; // px from the bottom that still counts as at the bottom

// The event log: one row per event, oldest first. It follows the newest
// row while the visitor is at the bottom, and stays put once they scroll up.
export class EventLog {
    constructor(body, scroller, counter, announce) {
        Object.assign(this, { body, scroller, counter, announce });
        this.following = true;
        scroller.addEventListener('scroll', () => {
            this.following = scroller.scrollTop + scroller.clientHeight >=
                scroller.scrollHeight - BOTTOM_SLACK;
        }, { passive: true });
        // Runs after layout, when the new height is known without asking
        // for another layout.
        new ResizeObserver(() => {
            if (this.following) {
                scroller.scrollTop = scroller.scrollHeight;
            }
        }).observe(body);
        this.clear();
    }

    clear() {
        this.body.replaceChildren();
        this.shown = 0; // complete events shown (or scrolled away)
        this.ongoing = null;
        this.ongoingRow = null;
        setText(this.counter, '0');
    }

    // Brings the log to `complete` events, eventAt(n) giving event n (from
    // 0) while it is still kept, and `ongoing`, the event still running, or
    // null. A few new events are appended (and announced); anything else
    // rebuilds the rows.
    update(complete, eventAt, ongoing) {
        if (complete !== this.shown) {
            const growth = complete - this.shown;
            if (growth > 0 && growth <= LOG_ROW_LIMIT) {
                this.#append(this.shown, complete, eventAt);
            } else {
                this.#rebuild(complete, eventAt);
            }
            setText(this.counter, String(complete));
        }
        this.#showOngoing(ongoing);
    }

    #append(from, to, eventAt) {
        this.#dropOngoingRow();
        for (let n = from; n < to; ++n) {
            this.body.append(this.#row(eventAt(n), n + 1));
        }
        while (this.body.rows.length > LOG_ROW_LIMIT) {
            this.body.deleteRow(0);
        }
        this.shown = to;
        this.announce(describeEvent(eventAt(to - 1)));
    }

    #rebuild(complete, eventAt) {
        this.body.replaceChildren();
        this.ongoing = null;
        this.ongoingRow = null;
        const rows = [];
        for (let n = Math.max(0, complete - LOG_ROW_LIMIT); n < complete; ++n) {
            const event = eventAt(n);
            if (event) {
                rows.push(this.#row(event, n + 1));
            }
        }
        this.body.append(...rows);
        this.shown = complete;
    }

    #dropOngoingRow() {
        this.ongoingRow?.remove();
        this.ongoingRow = null;
        this.ongoing = null;
    }

    // The event in progress, as the last greyed row; only its changed cells
    // are rewritten.
    #showOngoing(event) {
        const same = event && this.ongoing && event.firstIndex === this.ongoing.firstIndex &&
            event.action === this.ongoing.action;
        if (!same) {
            this.#dropOngoingRow();
            if (event) {
                this.ongoingRow = this.#row(event, this.shown + 1, true);
                this.body.append(this.ongoingRow);
            }
        } else {
            const cells = this.ongoingRow.cells;
            this.ongoingRow.dataset.last = String(event.lastIndex);
            setText(cells[4], String(event.lastIndex - event.firstIndex + 1));
            setText(cells[5], peakText(event));
        }
        this.ongoing = event && { ...event };
    }

    #row(event, number, ongoing = false) {
        const row = document.createElement('tr');
        row.dataset.event = eventName(event.action);
        row.dataset.first = String(event.firstIndex);
        row.dataset.last = String(event.lastIndex);
        row.dataset.peakDeviation = String(event.peakDeviation);
        row.classList.toggle('ongoing', ongoing);
        const chip = document.createElement('span');
        chip.className = 'chip';
        chip.style.setProperty('--colour', actionInfo(event.action).colour);
        const name = document.createElement('td');
        name.append(chip, actionInfo(event.action).label);
        const cell = (text) => {
            const td = document.createElement('td');
            td.textContent = text;
            return td;
        };
        row.append(cell(String(number)), name, cell(String(event.firstIndex)),
            cell(ongoing ? '…' : String(event.lastIndex)),
            cell(String(event.lastIndex - event.firstIndex + 1)), cell(peakText(event)));
        return row;
    }
}

// An event's peak deviation; '…' for one still running whose peak is not
// known yet (null).
const peakText = (event) => (event.peakDeviation === null ? '…' : fixed(event.peakDeviation, 3));

// An event in words, as the log and the announcements give it.
export function describeEvent(event) {
    return `${actionInfo(event.action).label} · samples ${event.firstIndex}–${event.lastIndex}`;
}
