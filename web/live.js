// Live mode's view: the phone's motion sensor feeds one LiveFeed
// (live-feed.js), shown on the dashboard; the session can be downloaded as
// a recording.
import { $, announce, reboundNote, setStatus } from './dashboard.js';
import { LiveFeed } from './live-feed.js';
import {
    MotionSensor, SENSOR_FRAME_INTERVAL_MS, SENSOR_MESSAGES, platformReportsOppositeSign,
} from './motion.js';
import { recordingFileName, recordingText } from './recording-export.js';
import { describeInput } from './resampling.js';
import { download } from './share.js';
import { plural } from './words.js';

const MS_PER_SECOND = 1000;

export class LiveView {
    constructor(dashboard, requestRender) {
        this.dashboard = dashboard;
        this.requestRender = requestRender;
        this.status = $('live-status');
        this.flip = $('live-flip');
        this.flip.checked = platformReportsOppositeSign();
        this.feed = new LiveFeed({ oppositeSign: this.flip.checked });
        this.sensor = new MotionSensor({
            onReport: (t, x, y, z) => {
                if (this.feed.accept(t, x, y, z) > 0) {
                    this.requestRender();
                }
            },
            onStatus: (key, isError) => this.#sensorSays(key, isError),
        });
        this.shownSecond = -1;
        this.frameIntervalMs = SENSOR_FRAME_INTERVAL_MS;
        $('live-start').addEventListener('click', () => this.sensor.start({ fromTap: true }));
        $('live-reset').addEventListener('click', () => this.reset());
        $('live-download').addEventListener('click', () => this.download());
        this.flip.addEventListener('change', () => {
            this.feed.setOppositeSign(this.flip.checked);
            this.dashboard.clearEvents();
            this.requestRender();
        });
    }

    // Listens to the sensor only while live mode shows: no other mode is
    // fed reports it would discard, and the page does no work for them.
    activate() {
        this.sensor.start();
    }

    deactivate() {
        this.sensor.stop();
        this.feed.pause();
    }

    #sensorSays(key, isError) {
        $('live-start').hidden = key !== 'tap' && key !== 'denied';
        setStatus(this.status, SENSOR_MESSAGES[key], isError);
        if (isError) {
            announce(SENSOR_MESSAGES[key]);
        }
    }

    reset() {
        this.feed.reset();
        this.dashboard.clearEvents();
        announce('Tracker reset');
        this.requestRender();
    }

    download() {
        const { reports } = this.feed;
        if (reports.count === 0) {
            setStatus(this.status, 'Nothing to download yet: no motion data has come in.', true);
            return;
        }
        download(recordingText(reports, this.feed.axes), recordingFileName(new Date()));
        announce(`Recording of ${plural(reports.count, 'report')} downloaded`);
    }

    render() {
        const d = this.dashboard;
        const { feed } = this;
        const latest = feed.latest;
        const open = feed.openEvent;
        d.showFrame(latest, feed.trace);
        d.showEvents(feed.endedCount, (n) => feed.endedAt(n), open);
        d.showNote(reboundNote(open, latest?.index));
        this.#describe();
    }

    // The status changes once a second, not every frame; what a second's
    // later frames bring is shown at the next second, even if no report
    // comes to draw another frame.
    #describe() {
        const now = performance.now();
        const second = Math.floor(now / MS_PER_SECOND);
        if (this.feed.trace.end === 0) {
            return;
        }
        if (second === this.shownSecond) {
            this.#describeAt(MS_PER_SECOND * (second + 1) - now);
            return;
        }
        this.shownSecond = second;
        const full = this.feed.reports.full ? ' · recording full: download it, then reset' : '';
        setStatus(this.status, `${describeInput(this.feed.counters)} · ` +
            `${plural(this.feed.trace.end, 'sample')} so far${full}`);
    }

    #describeAt(ms) {
        if (this.describeTimer === undefined) {
            this.describeTimer = setTimeout(() => {
                this.describeTimer = undefined;
                if (this.sensor.listening) {
                    this.requestRender();
                }
            }, ms);
        }
    }
}
