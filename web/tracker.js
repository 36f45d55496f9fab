// The pexlan_sports tracker, compiled to WebAssembly, as a plain ES module: a
// thin layer over the library's C API (pexlan_sports_c.h), which the module
// exports as it is.
//
//   import { initTracker, Tracker, ACTION_NAMES } from './tracker.js';
//   await initTracker();                  // once; fetches pexlan_tracker.wasm
//   const tracker = new Tracker();
//   const { deviation, action, pitch, roll } = tracker.process(x, y, z);
//   ACTION_NAMES[action];                 // e.g. 'thrust', as the library names it
//   tracker.dispose();                    // frees its memory in the module
//
// Outside a browser, pass the module's bytes: initTracker({ wasmBinary }).
// The module is the library's own sources built with its own compiler flags,
// so it gives the native library's output bits.
import createTrackerModule from './pexlan_tracker.js';

const CHUNK_SAMPLES = 4096; // samples moved through module memory per call
const FLOAT_BYTES = 4;
const INT32_BYTES = 4;
const RESULT_BYTES = 16; // PexlanSportsResult: deviation, action, pitch, roll
const STATUS_OK = 0; // PEXLAN_SPORTS_OK

let runtime = null;

// The action names, indexed by action code, as the library names them
// (pexlan_sports_action_name); filled by initTracker().
export let ACTION_NAMES = Object.freeze([]);

// Loads and starts the WebAssembly module; later calls do nothing. Options:
// wasmBinary (the module's bytes, for Node or a host that already has them).
export async function initTracker({ wasmBinary } = {}) {
    if (runtime) {
        return;
    }
    const bytes = wasmBinary ?? (await fetchModuleBytes());
    runtime = new Runtime(await createTrackerModule({ wasmBinary: bytes }));
    ACTION_NAMES = Object.freeze(runtime.actionNames());
}

// Fetching the bytes ourselves, rather than letting the generated loader
// stream them, works whatever MIME type the server gives .wasm files.
async function fetchModuleBytes() {
    const url = new URL('pexlan_tracker.wasm', import.meta.url);
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(`cannot load ${url}: HTTP ${response.status}`);
    }
    return new Uint8Array(await response.arrayBuffer());
}

function requireRuntime() {
    if (!runtime) {
        throw new Error('call and await initTracker() first');
    }
    return runtime;
}

// The library's name for an action code (pexlan_sports_action_name), such as
// 'thrust'; 'unknown' for a code the library does not know.
export function actionName(code) {
    const { module } = requireRuntime();
    return module.UTF8ToString(module._pexlan_sports_action_name(code));
}

// The library's version, "major.minor.patch".
export function trackerVersion() {
    const { module } = requireRuntime();
    return module.UTF8ToString(module._pexlan_sports_version_string());
}

// The module and one scratch area for samples and results, shared by every
// tracker: calls are synchronous, so they never overlap.
class Runtime {
    constructor(module) {
        this.module = module;
        this.samples = this.allocate(CHUNK_SAMPLES * 3 * FLOAT_BYTES);
        this.deviation = this.allocate(CHUNK_SAMPLES * FLOAT_BYTES);
        this.action = this.allocate(CHUNK_SAMPLES * INT32_BYTES);
        this.pitch = this.allocate(CHUNK_SAMPLES * FLOAT_BYTES);
        this.roll = this.allocate(CHUNK_SAMPLES * FLOAT_BYTES);
        this.result = this.allocate(RESULT_BYTES);
    }

    allocate(bytes) {
        const address = this.module._malloc(bytes);
        if (address === 0) {
            throw new RangeError('tracker module: out of memory for its scratch area');
        }
        return address;
    }

    actionNames() {
        const names = [];
        for (let code = 0; actionName(code) !== 'unknown'; ++code) {
            names.push(actionName(code));
        }
        return names;
    }

    // Views are taken afresh on every use: growing the module's memory
    // replaces its buffer.
    floats(address, count) {
        return this.module.HEAPF32.subarray(address / FLOAT_BYTES, address / FLOAT_BYTES + count);
    }

    int32s(address, count) {
        return this.module.HEAP32.subarray(address / INT32_BYTES, address / INT32_BYTES + count);
    }
}

