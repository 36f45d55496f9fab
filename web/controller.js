// Controller mode's protocol: the phone streams its motion reports, with
// their own timestamps, to a PC running `pexlan-live --phones`, which serves
// this page and tracks every phone as a player. No DOM: tested in Node
// against a stand-in server.
//
// Version 1, over a WebSocket to /motion on the page's own host:
//   1. the phone sends a text frame, JSON:
//        { "type": "hello", "version": 1, "code": PAIRING_CODE, "id": ID,
//          "name": LABEL, "axes": "browser" | "browser:opposite" }
//      with the pairing code from the page's address (?code=), an id made
//      once and kept on the phone, so that a phone that comes back gets its
//      player slot back, and the library's axis map for its sensor;
//   2. the server answers { "type": "welcome", "player": N }, or
//      { "type": "refused", "reason": TEXT } and closes;
//   3. the phone sends binary frames of 1 to 64 reports of 20 bytes each,
//      little-endian: float64 time (us, devicemotion's timeStamp * 1000),
//      float32 x, y, z (accelerationIncludingGravity, m/s^2), at least every
//      50 ms while reports arrive;
//   4. the server may send { "type": "event", "phase": "onset" | "end",
//      "action": NAME, ... } text frames, which the phone shows.
// A connection that drops is opened again, with the same id, after a delay
// that grows with each failure.

export const PROTOCOL_VERSION = 1;
export const MOTION_PATH = '/motion';
export const REPORT_BYTES = 20; // float64 time, float32 x, y, z
export const REPORTS_PER_FRAME = 64; // at most
export const FRAME_INTERVAL_MS = 50; // a report waits at most this long to be sent
const FIRST_RETRY_MS = 500;
const LONGEST_RETRY_MS = 10000;
const ID_KEY = 'pexlan-controller-id'; // where the phone keeps its id
const NAME_LENGTH = 32; // characters of a device label, at most

// The pairing code of a controller-mode address (?mode=controller&code=...),
// or null when the address is not one.
export function controllerCode(search) {
    const params = new URLSearchParams(search);
    return params.get('mode') === 'controller' ? (params.get('code') ?? '') : null;
}

// The motion socket's address on the page's own host: wss:// for a page
// served over https://, as pexlan-live serves it.
export const motionUrl = ({ protocol, host }) =>
    `${protocol === 'https:' ? 'wss' : 'ws'}://${host}${MOTION_PATH}`;

// The phone's id: made once, then kept in storage (localStorage).
export function deviceId(storage, makeId = () => globalThis.crypto.randomUUID()) {
    let id = null;
    try {
        id = storage.getItem(ID_KEY);
        if (!id) {
            id = makeId();
            storage.setItem(ID_KEY, id);
        }
    } catch {
        id ??= makeId(); // storage refused (private browsing): this visit only
    }
    return id;
}

// A short label for the device, from its user agent: what a player list on
// the PC can show.
export function deviceName(userAgent = '') {
    const known = [[/iPhone/, 'iPhone'], [/iPad/, 'iPad'], [/Android/, 'Android phone'],
        [/Macintosh/, 'Mac'], [/Windows/, 'Windows PC'], [/Linux/, 'Linux device']];
    const [, name] = known.find(([pattern]) => pattern.test(userAgent)) ?? [null, 'Browser'];
    return name.slice(0, NAME_LENGTH);
}

export const helloMessage = ({ code, id, name, axes }) =>
    JSON.stringify({ type: 'hello', version: PROTOCOL_VERSION, code, id, name, axes });

// Reports waiting to be sent, encoded as they come, one frame's worth.
export class ReportFrame {
    constructor() {
        this.bytes = new ArrayBuffer(REPORTS_PER_FRAME * REPORT_BYTES);
        this.view = new DataView(this.bytes);
        this.count = 0;
    }

    get full() {
        return this.count === REPORTS_PER_FRAME;
    }

    add(timeUs, x, y, z) {
        const at = this.count++ * REPORT_BYTES;
        this.view.setFloat64(at, timeUs, true);
        this.view.setFloat32(at + 8, x, true);
        this.view.setFloat32(at + 12, y, true);
        this.view.setFloat32(at + 16, z, true);
    }

    // The frame's bytes, and an empty frame again.
    take() {
        const frame = this.bytes.slice(0, this.count * REPORT_BYTES);
        this.count = 0;
        return frame;
    }
}

