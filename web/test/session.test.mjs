// The event API of the JavaScript binding (Session) against the golden event
// files and the native library: the bundled sessions fed as steady samples,
// and rendered as a device would report them at 60, 250 and 1000 Hz. Run by
// ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_NATIVE_DRIVER=<driver> node --test
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
    TRACKED_KEYS, assertSameColumns, loadTrackerModule, runNativeSession, siteDirectory,
} from './harness.js';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const SESSIONS = join(ROOT, 'data/sessions');
const GOLDEN = join(ROOT, 'tests/golden');
const SESSION_RATE_HZ = 100; // the bundled sessions' steady rate
const US_PER_SECOND = 1e6;
const DEVICE_RATES_HZ = [60, 250, 1000];

let Session;
let ACTION_NAMES;

before(async () => {
    ({ Session, ACTION_NAMES } = await loadTrackerModule());
});

// The samples of a bundled session: a header line, then x, y, z in g.
function readSession(name) {
    const lines = readFileSync(join(SESSIONS, `${name}.csv`), 'utf8').trim().split('\n');
    return Float32Array.from(lines.slice(1).flatMap((line) => line.split(',').map(Number)));
}

// The golden events of a bundled session, as pexlan-replay --events writes
// them, with the peaks as the floats they print.
function readGolden(name) {
    const [, ...rows] = readFileSync(join(GOLDEN, `${name}.events.csv`), 'utf8').trim().split('\n');
    return rows.map((row) => {
        const [action, code, first, last, duration, peak, lift] = row.split(',');
        return {
            action, code: Number(code), first: Number(first), last: Number(last),
            duration: Number(duration), peakDeviation: Math.fround(Number(peak)),
            peakAbsLift: Math.fround(Number(lift)),
        };
    });
}

// A session's ends, in golden form; finish() ends the last one.
function endsOf(session, events) {
    const end = session.finish();
    return (end ? [...events, end] : events).filter((e) => e.phase === 'end').map((e) => ({
        action: ACTION_NAMES[e.action], code: e.action, first: e.firstIndex, last: e.lastIndex,
        duration: e.durationSamples, peakDeviation: e.peakDeviation, peakAbsLift: e.peakAbsLift,
    }));
}

// A steady session as a device reporting at rateHz would give it: each
// report at its own whole microsecond, its values interpolated between the
// session's samples, as a sensor samples the same motion at another rate.
function asReported(samples, rateHz, startUs = 1234567) {
    const count = samples.length / 3;
    const spanUs = ((count - 1) * US_PER_SECOND) / SESSION_RATE_HZ;
    const reports = Math.floor((spanUs * rateHz) / US_PER_SECOND) + 1;
    const times = new Float64Array(reports);
    const values = new Float32Array(3 * reports);
    for (let k = 0; k < reports; ++k) {
        const offsetUs = Math.round((k * US_PER_SECOND) / rateHz);
        const position = (offsetUs * SESSION_RATE_HZ) / US_PER_SECOND;
        const i = Math.floor(position);
        const j = Math.min(i + 1, count - 1);
        times[k] = startUs + offsetUs;
        for (let axis = 0; axis < 3; ++axis) {
            const a = samples[3 * i + axis];
            values[3 * k + axis] = a + (samples[3 * j + axis] - a) * (position - i);
        }
    }
    return { times, values };
}

const bundled = readdirSync(SESSIONS).filter((f) => f.endsWith('.csv')).map((f) => f.slice(0, -4));

