// The browser's motion sensor: devicemotion events, asked for where the
// browser needs a tap, listened to only while a mode wants them.
//
// The browser reports accelerationIncludingGravity in m/s², in the device's
// own frame: x towards the right edge of the screen, y towards its top edge,
// z out of the screen, whatever way the page is rotated. The library's
// "browser" map turns that into the tracker's axes for a phone held like a
// remote (screen up, top edge forward); Safari on iOS reports the opposite
// sign, which "browser:opposite" undoes (see live-feed.js).

const SILENCE_WARNING_MS = 3000; // no sensor data for this long: say why that may be
// A view fed by the sensor draws at most 30 frames a second: a slow phone's
// main thread must stay free for the sensor, which reports 60 times a
// second or more.
export const SENSOR_FRAME_INTERVAL_MS = 1000 / 30;

// Whether this looks like Safari on an iPhone or iPad, whose signs are opposite.
export function platformReportsOppositeSign(nav = globalThis.navigator) {
    if (!nav) {
        return false;
    }
    const appleMobile = /iPhone|iPad|iPod/.test(nav.userAgent ?? '');
    const iPadAsMac = nav.platform === 'MacIntel' && nav.maxTouchPoints > 1;
    return appleMobile || iPadAsMac;
}

// Asks for the sensor where the browser requires it (iOS 13 and later, from
// a tap). Resolves to 'granted', 'denied' or 'unsupported'.
export async function requestMotionPermission() {
    if (typeof DeviceMotionEvent === 'undefined') {
        return 'unsupported';
    }
    if (typeof DeviceMotionEvent.requestPermission !== 'function') {
        return 'granted';
    }
    try {
        return await DeviceMotionEvent.requestPermission();
    } catch {
        return 'denied';
    }
}

// What to tell a visitor about the sensor's state, by permission or problem.
export const SENSOR_MESSAGES = {
    unsupported: 'This browser has no motion sensor interface. Try Replay, or open this page ' +
        'on a phone.',
    denied: 'Motion access was refused; allow it in the browser settings and reload.',
    tap: 'Tap “Start motion sensor” and allow motion access.',
    waiting: 'Waiting for motion data…',
    insecure: 'Waiting for motion data… (browsers only send it to https:// or localhost pages)',
    receiving: 'Motion data is coming in.',
    silent: 'No motion data yet. This device may have no accelerometer, or the page is not on ' +
        'https:// or localhost. Replay works everywhere.',
};

// One mode's use of the sensor. onReport(timeStampMs, x, y, z) hears every
// report while listening; onStatus(key, isError) hears SENSOR_MESSAGES keys.
export class MotionSensor {
    constructor({ onReport, onStatus }) {
        this.onStatus = onStatus;
        this.granted = false;
        this.listening = false;
        this.reports = 0;
        this.handler = (event) => {
            const a = event.accelerationIncludingGravity;
            // A device without an accelerometer sends events without values.
            if (a?.x != null && ++this.reports === 1) {
                this.onStatus('receiving', false);
            }
            onReport(event.timeStamp, a?.x, a?.y, a?.z);
        };
    }

    // Starts listening, asking first where needed. Without a tap, a browser
    // that must ask only offers the start button (onStatus('tap')).
    async start({ fromTap = false } = {}) {
        if (this.listening) {
            return;
        }
        if (!this.granted) {
            const permission = await requestMotionPermission();
            if (permission !== 'granted') {
                const silentAsk = !fromTap && permission === 'denied';
                this.onStatus(silentAsk ? 'tap' : permission, !silentAsk);
                return;
            }
            this.granted = true;
        }
        this.listening = true;
        window.addEventListener('devicemotion', this.handler);
        if (this.reports === 0) {
            this.onStatus(window.isSecureContext ? 'waiting' : 'insecure', false);
            setTimeout(() => {
                if (this.listening && this.reports === 0) {
                    this.onStatus('silent', true);
                }
            }, SILENCE_WARNING_MS);
        }
    }

    stop() {
        this.listening = false;
        window.removeEventListener('devicemotion', this.handler);
    }
}