// Calls a C API function that returns a status; anything but OK is a bug in
// this layer, which never passes NULL.
function check(status, what) {
    if (status !== STATUS_OK) {
        throw new Error(`tracker module: ${what} failed with status ${status}`);
    }
}

// Frees the module memory of objects that were dropped without dispose().
const leaked = new FinalizationRegistry(({ destroy, handle }) => runtime.module[destroy](handle));
const HANDLE = Symbol('handle');

// An object living in the module's memory, released by its C API's destroy
// function, named here as the module exports it.
class ModuleObject {
    #handle;
    #destroy;

    constructor(handle, destroy, what) {
        if (handle === 0) {
            throw new RangeError(`tracker module: out of memory for another ${what}`);
        }
        this.#handle = handle;
        this.#destroy = destroy;
        leaked.register(this, { destroy, handle }, this);
    }

    // Frees the object's memory in the module; the object is unusable after.
    dispose() {
        if (this.#handle !== 0) {
            leaked.unregister(this);
            requireRuntime().module[this.#destroy](this.#handle);
            this.#handle = 0;
        }
    }

    [HANDLE]() {
        if (this.#handle === 0) {
            throw new Error(`this ${this.constructor.name} has been disposed`);
        }
        return this.#handle;
    }
}

// One controller's tracker: feed it every sample of one stream, in order.
export class Tracker extends ModuleObject {
    // A fresh tracker, or, given another tracker, a full snapshot of it.
    constructor(snapshotOf = undefined) {
        const { module } = requireRuntime();
        if (snapshotOf !== undefined && !(snapshotOf instanceof Tracker)) {
            throw new TypeError('new Tracker() takes nothing or a Tracker to snapshot');
        }
        super(snapshotOf === undefined
            ? module._pexlan_sports_create()
            : module._pexlan_sports_clone(snapshotOf[HANDLE]()),
        '_pexlan_sports_destroy', 'tracker');
    }

    // Processes one sample (g) and returns the tracker's outputs for it:
    // deviation (g), action (code, see ACTION_NAMES), pitch and roll (rad).
    process(x, y, z) {
        const rt = requireRuntime();
        check(rt.module._pexlan_sports_process(this[HANDLE](), x, y, z, rt.result),
            'pexlan_sports_process');
        const [deviation, , pitch, roll] = rt.floats(rt.result, 4);
        return { deviation, action: rt.int32s(rt.result, 2)[1], pitch, roll };
    }

    // Processes samples.length / 3 samples, interleaved x, y, z (g), and
    // returns one typed array per output: deviation, pitch and roll as
    // Float32Array, action as Int32Array. Pass `into` (arrays of at least
    // that length) to reuse arrays instead of allocating new ones.
    processBatch(samples, into = undefined) {
        if (!(samples instanceof Float32Array) || samples.length % 3 !== 0) {
            throw new TypeError('processBatch takes a Float32Array of x, y, z triples');
        }
        const count = samples.length / 3;
        const out = into ?? {
            deviation: new Float32Array(count),
            action: new Int32Array(count),
            pitch: new Float32Array(count),
            roll: new Float32Array(count),
        };
        const rt = requireRuntime();
        const handle = this[HANDLE]();
        for (let first = 0; first < count; first += CHUNK_SAMPLES) {
            const n = Math.min(CHUNK_SAMPLES, count - first);
            rt.floats(rt.samples, 3 * n).set(samples.subarray(3 * first, 3 * (first + n)));
            check(rt.module._pexlan_sports_process_columns(
                handle, rt.samples, n, rt.deviation, rt.action, rt.pitch, rt.roll),
            'pexlan_sports_process_columns');
            out.deviation.set(rt.floats(rt.deviation, n), first);
            out.action.set(rt.int32s(rt.action, n), first);
            out.pitch.set(rt.floats(rt.pitch, n), first);
            out.roll.set(rt.floats(rt.roll, n), first);
        }
        return out;
    }

