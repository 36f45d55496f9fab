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
// In Node, initTracker() reads the module beside this file; a host that
// already has its bytes passes them: initTracker({ wasmBinary }).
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
// stream them, works whatever MIME type the server gives .wasm files. Where
// this file was loaded from disk (Node), the bytes are read from there.
async function fetchModuleBytes() {
    const url = new URL('pexlan_tracker.wasm', import.meta.url);
    if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return new Uint8Array(await readFile(url));
    }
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

// The started module itself, for the page's other wrappers of the library's
// C API (recording.js reads recordings with it). Call initTracker() first.
export function trackerModule() {
    return requireRuntime().module;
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
// A Session tracks the grid samples and cuts the action codes into events
// (the library's one definition: a maximal run of samples with one nonzero
// code), reported at their onset and at their end.
//
//   const session = new Session({ axes: 'browser' });   // devicemotion, m/s^2
//   const step = session.pushReport(Math.round(event.timeStamp * 1000), ax, ay, az);
//   for (const e of step.events) { if (e.phase === 'onset') react(e.action); }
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
const AXIS_MAP_BYTES = 40; // PexlanSportsAxisMap
const CONFIG_BYTES = 64; // PexlanSportsResamplerConfig
const CONFIG_RATE_AT = 0; // int32, Hz
const CONFIG_MAX_GAP_AT = 8; // int64, us
const CONFIG_AXES_AT = 16; // PexlanSportsAxisMap
const CONFIG_SHARED_STEP_AT = 56; // int64, us
const COUNTERS_BYTES = 72; // PexlanSportsInputCounters
const INT64_BYTES = 8;
const EVENT_PHASES = [undefined, 'onset', 'end']; // PexlanSportsEventPhase
const EVENTS_PER_SAMPLE = 2; // the end of one event and the onset of the next
const EVENT_ROOM = EVENTS_PER_SAMPLE * CHUNK_SAMPLES; // never the limit of a call
const SIZE_T_BYTES = 4; // wasm32
const INPUT_OK = 0; // PEXLAN_SPORTS_INPUT_OK
const TWO_TO_THE_32 = 4294967296;

// Reports and samples move through a second scratch area, allocated on first
// use so that pages without real devices never pay for it.
class InputScratch {
    constructor(rt) {
        this.reports = rt.allocate(CHUNK_SAMPLES * REPORT_BYTES);
        this.times = rt.allocate(CHUNK_SAMPLES * INT64_BYTES); // a steady column's
        this.values = rt.allocate(CHUNK_SAMPLES * 3 * FLOAT_BYTES); // a steady column's
        this.samples = rt.allocate(CHUNK_SAMPLES * TRACKED_SAMPLE_BYTES);
        this.events = rt.allocate(EVENT_ROOM * EVENT_BYTES);
        this.eventsWritten = rt.allocate(SIZE_T_BYTES);
        this.flag = rt.allocate(INT32_BYTES);
        this.config = rt.allocate(CONFIG_BYTES);
        this.counters = rt.allocate(COUNTERS_BYTES);
        this.used = rt.allocate(SIZE_T_BYTES);
        this.written = rt.allocate(SIZE_T_BYTES);
        this.mapArrays = rt.allocate(6 * INT32_BYTES);
        this.mapped = rt.allocate(3 * FLOAT_BYTES);
    }
}

function inputScratch(rt) {
    rt.input ??= new InputScratch(rt);
    return rt.input;
}

function checkInput(rt, status) {
    if (status !== INPUT_OK) {
        const { module } = rt;
        const message = module.UTF8ToString(module._pexlan_sports_input_status_message(status));
        throw new RangeError(`input adapter: ${message}`);
    }
}

// 64-bit integers in module memory, as two 32-bit halves: exact for every
// time a JavaScript number holds exactly (below 2^53 in magnitude). Heaps
// are taken afresh by every caller, as growing the memory replaces them.
function writeTime(heap32, address, value) {
    if (!Number.isSafeInteger(value)) {
        throw new RangeError(`input adapter: times are whole microseconds, not ${value}`);
    }
    heap32[address >> 2] = value >>> 0;
    heap32[(address >> 2) + 1] = Math.floor(value / TWO_TO_THE_32);
}

const readInt64 = (module, address) =>
    module.HEAP32[(address >> 2) + 1] * TWO_TO_THE_32 + module.HEAPU32[address >> 2];
const readUint64 = (module, address) =>
    module.HEAPU32[(address >> 2) + 1] * TWO_TO_THE_32 + module.HEAPU32[address >> 2];

// Parses axes (see the options above) into the map at address.
function writeAxisMap(rt, axes, address) {
    const { module } = rt;
    if (typeof axes === 'string') {
        const name = new TextEncoder().encode(`${axes}\0`);
        const text = rt.allocate(name.length);
        module.HEAPU8.set(name, text);
        const status = module._pexlan_sports_axis_map_parse(text, 1, address);
        module._free(text);
        checkInput(rt, status);
        return;
    }
    const { sourceAxis, sign, unitsPerG } = axes;
    const scratch = inputScratch(rt);
    rt.int32s(scratch.mapArrays, 6).set([...sourceAxis, ...sign]);
    checkInput(rt, module._pexlan_sports_axis_map_custom(
        scratch.mapArrays, scratch.mapArrays + 3 * INT32_BYTES, unitsPerG, address));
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
    // Parsed first: its text may grow the memory, replacing the heaps.
    writeAxisMap(rt, axes, scratch.config + CONFIG_AXES_AT);
    module.HEAP32[(scratch.config + CONFIG_RATE_AT) >> 2] = rateHz;
    writeTime(module.HEAP32, scratch.config + CONFIG_MAX_GAP_AT, maxGapUs);
    writeTime(module.HEAP32, scratch.config + CONFIG_SHARED_STEP_AT, sharedTimeStepUs);
    // A rate or gap the library refuses shows up when the object is created.
    return scratch.config;
}

// Creates an object with a create(config, status) call of the C API.
function createWithConfig(rt, create, options) {
    const config = writeConfig(rt, options);
    const status = inputScratch(rt).used; // any int32 slot that is free now
    const handle = rt.module[create](config, status);
    if (handle === 0) {
        checkInput(rt, rt.module.HEAP32[status >> 2]);
    }
    return handle;
}

function sampleCount(values, times) {
    if (values.length % 3 !== 0 || (times && times.length !== values.length / 3)) {
        throw new TypeError('reports take one time and an x, y, z triple each');
    }
    return values.length / 3;
}

function writeReport(module, address, t, x, y, z) {
    writeTime(module.HEAP32, address, t);
    const { HEAPF32 } = module;
    HEAPF32[(address + 8) >> 2] = x;
    HEAPF32[(address + 12) >> 2] = y;
    HEAPF32[(address + 16) >> 2] = z;
}

function writeReports(rt, times, values, first, count) {
    const base = inputScratch(rt).reports;
    for (let i = 0; i < count; ++i) {
        const k = first + i;
        writeReport(rt.module, base + i * REPORT_BYTES, times[k], values[3 * k],
            values[3 * k + 1], values[3 * k + 2]);
    }
}

// Typed arrays of samples, `count` of them filled, that grow as samples
// arrive: a push call returns them trimmed, a pushReport call reuses them.
class Columns {
    constructor(layout, capacity = 64) {
        Object.defineProperties(this, {
            layout: { value: Object.entries(layout) },
            capacity: { value: capacity, writable: true },
        });
        this.count = 0;
        for (const [key, [Type, width]] of this.layout) {
            this[key] = new Type(capacity * width);
        }
    }

    reserve(count) {
        const needed = this.count + count;
        if (needed <= this.capacity) {
            return;
        }
        this.capacity = Math.max(needed, 2 * this.capacity);
        for (const [key, [Type, width]] of this.layout) {
            const grown = new Type(this.capacity * width);
            grown.set(this[key]);
            this[key] = grown;
        }
    }

    trimmed() {
        return Object.fromEntries(this.layout.map(
            ([key, [, width]]) => [key, this[key].slice(0, this.count * width)]));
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

// Appends count grid samples from the scratch area to columns.
function readGridSamples(module, address, count, columns) {
    columns.reserve(count);
    const { HEAPF32 } = module;
    const { times, values } = columns;
    for (let i = 0; i < count; ++i) {
        const at = address + i * GRID_SAMPLE_BYTES;
        const j = columns.count + i;
        times[j] = readInt64(module, at);
        values[3 * j] = HEAPF32[(at + 8) >> 2];
        values[3 * j + 1] = HEAPF32[(at + 12) >> 2];
        values[3 * j + 2] = HEAPF32[(at + 16) >> 2];
    }
    columns.count += count;
}

// Appends count tracked samples from the scratch area to columns.
function readTrackedSamples(module, address, count, columns) {
    columns.reserve(count);
    const { HEAPF32, HEAP32 } = module;
    const { times, values, deviation, action, pitch, roll, absLift } = columns;
    for (let i = 0; i < count; ++i) {
        const at = address + i * TRACKED_SAMPLE_BYTES;
        const f = at >> 2; // in 4-byte words
        const j = columns.count + i;
        times[j] = readInt64(module, at + 8);
        values[3 * j] = HEAPF32[f + 4];
        values[3 * j + 1] = HEAPF32[f + 5];
        values[3 * j + 2] = HEAPF32[f + 6];
        deviation[j] = HEAPF32[f + 7];
        action[j] = HEAP32[f + 8];
        pitch[j] = HEAPF32[f + 9];
        roll[j] = HEAPF32[f + 10];
        absLift[j] = HEAPF32[f + 11];
    }
    columns.count += count;
}

// One PexlanSportsEvent from the module's memory.
function readEvent(module, at) {
    const { HEAP32, HEAPF32 } = module;
    return {
        phase: EVENT_PHASES[HEAP32[at >> 2]], // 'onset' or 'end'
        action: HEAP32[(at + 4) >> 2], // code, see ACTION_NAMES
        firstIndex: readUint64(module, at + 8), // grid index of its first sample
        lastIndex: readUint64(module, at + 16), // of its last; first at the onset
        durationSamples: readUint64(module, at + 24),
        firstUs: readInt64(module, at + 32), // time of its first sample
        lastUs: readInt64(module, at + 40),
        peakDeviation: HEAPF32[(at + 48) >> 2], // g
        peakAbsLift: HEAPF32[(at + 52) >> 2], // g
    };
}

function readEvents(module, address, count, into) {
    for (let i = 0; i < count; ++i) {
        into.push(readEvent(module, address + i * EVENT_BYTES));
    }
}

function readCounters(rt, counters, handle) {
    const at = inputScratch(rt).counters;
    checkInput(rt, rt.module[counters](handle, at));
    const { module } = rt;
    const count = (offset) => readUint64(module, at + offset);
    return {
        accepted: count(0), // reports accepted
        // reports not after the last accepted one, or over 2^63 - 1 us after the first
        dropped: count(8),
        heldGaps: count(16), // intervals longer than maxGapUs, held
        nonFinite: count(24), // accepted reports with a NaN or infinite value
        samples: count(32), // grid samples emitted
        firstUs: readInt64(module, at + 40), // first accepted report's time
        lastUs: readInt64(module, at + 48), // last accepted report's time
        inputRateHz: module.HEAPF64[(at + 56) >> 3], // measured input rate
        sharedTime: count(64), // reports with the same time as the last accepted one
    };
}

// Shared by Resampler and Session, which differ in the prefix of their C API
// functions (create, clone, destroy, reset, counters) and in what they give:
// a subclass's drain() runs its process call over the reports in the
// scratch area until they are consumed and nothing is pending, appending
// what comes out to columns of its layout.
class InputObject extends ModuleObject {
    #step = null; // what pushReport returns, reused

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

    // Pushes reports: times (integer us, numbers) and values (x, y, z per
    // report, source units). Returns what they release as columns of new
    // typed arrays (see the subclass).
    push(times, values) {
        const rt = requireRuntime();
        const count = sampleCount(values, times);
        const out = this.constructor.newColumns();
        for (let first = 0; first < count; first += CHUNK_SAMPLES) {
            const n = Math.min(CHUNK_SAMPLES, count - first);
            writeReports(rt, times, values, first, n);
            this.constructor.drain(rt, this[HANDLE](), n, out);
        }
        if (count === 0) {
            this.constructor.drain(rt, this[HANDLE](), 0, out);
        }
        return { ...out.trimmed(), ...(out.events && { events: out.events }) };
    }

    // Pushes one report, as push() does, and returns what it released in
    // one object that every call reuses, so that a stream of reports
    // allocates nothing: its first `count` entries of each column are this
    // report's (see the subclass). Copy what you keep before the next call.
    pushReport(t, x, y, z) {
        const rt = requireRuntime();
        const handle = this[HANDLE]();
        const step = (this.#step ??= this.constructor.newColumns());
        step.count = 0;
        if (step.events) {
            step.events.length = 0;
        }
        // Written here rather than through writeReport(): a call would box
        // the numbers it passes, an allocation per report.
        const { HEAP32, HEAPF32 } = rt.module;
        const at = inputScratch(rt).reports;
        writeTime(HEAP32, at, t);
        HEAPF32[(at + 8) >> 2] = x;
        HEAPF32[(at + 12) >> 2] = y;
        HEAPF32[(at + 16) >> 2] = z;
        this.constructor.drain(rt, handle, 1, step);
        return step;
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

// Places a device's reports on a steady grid; see the options above. Its
// columns: times (Float64Array, us) and values (Float32Array of x, y, z in
// the tracker's axes, g), one entry (or triple) per grid sample.
export class Resampler extends InputObject {
    static prefix = '_pexlan_sports_resampler_'; // of its C API functions

    static newColumns() {
        return new Columns(GRID_LAYOUT);
    }

    static drain(rt, handle, count, out) {
        const { module } = rt;
        const scratch = inputScratch(rt);
        let used = 0;
        let written;
        do {
            checkInput(rt, module._pexlan_sports_resampler_process(handle,
                scratch.reports + used * REPORT_BYTES, count - used, scratch.used,
                scratch.samples, CHUNK_SAMPLES, scratch.written));
            used += module.HEAPU32[scratch.used >> 2];
            written = module.HEAPU32[scratch.written >> 2];
            readGridSamples(module, scratch.samples, written, out);
        } while (used < count || written === CHUNK_SAMPLES);
    }
}

// One controller's whole path: push a device's reports (or steady samples),
// get the tracker's outputs for every grid sample they release and the
// events those give. Its columns: times, values (as Resampler's), and the
// tracker's outputs deviation (g), action (Int32Array of codes), pitch and
// roll (rad) and absLift (g); and events, each
//   { phase: 'onset' | 'end', action, firstIndex, lastIndex,
//     durationSamples, firstUs, lastUs, peakDeviation, peakAbsLift }
// where the indices count grid samples from 0, the times are theirs (us),
// and the peaks are those of the event's samples so far (g). An onset comes
// as soon as the event's first sample is tracked (lastIndex = firstIndex);
// a sample that ends one event and starts another gives the end first.
export class Session extends InputObject {
    static prefix = '_pexlan_sports_session_'; // of its C API functions

    static newColumns() {
        const columns = new Columns(TRACKED_LAYOUT);
        columns.events = [];
        return columns;
    }

    static drain(rt, handle, count, out) {
        const { module } = rt;
        const scratch = inputScratch(rt);
        let used = 0;
        let tracked;
        do {
            checkInput(rt, module._pexlan_sports_session_process(handle,
                scratch.reports + used * REPORT_BYTES, count - used, scratch.used,
                scratch.events, EVENT_ROOM, scratch.eventsWritten, scratch.samples,
                CHUNK_SAMPLES, scratch.written));
            used += module.HEAPU32[scratch.used >> 2];
            tracked = module.HEAPU32[scratch.written >> 2];
            readTrackedSamples(module, scratch.samples, tracked, out);
            readEvents(module, scratch.events, module.HEAPU32[scratch.eventsWritten >> 2],
                out.events);
        } while (used < count || tracked === CHUNK_SAMPLES);
    }

    // Tracks samples from a source that is already steady, one grid sample
    // each, with no resampling: values (x, y, z per sample, source units)
    // and, optionally, their times (integer us; without them every time is
    // 0). Returns what push() returns.
    pushSteady(values, times = null) {
        const rt = requireRuntime();
        const { module } = rt;
        const scratch = inputScratch(rt);
        const handle = this[HANDLE]();
        const count = sampleCount(values, times);
        const out = Session.newColumns();
        for (let first = 0; first < count; first += CHUNK_SAMPLES) {
            const n = Math.min(CHUNK_SAMPLES, count - first);
            const heap = rt.floats(scratch.values, 3 * n);
            for (let i = 0; i < 3 * n; ++i) {
                heap[i] = values[3 * first + i];
            }
            for (let i = 0; times && i < n; ++i) {
                writeTime(module.HEAP32, scratch.times + i * INT64_BYTES, times[first + i]);
            }
            for (let used = 0; used < n;) {
                checkInput(rt, module._pexlan_sports_session_process_steady(handle,
                    times ? scratch.times + used * INT64_BYTES : 0,
                    scratch.values + 3 * used * FLOAT_BYTES, n - used, scratch.used,
                    scratch.events, EVENT_ROOM, scratch.eventsWritten, scratch.samples,
                    CHUNK_SAMPLES, scratch.written));
                used += module.HEAPU32[scratch.used >> 2];
                readTrackedSamples(module, scratch.samples, module.HEAPU32[scratch.written >> 2],
                    out);
                readEvents(module, scratch.events, module.HEAPU32[scratch.eventsWritten >> 2],
                    out.events);
            }
        }
        return { ...out.trimmed(), events: out.events };
    }

    // Ends the event still open: returns its end, or null when none is open.
    // Call it when the stream ends or stops (the sensor stops, the page
    // hides); samples tracked afterwards start new events.
    finish() {
        return this.#eventBy('_pexlan_sports_session_finish');
    }

    // The event open now (its last index and peaks as of the last sample,
    // phase 'onset'), or null: a thrust's open event says the tracker waits
    // for its rebound.
    get openEvent() {
        return this.#eventBy('_pexlan_sports_session_open_event');
    }

    #eventBy(call) {
        const rt = requireRuntime();
        const scratch = inputScratch(rt);
        checkInput(rt, rt.module[call](this[HANDLE](), scratch.events, scratch.flag));
        return rt.module.HEAP32[scratch.flag >> 2] ? readEvent(rt.module, scratch.events) : null;
    }
}

// A map from a source's axes and units to the tracker's, as the options'
// `axes` give it, for values that do not go through a session: a recording
// of the reports a session took, for one.
export class AxisMap extends ModuleObject {
    constructor(axes) {
        const rt = requireRuntime();
        const address = rt.module._malloc(AXIS_MAP_BYTES);
        super(address, '_free', 'axis map');
        try {
            writeAxisMap(rt, axes, address);
        } catch (error) {
            this.dispose();
            throw error;
        }
    }

    // The values (x, y, z per report, source units) in the tracker's axes
    // and g, each rounded once to float as a session maps them.
    applyAll(values) {
        const rt = requireRuntime();
        const { module } = rt;
        const map = this[HANDLE]();
        const mapped = inputScratch(rt).mapped;
        const out = new Float32Array(values.length);
        for (let i = 0; i < values.length; i += 3) {
            checkInput(rt, module._pexlan_sports_axis_map_apply(map, values[i], values[i + 1],
                values[i + 2], mapped));
            out.set(module.HEAPF32.subarray(mapped >> 2, (mapped >> 2) + 3), i);
        }
        return out;
    }
}
