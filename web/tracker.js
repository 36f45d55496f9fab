// The pexlan_sports tracker, compiled to WebAssembly, as a plain ES module.
//
//   import { initTracker, Tracker } from './tracker.js';
//   await initTracker();                  // once; fetches pexlan_tracker.wasm
//   const tracker = new Tracker();
//   const { deviation, action, pitch, roll } = tracker.process(x, y, z);
//   tracker.dispose();                    // frees its memory in the module
//
// Outside a browser, pass the module's bytes: initTracker({ wasmBinary }).
// The WebAssembly build runs the library's own sources with the same
// floating-point rules, so it gives the native library's output bits.
import createTrackerModule from './pexlan_tracker.js';

// Names of the action codes, indexed by code.
export const ACTION_NAMES = Object.freeze([
    'none', 'side-', 'side+', 'lift-', 'lift+', 'thrust', 'repeat',
]);

const CHUNK_SAMPLES = 4096; // samples moved through module memory per call
const FLOAT_BYTES = 4;
const SHORT_BYTES = 2;

let runtime = null;

// Loads and starts the WebAssembly module; later calls do nothing. Options:
// wasmBinary (the module's bytes, for Node or a host that already has them).
export async function initTracker({ wasmBinary } = {}) {
    if (runtime) {
        return;
    }
    const bytes = wasmBinary ?? (await fetchModuleBytes());
    runtime = new Runtime(await createTrackerModule({ wasmBinary: bytes }));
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

// The module and one scratch area for samples and results, shared by every
// tracker: calls are synchronous, so they never overlap.
class Runtime {
    constructor(module) {
        this.module = module;
        const bytes = CHUNK_SAMPLES * (3 * FLOAT_BYTES + 3 * FLOAT_BYTES + SHORT_BYTES);
        const base = module._malloc(bytes);
        if (base === 0) {
            throw new Error('tracker module: out of memory for its scratch area');
        }
        this.samples = base;
        this.deviation = this.samples + CHUNK_SAMPLES * 3 * FLOAT_BYTES;
        this.pitch = this.deviation + CHUNK_SAMPLES * FLOAT_BYTES;
        this.roll = this.pitch + CHUNK_SAMPLES * FLOAT_BYTES;
        this.action = this.roll + CHUNK_SAMPLES * FLOAT_BYTES;
    }

    // Runs count samples, already written to the scratch area, through handle.
    run(handle, count) {
        this.module._pexlan_web_process(
            handle, this.samples, count, this.deviation, this.action, this.pitch, this.roll);
    }

    // Views are taken afresh on every use: growing the module's memory
    // replaces its buffer.
    floats(address, count) {
        return this.module.HEAPF32.subarray(address / FLOAT_BYTES, address / FLOAT_BYTES + count);
    }

    shorts(address, count) {
        return this.module.HEAP16.subarray(address / SHORT_BYTES, address / SHORT_BYTES + count);
    }
}

function requireRuntime() {
    if (!runtime) {
        throw new Error('call and await initTracker() before creating a Tracker');
    }
    return runtime;
}

// Frees the module memory of trackers that were dropped without dispose().
const leaked = new FinalizationRegistry((handle) => runtime.module._pexlan_web_destroy(handle));

function adopt(tracker, handle) {
    if (handle === 0) {
        throw new RangeError('tracker module: out of memory for another tracker');
    }
    leaked.register(tracker, handle, tracker);
    return handle;
}

// One controller's tracker: feed it every sample of one stream, in order.
export class Tracker {
    #handle;

    // A fresh tracker, or, given another tracker, a full snapshot of it.
    constructor(snapshotOf = undefined) {
        const { module } = requireRuntime();
        this.#handle = adopt(this, snapshotOf === undefined
            ? module._pexlan_web_create()
            : module._pexlan_web_clone(snapshotOf.#live()));
    }

    // Processes one sample (g) and returns the tracker's outputs for it:
    // deviation (g), action (code, see ACTION_NAMES), pitch and roll (rad).
    process(x, y, z) {
        const rt = requireRuntime();
        rt.floats(rt.samples, 3).set([x, y, z]);
        rt.run(this.#live(), 1);
        return {
            deviation: rt.floats(rt.deviation, 1)[0],
            action: rt.shorts(rt.action, 1)[0],
            pitch: rt.floats(rt.pitch, 1)[0],
            roll: rt.floats(rt.roll, 1)[0],
        };
    }

    // Processes samples.length / 3 samples, interleaved x, y, z (g), and
    // returns one typed array per output. Pass `into` (arrays of at least
    // that length) to reuse arrays instead of allocating new ones.
    processBatch(samples, into = undefined) {
        if (!(samples instanceof Float32Array) || samples.length % 3 !== 0) {
            throw new TypeError('processBatch takes a Float32Array of x, y, z triples');
        }
        const count = samples.length / 3;
        const out = into ?? {
            deviation: new Float32Array(count),
            action: new Int16Array(count),
            pitch: new Float32Array(count),
            roll: new Float32Array(count),
        };
        const rt = requireRuntime();
        const handle = this.#live();
        for (let first = 0; first < count; first += CHUNK_SAMPLES) {
            const n = Math.min(CHUNK_SAMPLES, count - first);
            rt.floats(rt.samples, 3 * n).set(samples.subarray(3 * first, 3 * (first + n)));
            rt.run(handle, n);
            out.deviation.set(rt.floats(rt.deviation, n), first);
            out.action.set(rt.shorts(rt.action, n), first);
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

    // Frees the tracker's memory in the module; the tracker is unusable after.
    dispose() {
        if (this.#handle !== 0) {
            leaked.unregister(this);
            requireRuntime().module._pexlan_web_destroy(this.#handle);
            this.#handle = 0;
        }
    }

    #live() {
        if (this.#handle === 0) {
            throw new Error('this Tracker has been disposed');
        }
        return this.#handle;
    }
}