    // A full snapshot: fed the same samples, the copy and this tracker give
    // the same outputs, each independently of the other.
    copy() {
        return new Tracker(this);
    }
}

// --- Real devices: reports at their own rate, resampled, tracked, events ---
//
// A device's reports (integer microsecond times, any origin; x, y, z in the
// source's axes and units) are mapped to the tracker's axes and g and placed
// on a steady grid (100 Hz by default) by the library's input adapter
// (pexlan_sports_input_c.h), so the tracker sees the stream it was built for.
// A Session tracks the grid samples and cuts the action codes into events:
// a run of samples with one nonzero code, reported at its onset and its end.
//
//   const session = new Session({ axes: 'browser' });   // devicemotion, m/s^2
//   const out = session.pushReport(Math.round(event.timeStamp * 1000), ax, ay, az);
//   for (const e of out.events) { if (e.phase === 'onset') react(e.action); }
//
// Options, for Resampler and Session alike:
//   rateHz    the grid's rate, a whole number of Hz (100)
//   maxGapUs  the longest interval between reports that is bridged; longer
//             ones hold the earlier report (50000)
//   axes      a map's text: 'remote' (already the tracker's axes, g),
//             'browser' (devicemotion's accelerationIncludingGravity, m/s^2),
//             'sdl', 'android', 'ios', any of them followed by ':opposite'
//             for a source that reports the opposite sign; or a custom map
//             { sourceAxis: [i, j, k], sign: [±1, ±1, ±1], unitsPerG }:
//             tracker axis n is sign[n] * source axis sourceAxis[n] / unitsPerG;
//             a map that mirrors is refused.
//   sharedTimeStepUs  0 drops a report stamped with the last one's time; a
//             step spreads such reports that far apart (0)

const REPORT_BYTES = 24; // PexlanSportsReport: t_us, x, y, z, padding
const GRID_SAMPLE_BYTES = 24; // PexlanSportsGridSample: t_us, x, y, z, padding
const TRACKED_SAMPLE_BYTES = 48; // PexlanSportsTrackedSample: index, t_us, x, y, z, outputs
const EVENT_BYTES = 56; // PexlanSportsEvent
const CONFIG_BYTES = 64; // PexlanSportsResamplerConfig
const CONFIG_RATE_AT = 0; // int32, Hz
const CONFIG_MAX_GAP_AT = 8; // int64, us
const CONFIG_AXES_AT = 16; // PexlanSportsAxisMap
const CONFIG_SHARED_STEP_AT = 56; // int64, us
const COUNTERS_BYTES = 72; // PexlanSportsInputCounters
const EVENT_PHASES = [undefined, 'onset', 'end']; // PexlanSportsEventPhase
const SIZE_T_BYTES = 4; // wasm32
const INPUT_OK = 0; // PEXLAN_SPORTS_INPUT_OK

// Reports and samples move through a second scratch area, allocated on first
// use so that pages without real devices never pay for it.
class InputScratch {
    constructor(rt) {
        this.reports = rt.allocate(CHUNK_SAMPLES * REPORT_BYTES);
        this.samples = rt.allocate(CHUNK_SAMPLES * TRACKED_SAMPLE_BYTES);
        this.events = rt.allocate(2 * CHUNK_SAMPLES * EVENT_BYTES);
        this.eventsWritten = rt.allocate(SIZE_T_BYTES);
        this.flag = rt.allocate(INT32_BYTES);
        this.config = rt.allocate(CONFIG_BYTES);
        this.counters = rt.allocate(COUNTERS_BYTES);
        this.used = rt.allocate(SIZE_T_BYTES);
        this.written = rt.allocate(SIZE_T_BYTES);
        this.mapArrays = rt.allocate(6 * INT32_BYTES);
    }
}

function inputScratch(rt) {
    rt.input ??= new InputScratch(rt);
    return rt.input;
}

// A DataView over the module's memory, taken afresh for the same reason as
// the typed views above.
const memory = (rt) => new DataView(rt.module.HEAPU8.buffer);

function checkInput(rt, status) {
    if (status !== INPUT_OK) {
        const { module } = rt;
        const message = module.UTF8ToString(module._pexlan_sports_input_status_message(status));
        throw new RangeError(`input adapter: ${message}`);
    }
}

// Fills the scratch config from the options; returns its address.
function writeConfig(rt, { rateHz = 100, maxGapUs = 50000, axes = 'remote',
    sharedTimeStepUs = 0 } = {}) {
    if (!Number.isInteger(rateHz)) {
        throw new RangeError(`input adapter: the rate must be a whole number of Hz, not ${rateHz}`);
    }
    const { module } = rt;
    const scratch = inputScratch(rt);
    checkInput(rt, module._pexlan_sports_resampler_config_init(scratch.config));
    const view = memory(rt);
    view.setInt32(scratch.config + CONFIG_RATE_AT, rateHz, true);
    view.setBigInt64(scratch.config + CONFIG_MAX_GAP_AT, BigInt(maxGapUs), true);
    view.setBigInt64(scratch.config + CONFIG_SHARED_STEP_AT, BigInt(sharedTimeStepUs), true);
    const map = scratch.config + CONFIG_AXES_AT;
    if (typeof axes === 'string') {
        const name = new TextEncoder().encode(`${axes}\0`);
        const address = rt.allocate(name.length);
        module.HEAPU8.set(name, address);
        const status = module._pexlan_sports_axis_map_parse(address, 1, map);
        module._free(address);
        checkInput(rt, status);
    } else {
        const { sourceAxis, sign, unitsPerG } = axes;
        rt.int32s(scratch.mapArrays, 6).set([...sourceAxis, ...sign]);
        checkInput(rt, module._pexlan_sports_axis_map_custom(
            scratch.mapArrays, scratch.mapArrays + 3 * INT32_BYTES, unitsPerG, map));
    }
    // A rate or gap the library refuses shows up when the object is created.
    return scratch.config;
}

// Creates an object with a create(config, status) call of the C API.
function createWithConfig(rt, create, options) {
    const config = writeConfig(rt, options);
    const status = inputScratch(rt).used; // any int32 slot that is free now
    const handle = rt.module[create](config, status);
    if (handle === 0) {
        checkInput(rt, memory(rt).getInt32(status, true));
    }
    return handle;
}

function reportCount(times, values) {
    if (values.length !== 3 * times.length) {
        throw new TypeError('reports take one time and an x, y, z triple each');
    }
    return times.length;
}

function writeReports(rt, times, values, first, count) {
    const view = memory(rt);
    const base = inputScratch(rt).reports;
    for (let i = 0; i < count; ++i) {
        const at = base + i * REPORT_BYTES;
        view.setBigInt64(at, BigInt(times[first + i]), true);
        view.setFloat32(at + 8, values[3 * (first + i)], true);
        view.setFloat32(at + 12, values[3 * (first + i) + 1], true);
        view.setFloat32(at + 16, values[3 * (first + i) + 2], true);
    }
}

// Feeds the reports through a process call of the C API a chunk at a time,
// draining every sample they release; read(count) takes the samples written
// to the scratch area by each call.
function processReports(rt, handle, process, times, values, read) {
    const scratch = inputScratch(rt);
    const count = reportCount(times, values);
    let first = 0;
    do {
        const n = Math.min(CHUNK_SAMPLES, count - first);
        writeReports(rt, times, values, first, n);
        let used = 0;
        let written;
        do {
            const reports = scratch.reports + used * REPORT_BYTES;
            checkInput(rt, rt.module[process](handle, reports, n - used, scratch.used,
                scratch.samples, CHUNK_SAMPLES, scratch.written));
            used += memory(rt).getUint32(scratch.used, true);
            written = memory(rt).getUint32(scratch.written, true);
            read(written);
        } while (used < n || written === CHUNK_SAMPLES);
        first += n;
    } while (first < count);
}

// Typed arrays that grow as samples arrive, trimmed when done.
class Columns {
    constructor(layout) {
        this.layout = layout;
        this.length = 0;
        this.arrays = Object.fromEntries(
            Object.entries(layout).map(([key, [Type, width]]) => [key, new Type(64 * width)]));
    }