describe('Session events of the bundled sessions', () => {
    test('there are bundled sessions with golden events', () => {
        assert.ok(bundled.length >= 3, bundled.join());
    });

    for (const name of bundled) {
        test(`${name}, fed as steady samples, gives the golden events`, () => {
            const session = new Session();
            const { events } = session.pushSteady(readSession(name));
            assert.deepEqual(endsOf(session, events), readGolden(name));
            session.dispose();
        });

        for (const rateHz of DEVICE_RATES_HZ) {
            test(`${name}, reported at ${rateHz} Hz, gives the native library's samples and ` +
                'events, in one call or one report at a time', () => {
                const reports = asReported(readSession(name), rateHz);
                const options = { rateHz: 100, maxGapUs: 50000, axes: 'remote' };
                const native = runNativeSession(reports, options);
                assert.ok(native.events.length >= 2, 'the stream should give events');

                const batch = new Session(options);
                const out = batch.push(reports.times, reports.values);
                assertSameColumns(out, native.out, TRACKED_KEYS);
                const end = batch.finish();
                assert.deepEqual(end ? [...out.events, end] : out.events, native.events);

                const single = new Session(options);
                const events = [];
                const actions = [];
                for (let k = 0; k < reports.times.length; ++k) {
                    const v = reports.values;
                    const step = single.pushReport(reports.times[k], v[3 * k], v[3 * k + 1],
                        v[3 * k + 2]);
                    actions.push(...step.action.subarray(0, step.count));
                    events.push(...step.events);
                }
                const last = single.finish();
                assert.deepEqual(actions, Array.from(native.out.action));
                assert.deepEqual(last ? [...events, last] : events, native.events);
                batch.dispose();
                single.dispose();
            });
        }
    }
});

describe('Session event model', () => {
    test('an onset comes with the grid sample where its action first appears', () => {
        const session = new Session();
        const samples = readSession('mixed_session');
        let previous = 0;
        for (let i = 0; i < samples.length / 3; ++i) {
            const step = session.pushSteady(samples.subarray(3 * i, 3 * i + 3), [10000 * i]);
            const [action] = step.action;
            const onsets = step.events.filter((e) => e.phase === 'onset');
            if (action !== 0 && action !== previous) {
                assert.deepEqual(onsets.map((e) => [e.action, e.firstIndex, e.lastIndex, e.firstUs]),
                    [[action, i, i, 10000 * i]], `sample ${i}`);
            } else {
                assert.deepEqual(onsets, [], `sample ${i}`);
            }
            previous = action;
        }
        session.dispose();
    });

    test('a stream cut in the middle of an event gives that event at its end', () => {
        const samples = readSession('mixed_session');
        const [first] = readGolden('mixed_session');
        const cut = first.first + 5;
        const session = new Session();
        const { events } = session.pushSteady(samples.subarray(0, 3 * cut));
        assert.deepEqual(events.map((e) => e.phase), ['onset']);
        assert.equal(session.openEvent.lastIndex, cut - 1);
        const end = session.finish();
        assert.deepEqual([end.phase, end.action, end.firstIndex, end.lastIndex],
            ['end', first.code, first.first, cut - 1]);
        assert.equal(session.openEvent, null);
        assert.equal(session.finish(), null, 'nothing is left open');
        session.dispose();
    });

    test('steady samples with and without times give the same events', () => {
        const samples = readSession('tennis_rally');
        const times = Array.from({ length: samples.length / 3 }, (_, i) => 10000 * i);
        const timed = new Session().pushSteady(samples, times).events;
        const untimed = new Session().pushSteady(samples).events;
        assert.deepEqual(untimed, timed.map((e) => ({ ...e, firstUs: 0, lastUs: 0 })));
    });

    test('report times that are not whole microseconds are refused, saying why', () => {
        const session = new Session();
        assert.throws(() => session.pushReport(0.5, 0, 0, 1), /whole microseconds/);
        assert.throws(() => session.push([2 ** 53], [0, 0, 1]), /whole microseconds/);
        assert.throws(() => session.pushSteady([0, 0, 1, 0], [0]), TypeError);
        session.dispose();
    });

    test('a report stream allocates nothing per report', () => {
        // With a young generation of 1 MB, one 16-byte object per report
        // would fill it a dozen times over, and a typed array per report a
        // few hundred times. The JIT compiles on the main thread, so the
        // count does not depend on the machine's load.
        const probe = join(dirname(fileURLToPath(import.meta.url)), 'allocation-probe.mjs');
        const result = spawnSync(process.execPath, ['--max-semi-space-size=1',
            '--no-concurrent-recompilation', probe, siteDirectory()], { encoding: 'utf8' });
        assert.equal(result.status, 0, result.stderr);
        const { reports, scavenges } = JSON.parse(result.stdout);
        assert.ok(reports >= 1000000, result.stdout);
        assert.ok(scavenges <= 2, `${scavenges} young-generation collections: ${result.stdout}`);
    });
});
