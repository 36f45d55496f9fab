// Live mode: the phone's motion sensor feeds one tracker.
import { EventSplitter } from './actions.js';
import { $, announce, setStatus } from './dashboard.js';
import { platformFlipsSigns, requestMotionPermission, trackerAxesFromMotion } from './motion.js';
import { GRID_RATE_HZ, describeInput } from './resampling.js';
import { Resampler, Tracker } from './tracker.js';
import { plural } from './words.js';

const LIVE_TRACE_SAMPLES = 2048;
const LIVE_EVENTS_KEPT = 500;
const SILENCE_WARNING_MS = 3000; // no sensor data for this long: say why that may be
const MICROSECONDS_PER_MILLISECOND = 1000;
// The longest silence the tracker is shown, held at the last reading. A tab
// in the background gets no reports, and its clock jumps by minutes or hours
// when it returns; held in full, one report would release hundreds of
// thousands of grid samples and freeze the page. Longer silences are cut to
// this, which still holds the gap (never bridged) and ends any movement.
const LONGEST_HELD_US = 1000000; // us, 100 grid samples

// The latest samples of a live stream, for the timeline.
class RingTrace {
    constructor(capacity) {
        this.capacity = capacity;
        this.xyz = new Float32Array(3 * capacity);
        this.actions = new Int16Array(capacity);
        this.deviations = new Float32Array(capacity);
        this.end = 0;
    }

    get start() {
        return Math.max(0, this.end - this.capacity);
    }

    push(x, y, z, action, deviation) {
        const k = this.end % this.capacity;
        this.xyz[3 * k] = x;
        this.xyz[3 * k + 1] = y;
        this.xyz[3 * k + 2] = z;
        this.actions[k] = action;
        this.deviations[k] = deviation;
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
}

export class LiveSession {
    constructor(dashboard, requestRender) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.status = $('live-status');
        this.flip = $('live-flip');
        this.flip.checked = platformFlipsSigns();
        this.listening = false;
        this.onMotion = (event) => this.#accept(event);
        $('live-start').addEventListener('click', () => this.start());
        $('live-reset').addEventListener('click', () => this.reset());
        this.#clearState();
    }