    reserve(count) {
        const needed = this.length + count;
        for (const [key, [Type, width]] of Object.entries(this.layout)) {
            const old = this.arrays[key];
            if (old.length < needed * width) {
                const grown = new Type(Math.max(needed, 2 * old.length / width) * width);
                grown.set(old);
                this.arrays[key] = grown;
            }
        }
    }

    done() {
        return Object.fromEntries(Object.entries(this.arrays).map(
            ([key, array]) => [key, array.slice(0, this.length * this.layout[key][1])]));
    }
}

const GRID_LAYOUT = { times: [Float64Array, 1], values: [Float32Array, 3] };
const TRACKED_LAYOUT = {
    ...GRID_LAYOUT,
    deviation: [Float32Array, 1],
    action: [Int32Array, 1],
    pitch: [Float32Array, 1],
    roll: [Float32Array, 1],
    absLift: [Float32Array, 1],
};

// Reads count grid samples from the scratch area into columns.
function readGridSamples(rt, columns, count) {
    columns.reserve(count);
    const view = memory(rt);
    const { times, values } = columns.arrays;
    for (let i = 0; i < count; ++i) {
        const at = inputScratch(rt).samples + i * GRID_SAMPLE_BYTES;
        const j = columns.length + i;
        times[j] = Number(view.getBigInt64(at, true));
        values[3 * j] = view.getFloat32(at + 8, true);
        values[3 * j + 1] = view.getFloat32(at + 12, true);
        values[3 * j + 2] = view.getFloat32(at + 16, true);
    }
    columns.length += count;
}

// Reads count tracked samples from the scratch area into columns.
function readTrackedSamples(rt, columns, count) {
    columns.reserve(count);
    const view = memory(rt);
    const { times, values, deviation, action, pitch, roll, absLift } = columns.arrays;
    for (let i = 0; i < count; ++i) {
        const at = inputScratch(rt).samples + i * TRACKED_SAMPLE_BYTES;
        const j = columns.length + i;
        times[j] = Number(view.getBigInt64(at + 8, true));
        values[3 * j] = view.getFloat32(at + 16, true);
        values[3 * j + 1] = view.getFloat32(at + 20, true);
        values[3 * j + 2] = view.getFloat32(at + 24, true);
        deviation[j] = view.getFloat32(at + 28, true);
        action[j] = view.getInt32(at + 32, true);
        pitch[j] = view.getFloat32(at + 36, true);
        roll[j] = view.getFloat32(at + 40, true);
        absLift[j] = view.getFloat32(at + 44, true);
    }
    columns.length += count;
}

// One PexlanSportsEvent from the module's memory.
function readEvent(view, at) {
    return {
        phase: EVENT_PHASES[view.getInt32(at, true)], // 'onset' or 'end'
        action: view.getInt32(at + 4, true), // code, see ACTION_NAMES
        firstIndex: Number(view.getBigUint64(at + 8, true)), // grid index of its first sample
        lastIndex: Number(view.getBigUint64(at + 16, true)), // of its last; first at the onset
        durationSamples: Number(view.getBigUint64(at + 24, true)),
        firstUs: Number(view.getBigInt64(at + 32, true)), // time of its first sample
        lastUs: Number(view.getBigInt64(at + 40, true)),
        peakDeviation: view.getFloat32(at + 48, true), // g
        peakAbsLift: view.getFloat32(at + 52, true), // g
    };
}

function readCounters(rt, counters, handle) {
    const at = inputScratch(rt).counters;
    checkInput(rt, rt.module[counters](handle, at));
    const view = memory(rt);
    const count = (offset) => Number(view.getBigUint64(at + offset, true));
    return {
        accepted: count(0), // reports accepted
        // reports not after the last accepted one, or over 2^63 - 1 us after the first
        dropped: count(8),
        heldGaps: count(16), // intervals longer than maxGapUs, held
        nonFinite: count(24), // accepted reports with a NaN or infinite value
        samples: count(32), // grid samples emitted
        firstUs: Number(view.getBigInt64(at + 40, true)), // first accepted report's time
        lastUs: Number(view.getBigInt64(at + 48, true)), // last accepted report's time
        inputRateHz: view.getFloat64(at + 56, true), // measured input rate
        sharedTime: count(64), // reports with the same time as the last accepted one
    };
}

// Shared by Resampler and Session, which differ in the prefix of their C API
// functions (create, clone, destroy, reset, counters) and in what they give.
class InputObject extends ModuleObject {
    // new <class>(options), or new <class>(other) for a snapshot of another
    // object of the same class.
    constructor(optionsOrSnapshot = {}) {
        const rt = requireRuntime();
        const { prefix, name } = new.target;
        if (optionsOrSnapshot instanceof InputObject) {
            if (!(optionsOrSnapshot instanceof new.target)) {
                throw new TypeError(`a ${name} snapshots only another ${name}`);
            }
            const handle = rt.module[`${prefix}clone`](optionsOrSnapshot[HANDLE]());
            super(handle, `${prefix}destroy`, name);
        } else {
            super(createWithConfig(rt, `${prefix}create`, optionsOrSnapshot), `${prefix}destroy`,
                name);
        }
    }

