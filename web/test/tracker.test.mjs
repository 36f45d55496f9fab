// The WebAssembly tracker against the native library, bit for bit, and the
// behaviour of the Tracker wrapper. Run by ctest; needs the built page and the
// native driver (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_NATIVE_DRIVER=<driver> node --test
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { generateStream } from './stream.js';
import { loadTrackerModule, runNative, siteDirectory } from './harness.js';

const SAMPLES = 60000; // more than fourteen history compactions

let stream;
let native;
let ACTION_NAMES;
let Tracker;

before(async () => {
    ({ ACTION_NAMES, Tracker } = await loadTrackerModule());
    stream = generateStream({ samples: SAMPLES });
    native = runNative(stream);
});

const sampleAt = (i) => Array.from(stream.subarray(3 * i, 3 * i + 3));

// Float outputs must match bit for bit; NaN matches any NaN, because
// WebAssembly does not promise which NaN bits an operation produces.
function sameBits(a, b) {
    const bits = new Uint32Array(new Float32Array([a, b]).buffer);
    return bits[0] === bits[1] || (Number.isNaN(a) && Number.isNaN(b));
}

function assertMatchesNative(outputs, from = 0) {
    const count = outputs.action.length;
    for (let i = 0; i < count; ++i) {
        const n = from + i;
        for (const key of ['deviation', 'pitch', 'roll']) {
            if (!sameBits(outputs[key][i], native[key][n])) {
                assert.fail(`sample ${n} (${sampleAt(n)}): ${key} is ${outputs[key][i]} ` +
                    `in WebAssembly but ${native[key][n]} natively`);
            }
        }
        if (outputs.action[i] !== native.action[n]) {
            assert.fail(`sample ${n} (${sampleAt(n)}): action is ${outputs.action[i]} ` +
                `in WebAssembly but ${native.action[n]} natively`);
        }
    }
}

// Collects single-sample results into the layout processBatch returns.
function processOneByOne(tracker, from, count) {
    const out = {
        deviation: new Float32Array(count),
        action: new Int16Array(count),
        pitch: new Float32Array(count),
        roll: new Float32Array(count),
    };
    for (let i = 0; i < count; ++i) {
        const r = tracker.process(...sampleAt(from + i));
        out.deviation[i] = r.deviation;
        out.action[i] = r.action;
        out.pitch[i] = r.pitch;
        out.roll[i] = r.roll;
    }
    return out;
}

describe('the generated stream', () => {
    test('exercises every action code and non-finite outputs', () => {
        const seen = new Set(native.action);
        assert.deepEqual([...seen].sort(), [0, 1, 2, 3, 4, 5, 6]);
        assert.ok(native.pitch.some(Number.isNaN), 'some pitch should be NaN');
        assert.ok(native.deviation.some((d) => d === Infinity), 'some deviation should be +inf');
    });
});

describe('WebAssembly against the native library', () => {
    test('one batch over the whole stream gives the same bits', () => {
        const tracker = new Tracker();
        assertMatchesNative(tracker.processBatch(stream));
        tracker.dispose();
    });

    test('single calls give the same bits', () => {
        const tracker = new Tracker();
        assertMatchesNative(processOneByOne(tracker, 0, SAMPLES));
        tracker.dispose();
    });

    test('batches of uneven sizes give the same bits', () => {
        const tracker = new Tracker();
        const sizes = [1, 2, 4095, 4096, 4097, 3, 12000];
        let from = 0;
        for (let k = 0; from < SAMPLES; ++k) {
            const count = Math.min(sizes[k % sizes.length], SAMPLES - from);
            assertMatchesNative(tracker.processBatch(stream.subarray(3 * from, 3 * (from + count))),
                from);
            from += count;
        }
        tracker.dispose();
    });

    test('a copy taken mid-stream continues like the original', () => {
        // Before the first compaction, right at it, and well after it.
        for (const at of [1000, 4096, 4097, 20011]) {
            const original = new Tracker();
            original.processBatch(stream.subarray(0, 3 * at));
            const copy = original.copy();
            const rest = stream.subarray(3 * at);
            assertMatchesNative(original.processBatch(rest), at);
            original.dispose();
            assertMatchesNative(copy.processBatch(rest), at);
            copy.dispose();
        }
    });
});