    #clearState() {
        this.tracker?.dispose();
        this.tracker = new Tracker();
        this.resampler?.dispose();
        // Sensors report at their own rate and jitter; the tracker counts
        // samples, so the reports are placed on a steady grid first. The
        // page maps the axes itself (motion.js), as the iOS sign flip is a
        // mirror the adapter's maps rightly refuse.
        this.resampler = new Resampler({ rateHz: GRID_RATE_HZ, axes: 'remote' });
        this.skippedUs = 0; // silence cut from the clock (see LONGEST_HELD_US)
        this.lastUs = null; // the latest report's time, on the cut clock
        this.trace = new RingTrace(LIVE_TRACE_SAMPLES);
        this.splitter = new EventSplitter();
        this.events = []; // the latest events; the first is event number `forgotten`
        this.forgotten = 0;
        this.latest = null;
        this.shownSecond = -1;
    }

    // Listens to the sensor only while live mode shows: replay is not fed
    // reports it would discard, and the page does no work for them.
    activate() {
        this.active = true;
        if (typeof DeviceMotionEvent === 'undefined') {
            this.#refuse('unsupported');
            return;
        }
        if (this.listening) {
            window.addEventListener('devicemotion', this.onMotion);
        } else {
            this.start({ fromTap: false });
        }
    }

    deactivate() {
        this.active = false;
        window.removeEventListener('devicemotion', this.onMotion);
    }

    // Browsers that ask for motion access (Safari on iOS) only do so from a
    // tap: started without one, a refusal just offers the start button.
    async start({ fromTap = true } = {}) {
        if (this.listening) {
            return;
        }
        const permission = await requestMotionPermission();
        if (permission !== 'granted') {
            if (fromTap || permission === 'unsupported') {
                this.#refuse(permission);
            } else {
                $('live-start').hidden = false;
                setStatus(this.status, 'Tap “Start motion sensor” and allow motion access.');
            }
            return;
        }
        this.listening = true;
        if (this.active) {
            window.addEventListener('devicemotion', this.onMotion);
        }
        $('live-start').hidden = true;
        setStatus(this.status, window.isSecureContext
            ? 'Waiting for motion data…'
            : 'Waiting for motion data… (browsers only send it to https:// or localhost pages)');
        setTimeout(() => this.#warnIfSilent(), SILENCE_WARNING_MS);
    }

    #refuse(permission) {
        $('live-start').hidden = permission === 'unsupported';
        const problem = permission === 'unsupported'
            ? 'This browser has no motion sensor interface. Try Replay.'
            : 'Motion access was refused; allow it in the browser settings and reload.';
        setStatus(this.status, problem, true);
        announce(problem);
    }

    #warnIfSilent() {
        if (this.trace.end === 0 && this.listening) {
            const problem = 'No motion data yet. This device may have no accelerometer, ' +
                'or the page is not on https:// or localhost. Replay works everywhere.';
            setStatus(this.status, problem, true);
            announce(problem);
        }
    }

    reset() {
        this.#clearState();
        this.dashboard.clearEvents();
        announce('Tracker reset');
        this.requestRender();
    }

    #accept(event) {
        const axes = trackerAxesFromMotion(event.accelerationIncludingGravity, this.flip.checked);
        if (!axes) {
            return;
        }
        const timeUs = this.#cutClock(Math.round(event.timeStamp * MICROSECONDS_PER_MILLISECOND));
        const { values } = this.resampler.pushReport(timeUs, axes[0], axes[1], axes[2]);
        for (let i = 0; i < values.length; i += 3) {
            this.#process(values[i], values[i + 1], values[i + 2]);
        }
        this.requestRender();
    }

    // The report's time with silences longer than LONGEST_HELD_US cut
    // short. Times that step back pass unchanged, for the resampler to drop.
    #cutClock(timeUs) {
        let cut = timeUs - this.skippedUs;
        if (this.lastUs !== null && cut - this.lastUs > LONGEST_HELD_US) {
            this.skippedUs += cut - this.lastUs - LONGEST_HELD_US;
            cut = this.lastUs + LONGEST_HELD_US;
        }
        this.lastUs = Math.max(this.lastUs ?? cut, cut);
        return cut;
    }

    #process(x, y, z) {
        const index = this.trace.end;
        const out = this.tracker.process(x, y, z);
        this.trace.push(x, y, z, out.action, out.deviation);
        const ended = this.splitter.push(index, out.action, out.deviation);
        if (ended) {
            this.events.push(ended);
            if (this.events.length > LIVE_EVENTS_KEPT) {
                this.events.shift();
                this.forgotten += 1;
            }
        }
        this.latest = { index, x, y, z, ...out };
    }

    render() {
        const d = this.dashboard;
        d.showFrame(this.latest, this.trace);
        d.showEvents(this.forgotten + this.events.length,
            (n) => this.events[n - this.forgotten], this.splitter.ongoing);
        this.#describe();
    }

    // The status changes once a second, not every frame; what a second's
    // later frames bring is shown at the next second, even if no report
    // comes to draw another frame.
    #describe() {
        const now = performance.now();
        const second = Math.floor(now / 1000);
        if (this.trace.end === 0) {
            return;
        }
        if (second === this.shownSecond) {
            this.#describeAt(1000 * (second + 1) - now);
            return;
        }
        this.shownSecond = second;
        setStatus(this.status, `${describeInput(this.resampler.counters)} · ` +
            `${plural(this.trace.end, 'sample')} so far`);
    }

    #describeAt(ms) {
        if (this.describeTimer === undefined) {
            this.describeTimer = setTimeout(() => {
                this.describeTimer = undefined;
                if (this.active) {
                    this.requestRender();
                }
            }, ms);
        }
    }
}