    // Pushes one report; as push().
    pushReport(t, x, y, z) {
        return this.push([t], [x, y, z]);
    }

    // What the adapter has seen so far: { accepted, dropped, heldGaps,
    // nonFinite, samples, firstUs, lastUs, inputRateHz, sharedTime }.
    get counters() {
        return readCounters(requireRuntime(), `${this.constructor.prefix}counters`, this[HANDLE]());
    }

    // Back to the state after creation, with the same options.
    reset() {
        const rt = requireRuntime();
        checkInput(rt, rt.module[`${this.constructor.prefix}reset`](this[HANDLE]()));
    }

    // A full snapshot that then runs on its own.
    copy() {
        return new this.constructor(this);
    }
}

// Places a device's reports on a steady grid; see the options above.
export class Resampler extends InputObject {
    static prefix = '_pexlan_sports_resampler_'; // of its C API functions

    // Pushes reports: times (integer us, numbers) and values (x, y, z per
    // report, source units). Returns the grid samples they release, as
    // columns: times (Float64Array, us), values (Float32Array of x, y, z, g).
    push(times, values) {
        const rt = requireRuntime();
        const columns = new Columns(GRID_LAYOUT);
        processReports(rt, this[HANDLE](), '_pexlan_sports_resampler_process', times, values,
            (count) => readGridSamples(rt, columns, count));
        return columns.done();
    }
}

// One controller's whole path: push a device's reports, get the tracker's
// outputs for every grid sample they release and the events those give.
export class Session extends InputObject {
    static prefix = '_pexlan_sports_session_'; // of its C API functions

