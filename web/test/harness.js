// What the web tests share: where the built page and the native driver are,
// and how to run the native library over a stream.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const RECORD_BYTES = 16; // the native driver's output record, see native_driver.cpp

// The value of an environment variable that ctest sets: running without it
// is a failure, never a reason to skip.
export function requiredVariable(variable, what) {
    const value = process.env[variable];
    if (!value) {
        throw new Error(`${variable} is not set: it names ${what} (ctest sets it)`);
    }
    return value;
}

// A path named by an environment variable, which must exist.
export function requiredPath(variable, what) {
    const path = requiredVariable(variable, what);
    if (!existsSync(path)) {
        throw new Error(`${variable}=${path} does not exist: ${what} has not been built`);
    }
    return path;
}

export const siteDirectory = () => requiredPath('PEXLAN_WEB_SITE', 'the built page');

// The built page's tracker.js, started with the module's bytes read from disk:
// Node cannot fetch a file path the way a browser fetches a URL.
export async function loadTrackerModule() {
    const site = siteDirectory();
    const trackerModule = await import(pathToFileURL(join(site, 'tracker.js')).href);
    await trackerModule.initTracker({
        wasmBinary: readFileSync(join(site, 'pexlan_tracker.wasm')),
    });
    return trackerModule;
}

// Runs the native driver in mode (with its arguments) on the bytes of a typed
// array; returns what it wrote.
export function runDriver(mode, samples, args = []) {
    const driver = requiredPath('PEXLAN_WEB_NATIVE_DRIVER', 'the native driver');
    const result = spawnSync(driver, [mode, ...args], {
        input: Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength),
        maxBuffer: 1 << 30,
    });
    if (result.error || result.status !== 0) {
        throw new Error(`${driver} ${mode} failed: ${result.error ?? result.stderr}`);
    }
    return result.stdout;
}

// The native library's outputs for interleaved x, y, z samples (g).
export function runNative(samples) {
    const bytes = runDriver('outputs', samples);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const count = bytes.byteLength / RECORD_BYTES;
    const out = {
        deviation: new Float32Array(count),
        pitch: new Float32Array(count),
        roll: new Float32Array(count),
        action: new Int16Array(count),
    };
    for (let i = 0; i < count; ++i) {
        const at = i * RECORD_BYTES;
        out.deviation[i] = view.getFloat32(at, true);
        out.pitch[i] = view.getFloat32(at + 4, true);
        out.roll[i] = view.getFloat32(at + 8, true);
        out.action[i] = view.getInt32(at + 12, true);
    }
    return out;
}

// The bits of a float32 array's entries, read in place, so that no NaN has to
// pass through a JavaScript number to be compared.
export const bitsOf = (floats) => new Uint32Array(floats.buffer, floats.byteOffset, floats.length);

const REPORT_BYTES = 24; // PexlanSportsReport, as the native driver reads it
const TRACKED_BYTES = 48; // PexlanSportsTrackedSample, as it writes them
const EVENT_BYTES = 56; // PexlanSportsEvent
const COUNT_BYTES = 8; // uint64 before the samples and before the events

