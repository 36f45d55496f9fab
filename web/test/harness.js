// What the web tests share: where the built page and the native driver are,
// and how to run the native library over a stream.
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