    // Pushes reports (as Resampler.push). Returns the tracked samples as
    // columns (times, values, deviation, action, pitch, roll, absLift) and
    // events: the onsets and ends they give, in order.
    push(times, values) {
        const rt = requireRuntime();
        const scratch = inputScratch(rt);
        const handle = this[HANDLE]();
        const columns = new Columns(TRACKED_LAYOUT);
        const events = [];
        const count = reportCount(times, values);
        let first = 0;
        do {
            const n = Math.min(CHUNK_SAMPLES, count - first);
            writeReports(rt, times, values, first, n);
            let used = 0;
            let tracked;
            do {
                checkInput(rt, rt.module._pexlan_sports_session_process(handle,
                    scratch.reports + used * REPORT_BYTES, n - used, scratch.used, scratch.events,
                    2 * CHUNK_SAMPLES, scratch.eventsWritten, scratch.samples, CHUNK_SAMPLES,
                    scratch.written));
                const view = memory(rt);
                used += view.getUint32(scratch.used, true);
                tracked = view.getUint32(scratch.written, true);
                readTrackedSamples(rt, columns, tracked);
                const written = view.getUint32(scratch.eventsWritten, true);
                for (let i = 0; i < written; ++i) {
                    events.push(readEvent(view, scratch.events + i * EVENT_BYTES));
                }
            } while (used < n || tracked === CHUNK_SAMPLES);
            first += n;
        } while (first < count);
        return { ...columns.done(), events };
    }

    // Ends the event still open: returns its end, or null when none is open.
    // Call it when the stream ends or stops (the sensor stops, the page hides).
    finish() {
        const rt = requireRuntime();
        const scratch = inputScratch(rt);
        checkInput(rt, rt.module._pexlan_sports_session_finish(this[HANDLE](), scratch.events,
            scratch.flag));
        const view = memory(rt);
        return view.getInt32(scratch.flag, true) ? readEvent(view, scratch.events) : null;
    }

    // The event open now (its last index and peaks as of the last sample), or
    // null: a thrust's open event says the tracker waits for its rebound.
    get openEvent() {
        const rt = requireRuntime();
        const scratch = inputScratch(rt);
        checkInput(rt, rt.module._pexlan_sports_session_open_event(this[HANDLE](), scratch.events,
            scratch.flag));
        const view = memory(rt);
        return view.getInt32(scratch.flag, true) ? readEvent(view, scratch.events) : null;
    }
}
