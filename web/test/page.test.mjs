// The page's own copies of what the library and the tools decide, checked
// against them in Node: its reader over the reader cases pexlan-replay is
// tested on, and its thresholds against the library's constants (tracker.test.mjs
// checks its action names). Run by ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> node --test test/page.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { siteDirectory } from './harness.js';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const READER_CASES = join(ROOT, 'tests/data/reader_cases.json');

const pageModule = (name) => import(pathToFileURL(join(siteDirectory(), name)).href);

// A case's expected value as the float the reader must give.
function expectedFloat(value) {
    const special = { nan: NaN, inf: Infinity, '-inf': -Infinity };
    return value in special ? special[value] : Math.fround(value);
}

describe('the page reads what pexlan-replay reads', async () => {
    const { cases } = JSON.parse(readFileSync(READER_CASES, 'utf8'));
    const { parseRecording, RecordingError } = await pageModule('recording.js');

    for (const c of cases) {
        test(c.name, () => {
            if (c.samples) {
                const { samples } = parseRecording(c.input);
                const expected = Float32Array.from(c.samples.flat().map(expectedFloat));
                // Bit for bit: -0 and NaN included.
                assert.deepEqual(new Uint32Array(samples.buffer),
                    new Uint32Array(expected.buffer), JSON.stringify(Array.from(samples)));
                return;
            }
            assert.throws(() => parseRecording(c.input), (error) => {
                assert.ok(error instanceof RecordingError, error.message);
                assert.deepEqual({ line: error.line, column: error.column },
                    { line: c.error.line, column: c.error.column }, error.message);
                assert.ok(error.message.includes(c.error.message),
                    `'${error.message}' should say '${c.error.message}'`);
                return true;
            });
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