// The reports in a frame's bytes, as { timeUs, x, y, z }.
export function decodeReports(bytes) {
    const view = new DataView(bytes instanceof ArrayBuffer ? bytes : bytes.buffer,
        bytes.byteOffset ?? 0, bytes.byteLength);
    return Array.from({ length: view.byteLength / REPORT_BYTES }, (_, k) => ({
        timeUs: view.getFloat64(k * REPORT_BYTES, true),
        x: view.getFloat32(k * REPORT_BYTES + 8, true),
        y: view.getFloat32(k * REPORT_BYTES + 12, true),
        z: view.getFloat32(k * REPORT_BYTES + 16, true),
    }));
}

// The delay before the attempt-th reconnection (from 0): doubling, capped.
export const retryDelayMs = (attempt) => Math.min(LONGEST_RETRY_MS, FIRST_RETRY_MS * 2 ** attempt);

// One phone's link to the PC. onState(state) hears every change of state:
//   { name: 'connecting' }
//   { name: 'joined', player }           reports flow
//   { name: 'refused', reason }          final: the code is wrong, say
//   { name: 'waiting', retryInMs, why }  the link dropped; it retries
// onEvent(message) hears the server's event messages.
export class ControllerLink {
    constructor({ url, hello, onState = () => {}, onEvent = () => {},
        WebSocket = globalThis.WebSocket, retryDelay = retryDelayMs } = {}) {
        Object.assign(this, { url, hello, onState, onEvent, WebSocket, retryDelay });
        this.frame = new ReportFrame();
        this.flushTimer = null;
        this.retryTimer = null;
        this.failures = 0; // in a row, for the delay
        this.closed = false;
        this.state = null;
        this.#connect();
    }

    #setState(state) {
        this.state = state;
        this.onState(state);
    }

    #connect() {
        this.#setState({ name: 'connecting' });
        const socket = new this.WebSocket(this.url);
        this.socket = socket;
        socket.binaryType = 'arraybuffer';
        socket.onopen = () => socket.send(helloMessage(this.hello));
        socket.onmessage = ({ data }) => this.#receive(data);
        socket.onclose = (event) => this.#dropped(socket, event.reason);
        socket.onerror = () => {}; // a close follows, with what there is to say
    }

    #receive(data) {
        if (typeof data !== 'string') {
            return; // the server sends no binary frames in this version
        }
        let message;
        try {
            message = JSON.parse(data);
        } catch {
            return;
        }
        if (message.type === 'welcome') {
            this.failures = 0;
            this.#setState({ name: 'joined', player: message.player });
        } else if (message.type === 'refused') {
            this.closed = true; // a wrong code stays wrong: no retry
            this.#setState({ name: 'refused', reason: String(message.reason ?? '') });
            this.socket.close();
        } else if (message.type === 'event') {
            this.onEvent(message);
        }
    }

    #dropped(socket, reason) {
        if (socket !== this.socket) {
            return;
        }
        this.#stopFlushing();
        this.frame.take(); // reports for a session that has ended
        if (this.closed) {
            return;
        }
        const retryInMs = this.retryDelay(this.failures++);
        this.#setState({ name: 'waiting', retryInMs, why: reason || 'the connection dropped' });
        this.retryTimer = setTimeout(() => {
            this.retryTimer = null;
            this.#connect();
        }, retryInMs);
    }

    // One devicemotion report: timeStamp * 1000 (us) and
    // accelerationIncludingGravity (m/s^2). Sent while joined; reports made
    // while the link is down are not kept, as the game has moved on.
    send(timeUs, x, y, z) {
        if (this.state?.name !== 'joined') {
            return;
        }
        this.frame.add(timeUs, x, y, z);
        if (this.frame.full) {
            this.#flush();
        } else {
            this.flushTimer ??= setTimeout(() => this.#flush(), FRAME_INTERVAL_MS);
        }
    }

    #flush() {
        this.#stopFlushing();
        if (this.frame.count > 0 && this.socket.readyState === this.WebSocket.OPEN) {
            this.socket.send(this.frame.take());
        }
    }

    #stopFlushing() {
        clearTimeout(this.flushTimer);
        this.flushTimer = null;
    }

    // Ends the link for good.
    close() {
        this.closed = true;
        this.#stopFlushing();
        clearTimeout(this.retryTimer);
        this.socket?.close();
    }
}
