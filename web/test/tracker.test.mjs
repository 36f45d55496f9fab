// The WebAssembly tracker against the native library, bit for bit, and the
// behaviour of the Tracker wrapper. Run by ctest; needs the built page and the
// native driver (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_NATIVE_DRIVER=<driver> node --test
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { generateReports, generateStream } from './stream.js';
import {
    GRID_KEYS, TRACKED_KEYS, assertSameColumns, bitsOf, loadTrackerModule, runNative,
    runNativeSession, siteDirectory,
} from './harness.js';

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

// Float outputs must match bit for bit, NaNs included: the library reports
// every NaN as one canonical quiet NaN, in WebAssembly as natively.
function assertMatchesNative(outputs, from = 0) {
    const count = outputs.action.length;
    for (const key of ['deviation', 'pitch', 'roll']) {
        const wasmBits = bitsOf(outputs[key]);
        const nativeBits = bitsOf(native[key]);
        for (let i = 0; i < count; ++i) {
            const n = from + i;
            if (wasmBits[i] !== nativeBits[n]) {
                assert.fail(`sample ${n} (${sampleAt(n)}): ${key} is ${outputs[key][i]} ` +
                    `(0x${wasmBits[i].toString(16)}) in WebAssembly but ${native[key][n]} ` +
                    `(0x${nativeBits[n].toString(16)}) natively`);
            }
        }
    }
    for (let i = 0; i < count; ++i) {
        const n = from + i;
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
        const last = new Float32Array(
            trackers.map((t, i) => t.process(...sampleAt(i + 1)).deviation));
        const nativeBits = bitsOf(native.deviation);
        bitsOf(last).forEach((bits, i) => assert.equal(bits, nativeBits[i + 1], `tracker ${i}`));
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

// --- The input adapter: reports at a device's own rate ---

// Pushes the reports in batches of the given sizes, cycling; returns the
// concatenated columns.
function pushInBatches(input, { times, values }, sizes) {
    const parts = [];
    for (let from = 0, k = 0; from < times.length; ++k) {
        const to = Math.min(times.length, from + sizes[k % sizes.length]);
        parts.push(input.push(times.subarray(from, to), values.subarray(3 * from, 3 * to)));
        from = to;
    }
    return Object.fromEntries(Object.keys(parts[0]).filter((key) => key !== 'events').map((key) => {
        const joined = new parts[0][key].constructor(parts.reduce((n, p) => n + p[key].length, 0));
        parts.reduce((at, p) => (joined.set(p[key], at), at + p[key].length), 0);
        return [key, joined];
    }));
}

describe('input adapter: WebAssembly against the native library', () => {
    let Resampler;
    let Session;
    before(async () => {
        ({ Resampler, Session } = await loadTrackerModule());
    });

    // Device rates around the grid's, each with its own axes.
    const CASES = [
        { rate: 1000, rateHz: 100, maxGapUs: 50000, axes: 'remote' },
        { rate: 250, rateHz: 100, maxGapUs: 50000, axes: 'browser' },
        { rate: 60, rateHz: 100, maxGapUs: 50000, axes: 'sdl' },
        { rate: 200, rateHz: 333, maxGapUs: 8000, axes: 'remote' },
    ];

    for (const { rate, ...options } of CASES) {
        describe(`${rate} Hz reports, ${options.rateHz} Hz grid, ${options.axes} axes`, () => {
            let reports;
            let native;
            before(() => {
                reports = generateReports({ rate, reports: 12000 });
                native = runNativeSession(reports, options);
            });

            test('the stream exercises drops, held gaps and non-finite reports', () => {
                const { dropped, heldGaps, nonFinite, samples } = native.counters;
                assert.ok(dropped > 0 && heldGaps > 0 && nonFinite > 0 && samples > 1000,
                    JSON.stringify(native.counters));
            });

            test('Session gives the same samples, outputs, events and counters', () => {
                const session = new Session(options);
                const out = session.push(reports.times, reports.values);
                assertSameColumns(out, native.out, TRACKED_KEYS);
                const end = session.finish();
                assert.deepEqual(end ? [...out.events, end] : out.events, native.events);
                assert.ok(native.events.length > 0, 'the stream should give events');
                assert.deepEqual(session.counters, native.counters);
                session.dispose();
            });

            test('Resampler gives the same samples whatever the batches', () => {
                for (const sizes of [[1], [7, 4096, 1, 5000], [reports.times.length]]) {
                    const resampler = new Resampler(options);
                    assertSameColumns(pushInBatches(resampler, reports, sizes), native.out,
                        GRID_KEYS);
                    assert.deepEqual(resampler.counters, native.counters);
                    resampler.dispose();
                }
            });

            test('a copy taken mid-stream continues like the original', () => {
                const at = 5003;
                const original = new Session(options);
                const head = original.push(reports.times.subarray(0, at),
                    reports.values.subarray(0, 3 * at));
                const copy = original.copy();
                const rest = [reports.times.subarray(at), reports.values.subarray(3 * at)];
                const expected = Object.fromEntries(TRACKED_KEYS.map((key) => {
                    const skip = head[key].length;
                    return [key, native.out[key].subarray(skip)];
                }));
                assertSameColumns(original.push(...rest), expected, TRACKED_KEYS);
                assertSameColumns(copy.push(...rest), expected, TRACKED_KEYS);
                original.dispose();
                copy.dispose();
            });
        });
    }
});

describe('input adapter wrapper', () => {
    let Resampler;
    let Session;
    before(async () => {
        ({ Resampler, Session } = await loadTrackerModule());
    });

    test('a steady 100 Hz remote stream comes out unchanged', () => {
        const times = Float64Array.from({ length: 300 }, (_, i) => 5e12 + 10000 * i);
        const values = stream.subarray(0, 900);
        const resampler = new Resampler();
        const out = resampler.push(times, values);
        assert.deepEqual(out.times, times);
        assert.deepEqual(bitsOf(out.values), bitsOf(values));
        resampler.dispose();
    });

    test('a long dropout is held, however many samples one report releases', () => {
        const resampler = new Resampler();
        const out = resampler.push([0, 100e6], [0.5, 0, 1, -0.5, 0, 1]); // 100 s apart
        assert.equal(out.times.length, 10001);
        assert.deepEqual(out.times, Float64Array.from({ length: 10001 }, (_, k) => 10000 * k));
        assert.deepEqual(Array.from(out.values.subarray(0, 6)), [0.5, 0, 1, 0.5, 0, 1]);
        assert.deepEqual(Array.from(out.values.subarray(-6)), [0.5, 0, 1, -0.5, 0, 1]);
        assert.equal(resampler.counters.heldGaps, 1);
        resampler.dispose();
    });

    test('refuses what the library refuses, saying why', () => {
        const mirrored = { sourceAxis: [0, 1, 2], sign: [1, 1, -1], unitsPerG: 1 };
        assert.throws(() => new Resampler({ axes: mirrored }), /mirror/i);
        assert.throws(() => new Resampler({ axes: 'upside-down' }), RangeError);
        assert.throws(() => new Session({ rateHz: 0 }), RangeError);
        assert.throws(() => new Session({ rateHz: 99.5 }), RangeError);
        assert.throws(() => new Session({ maxGapUs: -1 }), RangeError);
        assert.throws(() => new Resampler(new Session()), TypeError);
    });

    test('a custom map that rotates is taken', () => {
        const turned = { sourceAxis: [1, 0, 2], sign: [1, -1, 1], unitsPerG: 2 };
        const resampler = new Resampler({ axes: turned });
        const step = resampler.pushReport(0, 2, 4, 8);
        assert.equal(step.count, 1);
        assert.deepEqual(Array.from(step.values.subarray(0, 3)), [2, -1, 4]);
        resampler.dispose();
    });

    test('reset forgets the reports, keeping the options', () => {
        const input = new Session({ rateHz: 50 });
        const first = input.push([0, 40000], [0, 0, 1, 0, 0, 1]);
        input.reset();
        assert.equal(input.counters.accepted, 0);
        assert.deepEqual(input.push([0, 40000], [0, 0, 1, 0, 0, 1]), first);
        assert.equal(first.times.length, 3, 'grid at 0, 20000 and 40000 us');
        input.dispose();
        assert.throws(() => input.push([1], [0, 0, 1]), /disposed/);
    });
});

describe("the page's copies of the library's vocabulary", () => {
    // The page keeps labels, glyphs and colours per action next to the codes'
    // names; whatever names and codes it holds must be the library's.
    test('action names and code constants in actions.js match the library', async () => {
        const page = await import(pathToFileURL(join(siteDirectory(), 'actions.js')).href);
        for (const [exported, value] of Object.entries(page)) {
            const constant = exported.match(/^ACTION_([A-Z]+)$/);
            if (constant && typeof value === 'number') {
                assert.equal(ACTION_NAMES[value], constant[1].toLowerCase(), exported);
            }
            if (Array.isArray(value) && value.every((entry) => typeof entry?.name === 'string')) {
                assert.deepEqual(value.map((entry) => entry.name), ACTION_NAMES, exported);
            }
        }
    });
});
