// Types of tracker.js: the pexlan_sports tracker, input adapter and events,
// compiled to WebAssembly. Every call below needs `await initTracker()` first.

/** Loads the WebAssembly module once; later calls do nothing. In a browser
 * it fetches pexlan_tracker.wasm beside tracker.js, in Node it reads it from
 * there; a host that has the bytes already passes them. */
export function initTracker(options?: { wasmBinary?: Uint8Array | ArrayBuffer }): Promise<void>;

/** The library's action names, indexed by action code:
 * ['none', 'side-', 'side+', 'lift-', 'lift+', 'thrust', 'repeat']. */
export let ACTION_NAMES: readonly string[];

/** The library's name for an action code; 'unknown' for other codes. */
export function actionName(code: number): string;

/** The library's version, "major.minor.patch". */
export function trackerVersion(): string;

/** Objects that live in the module's memory. */
declare class ModuleObject {
    /** Frees the object's memory in the module; it is unusable afterwards.
     * An object dropped without it is freed when collected. */
    dispose(): void;
}

/** The tracker's outputs for one sample. */
export interface TrackerOutput {
    /** g */
    deviation: number;
    /** an action code, see ACTION_NAMES */
    action: number;
    /** rad */
    pitch: number;
    /** rad */
    roll: number;
}

/** The tracker's outputs for many samples, one entry per sample. */
export interface TrackerColumns {
    deviation: Float32Array;
    action: Int32Array | Int16Array;
    pitch: Float32Array;
    roll: Float32Array;
}

/** One controller's tracker, fed steady samples (about 100 a second) in g. */
export class Tracker extends ModuleObject {
    /** A fresh tracker, or a full snapshot of another. */
    constructor(snapshotOf?: Tracker);
    process(x: number, y: number, z: number): TrackerOutput;
    /** samples: x, y, z triples; into: arrays to fill instead of new ones. */
    processBatch(samples: Float32Array, into?: TrackerColumns): TrackerColumns;
    copy(): Tracker;
}

/** A custom axis map: tracker axis n is sign[n] * source axis
 * sourceAxis[n] / unitsPerG. A map that mirrors is refused. */
export interface CustomAxes {
    sourceAxis: [number, number, number];
    sign: [number, number, number];
    unitsPerG: number;
}

/** 'remote' (already the tracker's axes, g), 'browser' (devicemotion's
 * accelerationIncludingGravity, m/s^2), 'sdl', 'android', 'ios', each
 * optionally followed by ':opposite' for a source that reports the opposite
 * sign; signed axes such as '-x,+z,+y' (g); or a custom map. */
export type Axes = string | CustomAxes;

export interface InputOptions {
    /** the grid's rate, whole Hz (100) */
    rateHz?: number;
    /** the longest interval between reports that is bridged, us (50000) */
    maxGapUs?: number;
    /** how the source's axes and units map to the tracker's ('remote') */
    axes?: Axes;
    /** 0 drops a report stamped with the last one's time; a step spreads
     * such reports that far apart, us (0) */
    sharedTimeStepUs?: number;
}

/** What an adapter has seen so far. */
export interface InputCounters {
    accepted: number;
    dropped: number;
    heldGaps: number;
    nonFinite: number;
    samples: number;
    firstUs: number;
    lastUs: number;
    inputRateHz: number;
    sharedTime: number;
}

/** Grid samples: times (us) and values (x, y, z triples, tracker axes, g). */
export interface GridColumns {
    times: Float64Array;
    values: Float32Array;
}

/** Tracked samples: the grid samples and the tracker's outputs for them. */
export interface TrackedColumns extends GridColumns {
    deviation: Float32Array;
    action: Int32Array;
    pitch: Float32Array;
    roll: Float32Array;
    /** the stroke's lift at each sample, g; 0 outside strokes */
    absLift: Float32Array;
}

/** An event: a maximal run of tracked samples with the same nonzero action
 * code, reported at its onset (as soon as its first sample is tracked) and
 * at its end (when a sample with another code is tracked, or finish()). */
export interface SessionEvent {
    phase: 'onset' | 'end';
    /** an action code, never 0; see ACTION_NAMES */
    action: number;
    /** grid index of its first sample, from 0 */
    firstIndex: number;
    /** of its last sample: firstIndex at the onset */
    lastIndex: number;
    durationSamples: number;
    /** time of its first sample, us (0 for untimed steady samples) */
    firstUs: number;
    lastUs: number;
    /** largest deviation of its samples so far, g */
    peakDeviation: number;
    /** largest lift of its samples so far, g */
    peakAbsLift: number;
}

/** What one pushReport() released: the first `count` entries of each
 * column, reused by the next call. */
export interface GridStep extends GridColumns {
    count: number;
}

export interface SessionStep extends TrackedColumns {
    count: number;
    events: SessionEvent[];
}

/** Places a device's reports on a steady grid. */
export class Resampler extends ModuleObject {
    constructor(optionsOrSnapshot?: InputOptions | Resampler);
    /** times: integer us; values: x, y, z per report, source units. */
    push(times: ArrayLike<number>, values: ArrayLike<number>): GridColumns;
    /** One report; allocates nothing. Copy what you keep before the next call. */
    pushReport(t: number, x: number, y: number, z: number): GridStep;
    readonly counters: InputCounters;
    reset(): void;
    copy(): Resampler;
}

/** One controller's whole path: axis map, resampler, tracker and events. */
export class Session extends ModuleObject {
    constructor(optionsOrSnapshot?: InputOptions | Session);
    /** times: integer us; values: x, y, z per report, source units. */
    push(times: ArrayLike<number>, values: ArrayLike<number>):
        TrackedColumns & { events: SessionEvent[] };
    /** One report; allocates nothing but its events. Copy what you keep
     * before the next call. */
    pushReport(t: number, x: number, y: number, z: number): SessionStep;
    /** Samples of a source that is already steady, one grid sample each;
     * times, when given, are carried through (integer us). */
    pushSteady(values: ArrayLike<number>, times?: ArrayLike<number> | null):
        TrackedColumns & { events: SessionEvent[] };
    /** Ends the event still open; its end, or null when none is open. */
    finish(): SessionEvent | null;
    /** The event open now, as of the last sample, or null. */
    readonly openEvent: SessionEvent | null;
    readonly counters: InputCounters;
    reset(): void;
    copy(): Session;
}

/** A source's map to the tracker's axes and g, for values outside a session. */
export class AxisMap extends ModuleObject {
    constructor(axes: Axes);
    /** x, y, z per report, source units, mapped as a session maps them. */
    applyAll(values: ArrayLike<number>): Float32Array;
}
