// The page's reader and thresholds checked against the library and the
// tools in Node: the reader cases pexlan-replay and the native library are
// tested on, read by the module's reader, and the meter's thresholds against
// the library's constants (tracker.test.mjs checks its action names). Run by
// ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> node --test test/page.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { loadTrackerModule, siteDirectory } from './harness.js';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const READER_CASES = join(ROOT, 'tests/data/reader_cases.json');

const pageModule = (name) => import(pathToFileURL(join(siteDirectory(), name)).href);

// A case's expected value as the bits of the float the reader must give;
// null for NaN, whose payload is the library's business.
function expectedBits(value) {
    const special = { nan: NaN, inf: Infinity, '-inf': -Infinity };
    const number = value in special ? special[value] : value;
    return Number.isNaN(number) ? null : new Uint32Array(Float32Array.of(number).buffer)[0];
}

const bitsOf = (samples) => Array.from(new Uint32Array(samples.buffer, samples.byteOffset,
    samples.length), (bits, i) => (Number.isNaN(samples[i]) ? null : bits));

// The case's text as the bytes of a file.
const bytesOf = (c) => (c.encoding === 'latin-1'
    ? Uint8Array.from(c.input, (character) => character.charCodeAt(0))
    : new TextEncoder().encode(c.input));

// The case's options as readRecording takes them.
function optionsOf({ options = {} }) {
    const { time_unit: timeUnit, grid_rate_hz: gridRateHz, ...rest } = options;
    return { ...rest, timeUnit, gridRateHz };
}

describe('the page reads what pexlan-replay reads, with the library\'s reader', async () => {
    const { cases } = JSON.parse(readFileSync(READER_CASES, 'utf8'));
    await loadTrackerModule();
    const { readRecording, RecordingError } = await pageModule('recording.js');

    for (const c of cases) {
        test(c.name, () => {
            if (c.error) {
                assert.throws(() => readRecording(bytesOf(c), optionsOf(c)), (error) => {
                    assert.ok(error instanceof RecordingError, error.message);
                    assert.deepEqual(
                        { line: error.line, column: error.column, message: error.message },
                        { ...c.error, message: new RecordingError(c.error.line,
                            c.error.column, c.error.message).message });
                    return true;
                });
                return;
            }
            const recording = readRecording(bytesOf(c), optionsOf(c));
            assert.deepEqual(bitsOf(recording.samples), c.samples.flat().map(expectedBits));
            assert.deepEqual(recording.times && Array.from(recording.times), c.times_us ?? null);
            assert.deepEqual(recording.warnings, c.warnings ?? []);
        });
    }
});

// The library's constant `name` (in g) in one of its sources.
function libraryConstant(source, name) {
    const text = readFileSync(join(ROOT, 'src', source), 'utf8');
    const found = new RegExp(`constexpr float ${name} = ([0-9.]+)f;`).exec(text);
    assert.ok(found, `src/${source} should define ${name}`);
    return Number(found[1]);
}

test('the deviation meter marks the library\'s thresholds', async () => {
    const { THRESHOLDS } = await pageModule('thresholds.js');
    assert.deepEqual(THRESHOLDS.map((t) => t.g), [
        libraryConstant('thrust_detector.cpp', 'deviationFloor'),
        libraryConstant('stroke_tracker.cpp', 'joltDeviation'),
        libraryConstant('repeat_counter.cpp', 'strongLift'),
    ]);
    for (const { g, short, why } of THRESHOLDS) {
        assert.equal(Number(short), g);
        assert.ok(why.startsWith(`${g} g`), why);
    }
});

// The files a module reaches, itself included: its imports and the
// workers it starts (new URL('x.js', import.meta.url)), followed.
function reachedFrom(site, entry, reached = new Set()) {
    if (reached.has(entry)) {
        return reached;
    }
    reached.add(entry);
    const text = readFileSync(join(site, entry), 'utf8');
    const named = [...text.matchAll(/from '\.\/([\w.-]+\.js)'|new URL\('([\w.-]+\.(?:js|wasm))'/g)];
    for (const [, imported, url] of named) {
        if (url?.endsWith('.wasm')) {
            reached.add(url);
        } else {
            reachedFrom(site, imported ?? url, reached);
        }
    }
    return reached;
}

test('the offline copy keeps every file the page reaches, and no other', () => {
    const site = siteDirectory();
    const sw = readFileSync(join(site, 'sw.js'), 'utf8');
    const listed = JSON.parse(/const PAGE = (\[[^\]]*\]);/.exec(sw)[1].replace(/'/g, '"')
        .replace(/,\s*\]/, ']'));
    const reached = reachedFrom(site, 'app.js');
    assert.deepEqual([...listed].sort(),
        ['./', 'style.css', 'recordings.json', ...reached].sort());
});