describe('Tracker wrapper', () => {
    test('reports the documented outputs for a controller lying flat', () => {
        const tracker = new Tracker();
        const out = tracker.process(0, 0, 1);
        assert.deepEqual(out, { deviation: 0, action: 0, pitch: -0, roll: 0 });
        assert.ok(Object.is(out.pitch, -0), 'pitch of a flat controller is -0');
        tracker.dispose();
    });

    test('names every action code', () => {
        assert.deepEqual(ACTION_NAMES,
            ['none', 'side-', 'side+', 'lift-', 'lift+', 'thrust', 'repeat']);
    });

    test('fills caller-provided arrays', () => {
        const tracker = new Tracker();
        const into = {
            deviation: new Float32Array(5000),
            action: new Int16Array(5000),
            pitch: new Float32Array(5000),
            roll: new Float32Array(5000),
        };
        assert.equal(tracker.processBatch(stream.subarray(0, 3 * 5000), into), into);
        assertMatchesNative(into);
        tracker.dispose();
    });

    test('rejects a batch that is not whole float32 triples', () => {
        const tracker = new Tracker();
        assert.throws(() => tracker.processBatch(new Float32Array(4)), TypeError);
        assert.throws(() => tracker.processBatch([0, 0, 1]), TypeError);
        tracker.dispose();
    });

    test('refuses use after dispose, and dispose twice is harmless', () => {
        const tracker = new Tracker();
        tracker.dispose();
        tracker.dispose();
        assert.throws(() => tracker.process(0, 0, 1), /disposed/);
        assert.throws(() => tracker.copy(), /disposed/);
    });

    test('many trackers can live at once, each with its own state', () => {
        const trackers = Array.from({ length: 200 }, () => new Tracker());
        trackers.forEach((t, i) => t.processBatch(stream.subarray(0, 3 * (i + 1))));
        const last = trackers.map((t, i) => t.process(...sampleAt(i + 1)).deviation);
        last.forEach((d, i) => assert.ok(sameBits(d, native.deviation[i + 1]), `tracker ${i}`));
        trackers.forEach((t) => t.dispose());
    });
});

describe('the module exports the C API', () => {
    // Every function the C header declares, however its declaration wraps.
    const declared = (header) => [...readFileSync(new URL(header, import.meta.url), 'utf8')
        .matchAll(/^PEXLAN_SPORTS\w*_C_API\b[^;(]*?\b(\w+)\s*\(/gm)].map((m) => m[1]);

    test('every function of pexlan_sports_c.h', async () => {
        const site = siteDirectory();
        const { default: createTrackerModule } =
            await import(pathToFileURL(join(site, 'pexlan_tracker.js')).href);
        const module = await createTrackerModule({
            wasmBinary: readFileSync(join(site, 'pexlan_tracker.wasm')),
        });
        const functions = declared('../../include/pexlan_sports_c.h');
        assert.ok(functions.includes('pexlan_sports_action_name'), functions.join());
        for (const name of functions) {
            assert.equal(typeof module[`_${name}`], 'function', `${name} is not exported`);
        }
    });

    test('action names come from the library, unknown codes included', async () => {
        const { actionName, trackerVersion } = await loadTrackerModule();
        assert.deepEqual(ACTION_NAMES.map((_, code) => actionName(code)), ACTION_NAMES);
        for (const code of [-1, ACTION_NAMES.length, 32767]) {
            assert.equal(actionName(code), 'unknown');
        }
        assert.match(trackerVersion(), /^\d+\.\d+\.\d+$/);
    });
});