// The native session over reports ({ times, values }, as Session.push takes
// them), pushed one at a time through the C API's callbacks: the columns and
// events Session.push returns (its events followed by finish()'s), and the
// counters.
export function runNativeSession({ times, values }, { rateHz, maxGapUs, axes }) {
    const records = new DataView(new ArrayBuffer(times.length * REPORT_BYTES));
    for (let i = 0; i < times.length; ++i) {
        records.setBigInt64(i * REPORT_BYTES, BigInt(times[i]), true);
        for (let axis = 0; axis < 3; ++axis) {
            records.setFloat32(i * REPORT_BYTES + 8 + 4 * axis, values[3 * i + axis], true);
        }
    }
    const bytes = runDriver('reports', new Uint8Array(records.buffer),
        [String(rateHz), String(maxGapUs), axes]);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const count = Number(view.getBigUint64(0, true));
    const out = {
        times: new Float64Array(count),
        values: new Float32Array(3 * count),
        deviation: new Float32Array(count),
        action: new Int32Array(count),
        pitch: new Float32Array(count),
        roll: new Float32Array(count),
        absLift: new Float32Array(count),
    };
    for (let i = 0; i < count; ++i) {
        const at = COUNT_BYTES + i * TRACKED_BYTES;
        out.times[i] = Number(view.getBigInt64(at + 8, true));
        for (let axis = 0; axis < 3; ++axis) {
            out.values[3 * i + axis] = view.getFloat32(at + 16 + 4 * axis, true);
        }
        out.deviation[i] = view.getFloat32(at + 28, true);
        out.action[i] = view.getInt32(at + 32, true);
        out.pitch[i] = view.getFloat32(at + 36, true);
        out.roll[i] = view.getFloat32(at + 40, true);
        out.absLift[i] = view.getFloat32(at + 44, true);
    }
    let at = COUNT_BYTES + count * TRACKED_BYTES;
    const eventCount = Number(view.getBigUint64(at, true));
    at += COUNT_BYTES;
    const phases = [undefined, 'onset', 'end'];
    const events = Array.from({ length: eventCount }, (_, i) => {
        const e = at + i * EVENT_BYTES;
        return {
            phase: phases[view.getInt32(e, true)],
            action: view.getInt32(e + 4, true),
            firstIndex: Number(view.getBigUint64(e + 8, true)),
            lastIndex: Number(view.getBigUint64(e + 16, true)),
            durationSamples: Number(view.getBigUint64(e + 24, true)),
            firstUs: Number(view.getBigInt64(e + 32, true)),
            lastUs: Number(view.getBigInt64(e + 40, true)),
            peakDeviation: view.getFloat32(e + 48, true),
            peakAbsLift: view.getFloat32(e + 52, true),
        };
    });
    at += eventCount * EVENT_BYTES;
    const counter = (offset) => Number(view.getBigUint64(at + offset, true));
    const counters = {
        accepted: counter(0),
        dropped: counter(8),
        heldGaps: counter(16),
        nonFinite: counter(24),
        samples: counter(32),
        firstUs: Number(view.getBigInt64(at + 40, true)),
        lastUs: Number(view.getBigInt64(at + 48, true)),
        inputRateHz: view.getFloat64(at + 56, true),
        sharedTime: counter(64),
    };
    return { out, events, counters };
}

// Bit for bit, NaN payloads included, with the first difference named.
export function assertSameColumns(actual, expected, keys) {
    for (const key of keys) {
        const bits = (array) => (array instanceof Float32Array ? bitsOf(array) : array);
        const a = bits(actual[key]);
        const e = bits(expected[key]);
        assert.equal(a.length, e.length, `${key}: ${a.length} values, natively ${e.length}`);
        const i = a.findIndex((value, k) => value !== e[k]);
        if (i >= 0) {
            assert.fail(`${key}[${i}] is ${actual[key][i]} in WebAssembly but ` +
                `${expected[key][i]} natively`);
        }
    }
}

export const GRID_KEYS = ['times', 'values'];
export const TRACKED_KEYS = [...GRID_KEYS, 'deviation', 'action', 'pitch', 'roll', 'absLift'];

// Text for one float32 sample value that reads back to the same bits.
function sampleText(value) {
    return Object.is(value, -0) ? '-0' : String(value);
}

// Event names as the page shows them, from the replay tool's action names.
const STROKE_ACTIONS = new Set(['side-', 'side+', 'lift-', 'lift+']);

// The events the native replay tool recognises in the samples (interleaved
// x, y, z, g): { event, first, last, peakDeviation }, with event 'thrust',
// 'repeat' or 'stroke <direction>'.
export function nativeEvents(samples) {
    const replay = requiredPath('PEXLAN_WEB_REPLAY', 'the native replay tool');
    const lines = ['x,y,z'];
    for (let i = 0; i < samples.length; i += 3) {
        lines.push(`${sampleText(samples[i])},${sampleText(samples[i + 1])},${sampleText(samples[i + 2])}`);
    }
    const result = spawnSync(replay, ['--events', '-'], {
        input: lines.join('\n') + '\n',
        maxBuffer: 1 << 30,
    });
    if (result.error || result.status !== 0) {
        throw new Error(`${replay} --events failed: ${result.error ?? result.stderr}`);
    }
    const [header, ...rows] = result.stdout.toString().trim().split('\n');
    if (!header.startsWith('action,action_code,first_sample,last_sample,duration_samples,peak_deviation_g')) {
        throw new Error(`unexpected replay event header: ${header}`);
    }
    return rows.map((row) => {
        const [action, , first, last, , peak] = row.split(',');
        return {
            event: STROKE_ACTIONS.has(action) ? `stroke ${action}` : action,
            first: Number(first),
            last: Number(last),
            peakDeviation: Math.fround(Number(peak)),
        };
    });
}
