// The pexlan_sports tracker, compiled to WebAssembly, as a plain ES module: a
// thin layer over the library's C API (pexlan_sports_c.h), which the module
// exports as it is.
//
//   import { initTracker, Tracker, ACTION_NAMES } from './tracker.js';
//   await initTracker();                  // once; fetches pexlan_tracker.wasm
//   const tracker = new Tracker();
//   const { deviation, action, pitch, roll } = tracker.process(x, y, z);
//   ACTION_NAMES[action];                 // 'none', 'side-', ..., from the library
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

// The library's name for an action code: 'none', 'side-', 'side+', 'lift-',
// 'lift+', 'thrust', 'repeat', or 'unknown' for any other code.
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
