// Live mode's model: the phone's devicemotion reports through one Session of
// the library, the latest samples for the timeline, the events they gave,
// and the reports themselves, for a download. No DOM: tested in Node.
import { GRID_RATE_HZ } from './resampling.js';
import { Session } from './tracker.js';

const TRACE_SAMPLES = 2048; // the latest samples kept for the timeline
const EVENTS_KEPT = 500; // the latest ended events kept for the log
const MICROSECONDS_PER_MILLISECOND = 1000;
// The longest silence the tracker is shown, held at the last reading. A tab
// in the background gets no reports, and its clock jumps by minutes or hours
// when it returns; held in full, one report would release hundreds of
// thousands of grid samples and freeze the page. Longer silences are cut to
// this, which still holds the gap (never bridged) and ends any movement.
export const LONGEST_HELD_US = 1000000; // us, 100 grid samples
// Reports kept for a download: over 4 hours at 60 reports a second, 17
// minutes at 1000, in 20 MB.
export const RECORDED_REPORTS = 1 << 20;

// The library's axis map for devicemotion's accelerationIncludingGravity:
// Safari on iOS reports the pull of gravity rather than the push, the
// opposite sign on every axis.
export const motionAxes = (oppositeSign) => (oppositeSign ? 'browser:opposite' : 'browser');

// The latest samples of a live stream, for the timeline: sample i (counted
// from the stream's first) while start <= i < end.
export class RingTrace {
    constructor(capacity) {
        this.capacity = capacity;
        this.xyz = new Float32Array(3 * capacity);
        this.actions = new Int16Array(capacity);
        this.deviations = new Float32Array(capacity);
        this.pitches = new Float32Array(capacity);
        this.rolls = new Float32Array(capacity);
        this.end = 0;
    }

    get start() {
        return Math.max(0, this.end - this.capacity);
    }

    // Appends sample `i` of a session step.
    pushFrom(step, i) {
        const k = this.end % this.capacity;
        this.xyz[3 * k] = step.values[3 * i];
        this.xyz[3 * k + 1] = step.values[3 * i + 1];
        this.xyz[3 * k + 2] = step.values[3 * i + 2];
        this.actions[k] = step.action[i];
        this.deviations[k] = step.deviation[i];
        this.pitches[k] = step.pitch[i];
        this.rolls[k] = step.roll[i];
        this.end += 1;
    }

    // Component `axis` (0 x, 1 y, 2 z) of sample i.
    input(i, axis) {
        return this.xyz[3 * (i % this.capacity) + axis];
    }

    action(i) {
        return this.actions[i % this.capacity];
    }

    deviation(i) {
        return this.deviations[i % this.capacity];
    }

    // Sample i as the dashboard shows it.
    frame(i) {
        const k = i % this.capacity;
        return {
            index: i, x: this.xyz[3 * k], y: this.xyz[3 * k + 1], z: this.xyz[3 * k + 2],
            deviation: this.deviations[k], action: this.actions[k], pitch: this.pitches[k],
            roll: this.rolls[k],
        };
    }
}

// The reports a session took (times on the page's cut clock, values as the
// sensor gave them), up to RECORDED_REPORTS of them.
export class ReportLog {
    constructor(capacity = RECORDED_REPORTS) {
        this.capacity = capacity;
        this.times = new Float64Array(Math.min(capacity, 4096));
        this.values = new Float32Array(3 * this.times.length);
        this.count = 0;
    }

    get full() {
        return this.count === this.capacity;
    }

    add(t, x, y, z) {
        if (this.full) {
            return;
        }
        if (this.count === this.times.length) {
            this.#grow();
        }
        const k = this.count++;
        this.times[k] = t;
        this.values[3 * k] = x;
        this.values[3 * k + 1] = y;
        this.values[3 * k + 2] = z;
    }

    #grow() {
        const length = Math.min(this.capacity, 2 * this.times.length);
        const times = new Float64Array(length);
        const values = new Float32Array(3 * length);
        times.set(this.times);
        values.set(this.values);
        this.times = times;
        this.values = values;
    }
}

export class LiveFeed {
    // oppositeSign: the sensor reports the pull of gravity (see motionAxes).
    // onEvent(event), when given, hears every onset and end as it happens.
    constructor({ oppositeSign = false, onEvent = () => {} } = {}) {
        this.onEvent = onEvent;
        this.oppositeSign = oppositeSign;
        this.reset();
    }

    get axes() {
        return motionAxes(this.oppositeSign);
    }

    // A fresh session, trace, log and recording.
    reset() {
        this.session?.dispose();
        this.session = new Session({ rateHz: GRID_RATE_HZ, axes: this.axes });
        this.skippedUs = 0; // silence cut from the clock (see LONGEST_HELD_US)
        this.lastUs = null; // the latest report's time, on the cut clock
        this.trace = new RingTrace(TRACE_SAMPLES);
        this.ended = []; // the latest ended events; the first is number `forgotten`
        this.forgotten = 0;
        this.counts = new Map(); // onsets per action code
        this.reports = new ReportLog();
    }

    // The sensor's sign convention changed: the samples so far were mapped
    // the other way, so everything starts again.
    setOppositeSign(oppositeSign) {
        if (oppositeSign !== this.oppositeSign) {
            this.oppositeSign = oppositeSign;
            this.reset();
        }
    }

    // One devicemotion report: its timeStamp (ms) and
    // accelerationIncludingGravity (m/s^2). Returns the grid samples it
    // released, or 0 when it carries no acceleration (a device without an
    // accelerometer sends such events).
    accept(timeStampMs, x, y, z) {
        if (x == null || y == null || z == null) {
            return 0;
        }
        const t = this.#cutClock(Math.round(timeStampMs * MICROSECONDS_PER_MILLISECOND));
        this.reports.add(t, x, y, z);
        const step = this.session.pushReport(t, x, y, z);
        for (let i = 0; i < step.count; ++i) {
            this.trace.pushFrom(step, i);
        }
        for (const event of step.events) {
            this.#take(event);
        }
        return step.count;
    }

    // The report's time with silences longer than LONGEST_HELD_US cut
    // short. Times that step back pass unchanged, for the session to drop.
    #cutClock(timeUs) {
        let cut = timeUs - this.skippedUs;
        if (this.lastUs !== null && cut - this.lastUs > LONGEST_HELD_US) {
            this.skippedUs += cut - this.lastUs - LONGEST_HELD_US;
            cut = this.lastUs + LONGEST_HELD_US;
        }
        this.lastUs = Math.max(this.lastUs ?? cut, cut);
        return cut;
    }

    #take(event) {
        if (event.phase === 'onset') {
            this.counts.set(event.action, (this.counts.get(event.action) ?? 0) + 1);
        } else {
            this.ended.push(event);
            if (this.ended.length > EVENTS_KEPT) {
                this.ended.shift();
                this.forgotten += 1;
            }
        }
        this.onEvent(event);
    }

    // The sensor stopped being listened to (the page left live mode): the
    // event still open ends here, and what comes later starts new ones.
    pause() {
        const end = this.session.finish();
        if (end) {
            this.#take(end);
        }
    }

    get endedCount() {
        return this.forgotten + this.ended.length;
    }

    // Ended event n (from 0), while it is still kept.
    endedAt(n) {
        return this.ended[n - this.forgotten];
    }

    get openEvent() {
        return this.session.openEvent;
    }

    get latest() {
        return this.trace.end > 0 ? this.trace.frame(this.trace.end - 1) : null;
    }

    get counters() {
        return this.session.counters;
    }
}
