// Every view of the page, and what one frame of either mode shows in them.
import { ACTION_THRUST } from './actions.js';
import { GRID_RATE_HZ } from './resampling.js';
import { THRESHOLDS } from './thresholds.js';
import {
    ActionDisplay, AttitudeGauge, DeviationMeter, EventLog, Timeline, degrees, describeEvent,
    fillLegend, fixed, setText,
} from './views.js';

export const $ = (id) => document.getElementById(id);

// A status line: plain text, never a live region, as it may change every
// frame. What a screen reader should hear goes through announce().
export function setStatus(element, text, isError = false) {
    setText(element, text);
    element.classList.toggle('error', isError);
}

// The one live region: events, errors and mode changes, nothing per frame.
export function announce(text) {
    const region = $('announcer');
    // The same words twice in a row are still news (two thrusts, say).
    region.textContent = region.textContent === text ? `${text}\u00a0` : text;
}

// What the dashboard says while a thrust's event is open at sample
// latestIndex: the tracker waits for the rebound, however long the stab is
// held.
export function reboundNote(open, latestIndex) {
    if (open?.action !== ACTION_THRUST) {
        return '';
    }
    const waited = ((latestIndex - open.firstIndex + 1) / GRID_RATE_HZ).toFixed(1);
    return `Waiting for the rebound (${waited} s): pull back to end the thrust`;
}

const READOUT_INTERVAL_MS = 100; // the numbers change at most this often

export class Dashboard {
    // requestRender: asks for a frame, as views need one when they resize.
    constructor(requestRender) {
        this.requestRender = requestRender;
        this.readoutsAt = -Infinity; // when the numbers were last written
        this.readoutTimer = null;
        this.action = new ActionDisplay($('action'), $('action-glyph'), $('action-label'),
            $('action-code'));
        this.attitude = new AttitudeGauge($('attitude'), requestRender);
        this.deviation = new DeviationMeter($('deviation-meter'), $('deviation-fill'),
            $('deviation'), THRESHOLDS);
        $('threshold-hint').textContent = `${THRESHOLDS.map((t) => t.why).join('; ')}.`;
        this.timeline = new Timeline($('timeline'), requestRender);
        this.log = new EventLog($('event-log'), $('log-scroll'), $('event-count'), announce);
        fillLegend($('legend'));
        this.failed = new Set(); // views whose drawing threw, reported once each
    }

    // frame: { index, x, y, z, deviation, action, pitch, roll }, or null
    // before the first sample. trace: what the timeline plots.
    showFrame(frame, trace) {
        const f = frame ?? { index: null, x: NaN, y: NaN, z: NaN, deviation: null, action: 0,
            pitch: NaN, roll: NaN };
        const text = (value, format) => (frame ? format(value) : '–');
        this.readoutsShown = this.#readoutsDue();
        // The canvases first: text drawn on a canvas needs the page's styles
        // up to date, which is free only before this frame changes the page.
        // The gauge reads attitude at rest; during a movement the tracker's
        // pitch and roll follow the push, not the hand, so it dims.
        this.#safely('attitude', () => this.attitude.draw(f.pitch, f.roll, f.action !== 0));
        this.#safely('timeline', () => this.timeline.draw(trace));
        this.#safely('action', () => this.action.draw(f.action));
        this.#safely('deviation', () => this.deviation.draw(f.deviation, this.readoutsShown));
        if (this.readoutsShown) {
            setText($('pitch'), text(f.pitch, degrees));
            setText($('roll'), text(f.roll, degrees));
            setText($('input-x'), text(f.x, (v) => fixed(v, 2)));
            setText($('input-y'), text(f.y, (v) => fixed(v, 2)));
            setText($('input-z'), text(f.z, (v) => fixed(v, 2)));
            setText($('sample-index'), text(f.index, String));
        }
    }

    // Numbers are for reading: they change at most every READOUT_INTERVAL_MS,
    // which spares a slow phone a text layout and paint in most frames. A
    // frame that skips them asks for a later one, so the last values show.
    #readoutsDue() {
        const now = performance.now();
        if (now - this.readoutsAt >= READOUT_INTERVAL_MS) {
            this.readoutsAt = now;
            return true;
        }
        this.readoutTimer ??= setTimeout(() => {
            this.readoutTimer = null;
            this.requestRender();
        }, this.readoutsAt + READOUT_INTERVAL_MS - now);
        return false;
    }

    // A line under the current action: what the tracker waits for.
    showNote(text) {
        setText($('action-note'), text);
    }

    // The log up to `complete` events (see EventLog.update), the last of
    // them named beside the current action.
    showEvents(complete, eventAt, ongoing) {
        this.log.update(complete, eventAt, ongoing);
        const last = complete > 0 ? eventAt(complete - 1) : null;
        setText($('last-event'), last ? describeEvent(last) : 'none yet');
    }

    clearEvents() {
        this.log.clear();
        setText($('last-event'), 'none yet');
    }

    // A view that fails to draw must not stop the samples: it is reported
    // once and the rest of the frame goes on.
    #safely(view, draw) {
        try {
            draw();
        } catch (error) {
            if (!this.failed.has(view)) {
                this.failed.add(view);
                console.error(`the ${view} view could not draw: ${error.message}`);
            }
        }
    }
}
