// The page in headless Chromium: live mode fed with synthetic devicemotion
// events, replay mode with bundled and dropped recordings, offline use, and
// screenshots for a person to look at. Run by ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_NATIVE_DRIVER=<driver>
//   PEXLAN_WEB_ARTIFACTS=<folder for screenshots> node --test test/browser.test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

import {
    loadTrackerModule, nativeEvents, requiredVariable, runNative, siteDirectory,
} from './harness.js';
import { MotionScript, toFloat32Samples, trackerAxes } from './motions.js';

const require = createRequire(import.meta.url);
const CHROMIUM = process.env.PEXLAN_WEB_CHROMIUM ?? '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
    '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
const SERVER = join(dirname(fileURLToPath(import.meta.url)), '../../scripts/web-server.mjs');
const ACTION = { sideNegative: 1, sidePositive: 2, liftNegative: 3, liftPositive: 4, thrust: 5 };
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 900 };
const SUITE_TIMEOUT_MS = 120000; // a hang fails here, with its test named
const CPU_SLOWDOWN = 4; // Chromium's CPU throttling, as a slow phone
const TRACE_MS = 2000; // traced while the page plays
// One layout a frame; the slack is for the once-a-second status line.
const LAYOUTS_PER_FRAME = 1.1;

let site;
let server;
let baseUrl;
let context;
let artifacts;

async function loadPlaywright() {
    try {
        return await import('playwright-core');
    } catch (error) {
        throw new Error(`playwright-core is missing: run 'npm ci' in web/ (${error.message})`);
    }
}

// Starts the page's own server on a free port; resolves to its address.
function startServer() {
    return new Promise((resolve, reject) => {
        server = spawn(process.execPath, [SERVER, site, '--port', '0'], {
            stdio: ['ignore', 'pipe', 'inherit'],
        });
        server.on('error', reject);
        server.on('exit', (code) => reject(new Error(`web server exited with ${code}`)));
        server.stdout.setEncoding('utf8');
        server.stdout.once('data', (line) => {
            const url = /https?:\/\/\S+/.exec(line)?.[0];
            return url ? resolve(url) : reject(new Error(`web server said: ${line}`));
        });
    });
}

let chromium;
const profiles = []; // { profile, directory } of every browser started

// A browser with a fresh profile: nothing cached, no service worker, as a
// first-time visitor comes.
async function freshProfile() {
    const directory = mkdtempSync(join(tmpdir(), 'pexlan-web-chromium-'));
    const profile = await chromium.launchPersistentContext(directory, {
        executablePath: CHROMIUM,
        args: CHROMIUM_FLAGS,
        headless: true,
        viewport: DESKTOP,
    });
    profile.setDefaultTimeout(10000);
    profiles.push({ profile, directory });
    return profile;
}

before(async () => {
    site = siteDirectory();
    artifacts = requiredVariable('PEXLAN_WEB_ARTIFACTS', 'the folder for screenshots');
    mkdirSync(artifacts, { recursive: true });
    if (!existsSync(CHROMIUM)) {
        throw new Error(`${CHROMIUM} not found: install Debian's chromium (apt-get install chromium)`);
    }
    ({ chromium } = await loadPlaywright());
    baseUrl = await startServer();
    context = await freshProfile();
});

after(async () => {
    for (const { profile, directory } of profiles) {
        await profile.close();
        rmSync(directory, { recursive: true, force: true });
    }
    server?.removeAllListeners('exit');
    server?.kill();
});

// A page that fails the test on any script error or console error.
async function openPage(hash, viewport = DESKTOP, profile = context) {
    const page = await profile.newPage();
    await page.setViewportSize(viewport);
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            problems.push(`console error: ${message.text()}`);
        }
    });
    await page.goto(`${baseUrl}${hash}`);
    await page.waitForSelector('body[data-ready="true"]');
    page.problems = problems;
    page.assertNoProblems = () => assert.deepEqual(problems, []);
    return page;
}

const waitForSample = (page, index) => page.waitForFunction(
    (i) => document.getElementById('sample-index').textContent === String(i), index);

// Waits until the replay status shows the named recording loaded (not
// progress while it loads) and the page at its first sample.
const waitForLoaded = (page, name) => page.waitForFunction((n) =>
    document.getElementById('replay-status').textContent.startsWith(`${n}: `) &&
    document.getElementById('replay-status').textContent.includes(' in all') &&
    document.getElementById('sample-index').textContent === '0', name);

const shownAction = (page) => page.locator('#action').getAttribute('data-action');

async function shownEvents(page) {
    return page.locator('#event-log tr:not(.ongoing)').evaluateAll((rows) => rows.map((row) => ({
        event: row.dataset.event,
        first: Number(row.dataset.first),
        last: Number(row.dataset.last),
        peakDeviation: Number(row.dataset.peakDeviation),
    })));
}

async function screenshot(page, name) {
    await page.screenshot({ path: join(artifacts, name), fullPage: true });
}

// Dispatches devicemotion events for the readings at the given times (ms on
// the page's clock), as a sensor reporting at its own rate would; leaves
// the times in µs, as the page takes them, in window.lastMotionTimes.
function dispatchMotionAt(page, readings, timesMs) {
    return page.evaluate(([list, times]) => {
        window.lastMotionTimes = list.map((reading, k) => {
            const event = new DeviceMotionEvent('devicemotion', {
                accelerationIncludingGravity: reading, interval: 10,
            });
            Object.defineProperty(event, 'timeStamp', { value: times[k] });
            window.dispatchEvent(event);
            return Math.round(event.timeStamp * 1000);
        });
    }, [readings, timesMs]);
}

// Report times from `fromMs`, every `periodMs` with `jitterMs` of seeded jitter.
function reportTimes(count, { fromMs, periodMs = 10, jitterMs = 0 }) {
    let seed = 12345;
    const wobble = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return (seed / 2147483648 - 0.5) * 2 * jitterMs;
    };
    return Array.from({ length: count }, (_, k) => fromMs + k * periodMs + wobble());
}

const dispatchMotion = (page, readings, timing) =>
    dispatchMotionAt(page, readings, reportTimes(readings.length, timing));

// What the page's resampler makes of reports at times (µs) with readings:
// the samples the tracker is fed, for the native replay tool.
async function resampledSamples(times, samples) {
    const { Resampler } = await loadTrackerModule();
    const resampler = new Resampler({ rateHz: 100, axes: 'remote' });
    const { values } = resampler.push(Float64Array.from(times), samples);
    resampler.dispose();
    return values;
}

describe('live mode', { timeout: SUITE_TIMEOUT_MS }, () => {
    // A person holding the phone like a remote: tilts, strokes in all four
    // directions, a stab forward and a pumped lift.
    const script = new MotionScript(3).hold(30, { pitch: 0.5 }).hold(30, { roll: 0.5 }).hold(40);
    const marks = {};
    for (const direction of ['right', 'left', 'up', 'down']) {
        marks[direction] = script.readings.length;
        script.move(direction).hold(40);
    }
    marks.thrust = script.readings.length;
    script.thrust().hold(40).pump(4).hold(40);
    const readings = script.readings;

    let page;
    let native;
    let sent = 0;

    // Sends readings up to and including `index`, then waits for the page to
    // show that sample.
    // Exactly 100 reports a second, so the grid takes every report as it is.
    async function sendThrough(index) {
        await dispatchMotion(page, readings.slice(sent, index + 1), { fromMs: 1000 + 10 * sent });
        sent = index + 1;
        await waitForSample(page, index);
    }

    // The sample, two into the movement's action, where the page must show it.
    function sampleShowing(mark, action) {
        const first = native.action.findIndex((a, i) => i >= mark && a === action);
        assert.ok(first >= 0 && native.action[first + 2] === action,
            `the scripted movement at ${mark} should give action ${action} natively`);
        return first + 2;
    }

    before(async () => {
        native = runNative(toFloat32Samples(readings));
        page = await openPage('#live', PHONE);
        await page.locator('#live-flip').setChecked(false);
    });

    after(() => page?.close());

    test('starts listening without asking, as Chromium needs no permission', async () => {
        assert.match(await page.locator('#live-status').textContent(), /Waiting for motion data/);
        assert.equal(await page.locator('#live-start').isHidden(), true);
    });

    test('raising the top edge is positive pitch, lowering the right edge positive roll', async () => {
        await sendThrough(29);
        assert.match(await page.locator('#pitch').textContent(), /^28\.\d°$/);
        await sendThrough(59);
        assert.match(await page.locator('#roll').textContent(), /^28\.\d°$/);
    });

    test('a swing to the right shows side +, the other directions their own', async () => {
        const expected = {
            right: ACTION.sidePositive, left: ACTION.sideNegative,
            up: ACTION.liftPositive, down: ACTION.liftNegative,
        };
        for (const [direction, action] of Object.entries(expected)) {
            await sendThrough(sampleShowing(marks[direction], action));
            assert.equal(await shownAction(page), String(action), direction);
        }
        assert.equal(await page.locator('#action-label').textContent(), 'Lift −');
    });

    test('a stab forward shows a thrust', async () => {
        await sendThrough(sampleShowing(marks.thrust, ACTION.thrust));
        assert.equal(await shownAction(page), String(ACTION.thrust));
        assert.equal(await page.locator('#action-label').textContent(), 'Thrust');
    });

    test('the event log lists exactly the native library events', async () => {
        await sendThrough(readings.length - 1);
        const expected = nativeEvents(toFloat32Samples(readings));
        assert.deepEqual(expected.map((e) => e.event), ['stroke side+', 'stroke side-',
            'stroke lift+', 'stroke lift-', 'thrust', 'stroke lift+', 'repeat']);
        assert.deepEqual(await shownEvents(page), expected);
        assert.equal(await shownAction(page), '0');
        // One naming: the log calls actions what the big display calls them.
        assert.deepEqual(await page.locator('#event-log td:nth-child(2)').allTextContents(),
            ['Side +', 'Side −', 'Lift +', 'Lift −', 'Thrust', 'Lift +', 'Repeat']);
        await screenshot(page, 'live-phone.png');
        page.assertNoProblems();
    });

    test('reports at 250 Hz with jitter are resampled to 100 Hz, showing the input rate', async () => {
        await page.locator('#live-reset').click();
        const fast = new MotionScript(9).hold(100).move('right', { samples: 15 }).hold(100)
            .thrust({ samples: 12 }).hold(150).readings;
        const fromMs = 100000;
        await dispatchMotion(page, fast, { fromMs, periodMs: 4, jitterMs: 1 });
        const times = await page.evaluate(() => window.lastMotionTimes);
        const expected = nativeEvents(await resampledSamples(times, toFloat32Samples(fast)));
        assert.deepEqual(expected.map((e) => e.event), ['stroke side+', 'thrust']);
        await page.waitForFunction((n) => document.getElementById('event-count').textContent ===
            String(n), expected.length);
        assert.deepEqual(await shownEvents(page), expected);
        await page.waitForFunction(() => /input 2[45]\d reports\/s, resampled to 100 Hz/.test(
            document.getElementById('live-status').textContent));
        page.assertNoProblems();
    });
});

describe('live mode, the input side', { timeout: SUITE_TIMEOUT_MS }, () => {
    let page;

    before(async () => {
        page = await openPage('#live', PHONE);
    });

    after(() => page?.close());

    // The status line is rewritten once a second: waits for the words wanted.
    async function waitForStatus(pattern) {
        try {
            await page.waitForFunction((source) =>
                new RegExp(source).test(document.getElementById('live-status').textContent),
            pattern.source);
        } catch (error) {
            const shown = await page.locator('#live-status').textContent();
            throw new Error(`the live status should match ${pattern}: it says '${shown}'`);
        }
    }

    // What the page's tracker is fed for reports at times (µs): the
    // resampled samples and the native events in them.
    async function expectedFrom(times, readings) {
        const samples = await resampledSamples(times, toFloat32Samples(readings));
        return { last: samples.length / 3 - 1, events: nativeEvents(samples) };
    }

    for (const rateHz of [60, 100, 250]) {
        test(`reports at ${rateHz} Hz are counted, resampled to 100 Hz and tracked`, async () => {
            await page.locator('#live-reset').click();
            // A second still, a 60 ms swing each way, a second still.
            const readings = new MotionScript(rateHz).hold(rateHz).move('right', {
                samples: Math.round(0.06 * rateHz) }).hold(rateHz).readings;
            // A report carries the time before it, as sensors sometimes repeat
            // one: it is dropped and counted, and the gap it leaves (two
            // periods, under 50 ms) is bridged.
            const timesMs = reportTimes(readings.length, { fromMs: 5000, periodMs: 1000 / rateHz,
                jitterMs: 0.1 * 1000 / rateHz });
            timesMs[40] = timesMs[39];
            await dispatchMotionAt(page, readings, timesMs);
            const times = await page.evaluate(() => window.lastMotionTimes);
            const expected = await expectedFrom(times, readings);
            await waitForSample(page, expected.last);
            assert.deepEqual(await shownEvents(page), expected.events);
            assert.deepEqual(expected.events.map((e) => e.event), ['stroke side+']);
            const rate = `${rateHz - 1}|${rateHz}|${rateHz + 1}`;
            await waitForStatus(new RegExp(`^input (${rate}) reports/s, resampled to 100 Hz · ` +
                '1 report dropped · 0 gaps held'));
            page.assertNoProblems();
        });
    }

    test('a tab back from the background holds its silence, cut to a second', async () => {
        await page.locator('#live-reset').click();
        const before = new MotionScript(7).hold(50).readings;
        const afterwards = new MotionScript(8).hold(20).move('left').hold(40).readings;
        // An hour in the background between the two runs of reports.
        const hourMs = 3600 * 1000;
        await dispatchMotion(page, before, { fromMs: 2000 });
        // The status, rewritten once a second, catches up even when no
        // report follows.
        await waitForStatus(/ · 50 samples so far$/);
        await dispatchMotion(page, afterwards, { fromMs: 2000 + 490 + hourMs });
        // As the page sees it: the silence cut to 1 s, held at the last
        // reading before it.
        const times = [
            ...reportTimes(before.length, { fromMs: 2000 }),
            ...reportTimes(afterwards.length, { fromMs: 2000 + 490 + 1000 }),
        ].map((t) => Math.round(t * 1000));
        const expected = await expectedFrom(times, [...before, ...afterwards]);
        // 50 samples, 100 held (the last of them the first report back), then
        // one per report.
        assert.equal(expected.last, 50 + 100 + afterwards.length - 2);
        await waitForSample(page, expected.last);
        assert.deepEqual(await shownEvents(page), expected.events);
        await waitForStatus(/ · 0 reports dropped · 1 gap held · /);
        page.assertNoProblems();
    });

    // The page's listeners on window, from the browser's debugger.
    async function windowListeners() {
        const cdp = await page.context().newCDPSession(page);
        const { result } = await cdp.send('Runtime.evaluate', { expression: 'window' });
        const { listeners } = await cdp.send('DOMDebugger.getEventListeners',
            { objectId: result.objectId });
        await cdp.detach();
        return listeners.map((l) => l.type);
    }

    test('stops listening to the sensor in replay, and listens again on return', async () => {
        await page.locator('#live-reset').click();
        await dispatchMotion(page, new MotionScript(4).hold(10).readings, { fromMs: 900000 });
        await waitForSample(page, 9);
        assert.ok((await windowListeners()).includes('devicemotion'));
        const showMode = (mode) => page.evaluate(async (m) => {
            location.hash = `#${m}`;
            await new Promise((resolve) => addEventListener('hashchange', resolve, { once: true }));
        }, mode);
        await showMode('replay');
        assert.ok(!(await windowListeners()).includes('devicemotion'), 'replay mode listens');
        // Reports while away reach nothing.
        await dispatchMotion(page, new MotionScript(5).hold(30).readings, { fromMs: 900100 });
        await showMode('live');
        assert.ok((await windowListeners()).includes('devicemotion'));
        await page.waitForFunction(() => document.getElementById('sample-index').textContent === '9');
        // Held from the last report before replay: 11 samples to 900200 ms.
        // Had the reports in replay been taken, this one would be dropped.
        await dispatchMotion(page, new MotionScript(6).hold(1).readings, { fromMs: 900200 });
        await waitForSample(page, 9 + 11);
        page.assertNoProblems();
    });
});

describe('replay mode', { timeout: SUITE_TIMEOUT_MS }, () => {
    let page;
    let recordings;
    let parseRecording;

    before(async () => {
        recordings = JSON.parse(readFileSync(join(site, 'recordings.json'), 'utf8'));
        ({ parseRecording } = await import(pathToFileURL(join(site, 'recording.js')).href));
        page = await openPage('#replay');
    });

    after(() => page?.close());

    const expectedEventsOf = (text) => nativeEvents(parseRecording(text).samples);

    test('offers every bundled recording', async () => {
        assert.ok(recordings.length > 0, 'at least one bundled recording');
        const offered = await page.locator('#replay-choice option').evaluateAll(
            (options) => options.map((o) => o.value).filter(Boolean));
        assert.deepEqual(offered, recordings.map((r) => r.url));
    });

    // Chooses a recording and shows its first sample; choosing the one
    // shown keeps it, where it is.
    async function choose(url) {
        await page.locator('#replay-choice').selectOption(url);
        await page.locator('#replay-start').click();
        await waitForLoaded(page, url.split('/').pop());
        return page.locator('#replay-position').getAttribute('max');
    }

    const expectedEventsAt = (url) => expectedEventsOf(readFileSync(join(site, url), 'utf8'));

    test('plays a bundled recording to the end, logging the native library events', async () => {
        const { url } = recordings[0];
        const last = await choose(url);
        await page.locator('#replay-rate').selectOption('2000');
        await page.locator('#replay-play').click();
        await waitForSample(page, last);
        assert.equal(await page.locator('#replay-play').textContent(), 'Play');
        const expected = expectedEventsAt(url);
        assert.ok(expected.length > 0, `${url} should hold some events`);
        assert.deepEqual(await shownEvents(page), expected);
    });

    test('the event log of every bundled recording matches the native library', async () => {
        for (const { url } of recordings) {
            const last = await choose(url);
            await page.locator('#replay-end').click();
            await waitForSample(page, last);
            assert.deepEqual(await shownEvents(page), expectedEventsAt(url), url);
        }
    });

    test('steps one sample at a time and seeks back', async () => {
        await page.locator('#replay-start').click();
        await page.locator('#replay-forward').click();
        await page.locator('#replay-forward').click();
        await waitForSample(page, 2);
        await page.locator('#replay-back').click();
        await waitForSample(page, 1);
        assert.equal(await page.locator('#event-count').textContent(), '0');
    });

    test('resamples a picked file with a time column to 100 Hz, and says so', async () => {
        // About 62 reports a second, with times in milliseconds.
        const readings = new MotionScript(5).hold(20).move('left').hold(30).readings;
        const times = readings.map((r, i) => i * 16);
        const text = 'time,x,y,z\n' + readings.map((r, i) =>
            [times[i], -r.x / 9.80665, -r.y / 9.80665, r.z / 9.80665].join(',')).join('\n');
        await page.locator('#replay-file').setInputFiles({
            name: 'picked.csv', mimeType: 'text/csv', buffer: Buffer.from(text),
        });
        await waitForLoaded(page, 'picked.csv');
        assert.match(await page.locator('#replay-status').textContent(),
            /time column in ms \(from its steps\), input 6\d reports\/s, resampled to 100 Hz/);
        await page.locator('#replay-end').click();
        await waitForSample(page, await page.locator('#replay-position').getAttribute('max'));
        const expected = nativeEvents(await resampledSamples(times.map((t) => t * 1000),
            parseRecording(text).samples));
        assert.deepEqual(await shownEvents(page), expected);
        assert.deepEqual((await shownEvents(page)).map((e) => e.event), ['stroke side-']);
        assert.match(await page.locator('#replay-status').textContent(), / 1 event in all /);
    });

    test('loads a dropped file, and names the line and column of a bad one', async () => {
        const drop = (name, text) => page.evaluate(([n, t]) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([t], n, { type: 'text/csv' }));
            window.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, cancelable: true }));
            window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
        }, [name, text]);
        await drop('dropped.csv', '0 0 1\n0 0 1\n0 0 1\n');
        await waitForLoaded(page, 'dropped.csv');
        assert.equal(await page.locator('#replay-position').getAttribute('max'), '2');
        await drop('broken.csv', 'x,y,z\n0,0,1\n0,zero,1\n');
        await page.waitForFunction(() =>
            document.getElementById('replay-status').classList.contains('error'));
        assert.equal(await page.locator('#replay-status').textContent(),
            "broken.csv: line 3, column 3: expected a number for y, found 'zero'. " +
            'dropped.csv is still loaded.');
        await drop('empty.csv', '');
        await page.waitForFunction(() =>
            document.getElementById('replay-status').textContent.startsWith('empty.csv'));
        assert.equal(await page.locator('#replay-status').textContent(),
            'empty.csv: the file is empty. dropped.csv is still loaded.');
    });

    test('after a bad file, the list still names the recording that stays loaded', async () => {
        const { url } = recordings[0];
        await choose(url);
        await page.locator('#replay-file').setInputFiles({
            name: 'bad.csv', mimeType: 'text/csv', buffer: Buffer.from('x;y;z\n0,5;0;1\n'),
        });
        await page.waitForFunction(() =>
            document.getElementById('replay-status').textContent.startsWith('bad.csv'));
        assert.match(await page.locator('#replay-status').textContent(),
            new RegExp(`decimal commas.*${url.split('/').pop()} is still loaded\\.$`));
        assert.equal(await page.locator('#replay-choice').inputValue(), url);
    });

    test('looks right on a desktop screen', async () => {
        const { url } = recordings[0];
        const max = Number(await choose(url));
        // A few samples into the first thrust, or most of the way through.
        const events = expectedEventsAt(url);
        const thrust = events.find((e) => e.event === 'thrust');
        const position = thrust ? thrust.first + 3 : Math.round(max * 0.9);
        await page.locator('#replay-position').fill(String(position));
        await waitForSample(page, position);
        await screenshot(page, 'replay-desktop.png');
        page.assertNoProblems();
    });
});

// Plays the loaded recording to its end at the fastest rate.
async function playToEnd(page) {
    const last = await page.locator('#replay-position').getAttribute('max');
    await page.locator('#replay-rate').selectOption('2000');
    await page.locator('#replay-play').click();
    await waitForSample(page, last);
    await page.waitForFunction(() => document.getElementById('replay-play').textContent === 'Play');
}

describe('event log', { timeout: SUITE_TIMEOUT_MS }, () => {
    test('follows new events only while the visitor is at the bottom', async () => {
        const page = await openPage('#replay');
        const script = new MotionScript(21).hold(40);
        for (let k = 0; k < 24; ++k) {
            script.move(['right', 'left', 'up', 'down'][k % 4]).hold(40);
        }
        const text = script.readings.map((r) => trackerAxes(r).join(',')).join('\n');
        await page.locator('#replay-file').setInputFiles({
            name: 'many.csv', mimeType: 'text/csv', buffer: Buffer.from(text),
        });
        await waitForLoaded(page, 'many.csv');
        const log = page.locator('#log-scroll');
        const where = () => log.evaluate((l) => ({
            top: l.scrollTop, bottom: l.scrollHeight - l.clientHeight,
            events: Number(document.getElementById('event-count').textContent),
        }));
        const scrollTo = (top) => log.evaluate((l, t) => new Promise((resolve) => {
            l.addEventListener('scroll', resolve, { once: true });
            l.scrollTop = t;
        }), top);

        await playToEnd(page);
        let shown = await where();
        assert.ok(shown.events >= 20 && shown.bottom > 0, JSON.stringify(shown));
        assert.ok(shown.top >= shown.bottom - 1, `at the end of a fresh log: ${JSON.stringify(shown)}`);

        await scrollTo(0);
        await page.locator('#replay-start').click();
        await playToEnd(page);
        shown = await where();
        assert.equal(shown.top, 0, 'scrolled back, the log stays where the visitor put it');

        await scrollTo(shown.bottom);
        await page.locator('#replay-start').click();
        await playToEnd(page);
        shown = await where();
        assert.ok(shown.top >= shown.bottom - 1, `back at the bottom, it follows: ${JSON.stringify(shown)}`);
        page.assertNoProblems();
        await page.close();
    });
});

describe('keyboard, after the mouse', { timeout: SUITE_TIMEOUT_MS }, () => {
    let page;
    let recordings;

    before(async () => {
        recordings = JSON.parse(readFileSync(join(site, 'recordings.json'), 'utf8'));
        page = await openPage('#replay');
    });

    after(() => page?.close());

    const scrolled = () => page.evaluate(() => window.scrollY);

    test('after a recording is chosen from the list, → steps instead of choosing the next', async () => {
        const choice = page.locator('#replay-choice');
        await choice.focus();
        await choice.selectOption(recordings[0].url);
        await waitForLoaded(page, recordings[0].url.split('/').pop());
        await page.keyboard.press('ArrowRight');
        await page.keyboard.press('ArrowRight');
        await waitForSample(page, 2);
        assert.equal(await choice.inputValue(), recordings[0].url);
    });

    test('after clicking Play, ← → step and Home End seek without scrolling the page', async () => {
        await page.locator('#replay-play').click();
        await page.keyboard.press('ArrowLeft');
        assert.equal(await page.locator('#replay-play').textContent(), 'Play');
        await page.keyboard.press('End');
        await waitForSample(page, await page.locator('#replay-position').getAttribute('max'));
        assert.equal(await scrolled(), 0);
        await page.keyboard.press('Home');
        await waitForSample(page, 0);
        await page.keyboard.press('ArrowRight');
        await waitForSample(page, 1);
        assert.equal(await scrolled(), 0);
    });

    test('after clicking a mode link, Space plays instead of scrolling the page', async () => {
        await page.locator('a[data-mode=live]').click();
        await page.waitForFunction(() => document.body.dataset.mode === 'live');
        await page.locator('a[data-mode=replay]').click();
        await page.waitForFunction(() => document.body.dataset.mode === 'replay');
        await page.keyboard.press(' ');
        assert.equal(await page.locator('#replay-play').textContent(), 'Pause');
        await page.keyboard.press(' ');
        assert.equal(await page.locator('#replay-play').textContent(), 'Play');
        assert.equal(await scrolled(), 0);
    });

    test('after clicking the slider, Space plays and pauses without scrolling the page', async () => {
        await page.locator('#replay-rate').selectOption('10');
        await page.locator('#replay-position').click();
        await page.keyboard.press(' ');
        assert.equal(await page.locator('#replay-play').textContent(), 'Pause');
        await page.keyboard.press(' ');
        assert.equal(await page.locator('#replay-play').textContent(), 'Play');
        assert.equal(await scrolled(), 0);
    });

    test('Tab reaches every control, and Open CSV opens the file picker from the keyboard', async () => {
        await page.evaluate(() => document.activeElement?.blur());
        const reached = [];
        for (let k = 0; k < 20; ++k) {
            await page.keyboard.press('Tab');
            reached.push(await page.evaluate(() =>
                document.activeElement.id || document.activeElement.dataset.mode || ''));
        }
        for (const id of ['live', 'replay', 'replay-choice', 'replay-open', 'replay-start',
            'replay-back', 'replay-play', 'replay-forward', 'replay-end', 'replay-rate',
            'replay-position', 'log-scroll']) {
            assert.ok(reached.includes(id), `Tab should reach ${id}; it reached ${reached}`);
        }
        const chooser = page.waitForEvent('filechooser');
        await page.locator('#replay-open').focus();
        await page.keyboard.press('Enter');
        assert.ok(await chooser, 'Enter on Open CSV should open the file picker');
        page.assertNoProblems();
    });
});

describe('screen readers', { timeout: SUITE_TIMEOUT_MS }, () => {
    let page;

    before(async () => {
        page = await openPage('#replay');
        await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
    });

    after(() => page?.close());

    test('only the announcer is a live region, and it speaks once per event, not per frame', async () => {
        const live = await page.locator('[aria-live], [role=status], [role=alert], [role=log], ' +
            '[role=marquee], [role=timer]').evaluateAll((regions) => regions.map((r) => r.id));
        assert.deepEqual(live, ['announcer']);
        await page.locator('#replay-start').click();
        await page.evaluate(() => {
            window.announcements = [];
            const region = document.getElementById('announcer');
            new MutationObserver(() => window.announcements.push(region.textContent))
                .observe(region, { childList: true, characterData: true, subtree: true });
        });
        await playToEnd(page);
        const announced = await page.evaluate(() => window.announcements);
        const events = Number(await page.locator('#event-count').textContent());
        assert.ok(events > 0);
        assert.ok(announced.length >= 1 && announced.length <= events,
            `expected at most ${events} announcements, got ${announced.length}: ${announced}`);
    });

    for (const [mode, viewport] of [['replay', DESKTOP], ['live', PHONE]]) {
        test(`axe finds nothing to fix in ${mode} mode`, async () => {
            await page.setViewportSize(viewport);
            await page.evaluate((m) => {
                location.hash = `#${m}`;
            }, mode);
            await page.waitForFunction((m) => document.body.dataset.mode === m, mode);
            const { violations } = await page.evaluate(() => window.axe.run());
            assert.deepEqual(violations.map((v) =>
                `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), []);
        });
    }
});

describe('small screens', { timeout: SUITE_TIMEOUT_MS }, () => {
    for (const viewport of [{ width: 320, height: 568 }, PHONE]) {
        test(`nothing overflows at ${viewport.width}×${viewport.height}, in either mode`, async () => {
            const page = await openPage('#replay', viewport);
            await page.locator('#replay-end').click();
            await waitForSample(page, await page.locator('#replay-position').getAttribute('max'));
            const overflowing = await page.evaluate(() => {
                const wide = [];
                if (document.documentElement.scrollWidth > window.innerWidth) {
                    wide.push('the page');
                }
                for (const box of document.querySelectorAll('.card, .controls, #log-scroll')) {
                    if (box.scrollWidth > box.clientWidth) {
                        wide.push(box.id || box.className);
                    }
                }
                const rows = new Set([...document.querySelectorAll('.transport button')]
                    .map((b) => b.offsetTop));
                if (rows.size > 1) {
                    wide.push('the transport buttons wrap');
                }
                return wide;
            });
            await screenshot(page, `replay-${viewport.width}.png`);
            assert.deepEqual(overflowing, []);
            await page.evaluate(() => {
                location.hash = '#live';
            });
            await page.waitForFunction(() => document.body.dataset.mode === 'live');
            assert.equal(await page.evaluate(() =>
                document.documentElement.scrollWidth <= window.innerWidth), true, 'live mode');
            page.assertNoProblems();
            await page.close();
        });
    }
});

describe('robustness', { timeout: SUITE_TIMEOUT_MS }, () => {
    test('before the first sample, the readouts say – and the meter is empty', async () => {
        const page = await openPage('#live', PHONE);
        assert.equal(await page.locator('#deviation').textContent(), '–');
        const share = await page.locator('#deviation-fill').evaluate((fill) =>
            new DOMMatrix(getComputedStyle(fill).transform).a);
        assert.equal(share, 0);
        await page.close();
    });

    test('timeline labels stay readable where a line crosses them', async () => {
        // x held at 2.3 g draws its line through the "2 g" label.
        const page = await openPage('#replay');
        const text = `x,y,z\n${'2.3,0,1\n'.repeat(1000)}`;
        await page.locator('#replay-file').setInputFiles({
            name: 'crossing.csv', mimeType: 'text/csv', buffer: Buffer.from(text),
        });
        await waitForLoaded(page, 'crossing.csv');
        await page.locator('#replay-end').click();
        await waitForSample(page, 999);
        const reddish = await page.locator('#timeline').evaluate((canvas) => {
            // The "2 g" label's patch: left edge, above the 2 g grid line of a
            // 200 px plot (see Timeline in views.js).
            const ratio = canvas.width / canvas.clientWidth;
            const { data } = canvas.getContext('2d').getImageData(
                3 * ratio, 20 * ratio, 18 * ratio, 10 * ratio);
            let count = 0;
            for (let k = 0; k < data.length; k += 4) {
                count += data[k] > 200 && data[k + 1] < 170 && data[k + 2] < 170 ? 1 : 0;
            }
            return count;
        });
        assert.equal(reddish, 0, 'the x line should pass behind the label, not over it');
        await page.close();
    });

    test('a gauge squeezed under 8 px neither throws nor stops playback', async () => {
        const page = await openPage('#replay', PHONE);
        await page.addStyleTag({ content: '#attitude { width: 4px !important; }' });
        await playToEnd(page);
        page.assertNoProblems();
        await page.close();
    });

    test('a view that throws is reported once and playback goes on', async () => {
        const page = await openPage('#replay', PHONE);
        await page.evaluate(() => {
            CanvasRenderingContext2D.prototype.fillText = () => {
                throw new Error('drawing broke');
            };
        });
        await playToEnd(page);
        assert.ok(page.problems.length > 0);
        for (const problem of page.problems) {
            assert.match(problem, /could not draw: drawing broke/);
        }
        await page.close();
    });

    test('a big dropped file is read in the background, with progress', async () => {
        const page = await openPage('#replay', PHONE);
        const samples = 1000000;
        await page.evaluate((count) => {
            window.statuses = [];
            window.longestTaskMs = 0;
            new PerformanceObserver((list) => {
                for (const task of list.getEntries()) {
                    window.longestTaskMs = Math.max(window.longestTaskMs, task.duration);
                }
            }).observe({ type: 'longtask' });
            const status = document.getElementById('replay-status');
            new MutationObserver(() => window.statuses.push(status.textContent))
                .observe(status, { childList: true, characterData: true, subtree: true });
            const transfer = new DataTransfer();
            transfer.items.add(new File(['x;y;z\n', '0.01;-0.02;1\n'.repeat(count)], 'big.csv'));
            window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
        }, samples);
        await page.waitForFunction(() =>
            /^big\.csv: 1000000 samples/.test(document.getElementById('replay-status').textContent),
        undefined, { timeout: 60000 });
        const { statuses, longestTaskMs } = await page.evaluate(() =>
            ({ statuses: window.statuses, longestTaskMs: window.longestTaskMs }));
        assert.ok(statuses.some((t) => /^big\.csv: reading… \d+ %$/.test(t)), statuses.join('\n'));
        assert.ok(statuses.some((t) => /^big\.csv: tracking… \d+ %$/.test(t)), statuses.join('\n'));
        assert.equal(await page.locator('#replay-position').getAttribute('max'), String(samples - 1));
        console.log(`# a dropped ${samples}-sample file: longest main-thread task ${longestTaskMs} ms`);
        page.assertNoProblems();
        await page.close();
    });
});

// Main-thread figures of a phone page under 4× CPU throttling, from a
// Chromium trace of `ms` milliseconds while `drive` keeps the page busy.
async function traceFrames(page, ms, drive) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });
    const events = [];
    cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
    const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.start', {
        categories: 'devtools.timeline,disabled-by-default-devtools.timeline',
        transferMode: 'ReportEvents',
    });
    await drive();
    await page.waitForTimeout(ms);
    await cdp.send('Tracing.end');
    await complete;
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await cdp.detach();
    return frameFigures(events);
}

// Per animation frame on the page's main thread: layouts, and the work of
// the task that ran the frame (animation callbacks, style, layout, paint).
function frameFigures(events) {
    const mainThreads = events.filter((e) => e.name === 'thread_name' &&
        e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`);
    const byThread = (thread) => events.filter((e) => `${e.pid}:${e.tid}` === thread);
    const busiest = mainThreads.map(byThread).sort((a, b) =>
        b.filter((e) => e.name === 'FireAnimationFrame').length -
        a.filter((e) => e.name === 'FireAnimationFrame').length)[0] ?? [];
    const tasks = busiest.filter((e) => e.name === 'RunTask' && e.ph === 'X');
    const frames = busiest.filter((e) => e.name === 'FireAnimationFrame');
    const frameTasks = tasks.filter((t) => frames.some((f) => f.ts >= t.ts && f.ts <= t.ts + t.dur));
    const layouts = busiest.filter((e) => e.name === 'Layout').length;
    const ms = frameTasks.map((t) => t.dur / 1000).sort((a, b) => a - b);
    const at = (share) => ms[Math.min(ms.length - 1, Math.floor(share * ms.length))] ?? NaN;
    const round = (v) => Math.round(v * 100) / 100;
    const first = busiest.find((e) => e.ph === 'X')?.ts ?? 0;
    const last = busiest.filter((e) => e.ph === 'X').at(-1)?.ts ?? 0;
    return {
        frames: frames.length,
        framesPerSecond: round(frames.length / ((last - first) / 1e6)),
        layoutsPerFrame: round(layouts / Math.max(1, frames.length)),
        medianFrameTaskMs: round(at(0.5)),
        p95FrameTaskMs: round(at(0.95)),
        busyMsPerFrame: round(tasks.reduce((sum, t) => sum + t.dur, 0) / 1000 /
            Math.max(1, frames.length)),
    };
}

describe('slow phones', { timeout: SUITE_TIMEOUT_MS }, () => {
    // The figures go to the test log and to frame-budget.json beside the
    // screenshots; the test holds the layout count, which no machine's speed
    // changes, to one per frame.
    const figures = {};

    after(() => {
        writeFileSync(join(artifacts, 'frame-budget.json'), `${JSON.stringify(figures, null, 2)}\n`);
    });

    test('replay at 100 samples/s lays out once per frame under 4× throttling', async () => {
        const page = await openPage('#replay', PHONE);
        figures.replay = await traceFrames(page, TRACE_MS, () => page.locator('#replay-play').click());
        console.log(`# replay, phone, ${CPU_SLOWDOWN}× slower CPU: ${JSON.stringify(figures.replay)}`);
        assert.ok(figures.replay.frames > 10, 'the trace should hold frames');
        assert.ok(figures.replay.layoutsPerFrame <= LAYOUTS_PER_FRAME, JSON.stringify(figures.replay));
        page.assertNoProblems();
        await page.close();
    });

    test('live at 60 reports/s lays out once per frame under 4× throttling', async () => {
        const page = await openPage('#live', PHONE);
        const readings = new MotionScript(11).hold(20).move('right').hold(20).thrust().hold(20)
            .pump(3).hold(20).readings;
        figures.live = await traceFrames(page, TRACE_MS, () => page.evaluate((list) => {
            let k = 0;
            setInterval(() => {
                window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
                    accelerationIncludingGravity: list[k++ % list.length], interval: 16,
                }));
            }, 1000 / 60);
        }, readings));
        console.log(`# live, phone, ${CPU_SLOWDOWN}× slower CPU: ${JSON.stringify(figures.live)}`);
        assert.ok(figures.live.frames > 10, 'the trace should hold frames');
        assert.ok(figures.live.layoutsPerFrame <= LAYOUTS_PER_FRAME, JSON.stringify(figures.live));
        page.assertNoProblems();
        await page.close();
    });
});

describe('offline', { timeout: SUITE_TIMEOUT_MS }, () => {
    // A server that answers through the page's own until told to hold every
    // request unanswered, as a network that has stalled.
    async function stallingProxy() {
        const requests = new Set();
        const proxy = http.createServer((request, response) => {
            requests.add(response);
            response.on('close', () => requests.delete(response));
            if (proxy.stalled) {
                return;
            }
            const upstream = http.request(new URL(request.url, baseUrl),
                { method: request.method, headers: request.headers }, (answer) => {
                    response.writeHead(answer.statusCode, answer.headers);
                    answer.pipe(response);
                });
            request.pipe(upstream);
        });
        await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
        proxy.url = `http://127.0.0.1:${proxy.address().port}/`;
        proxy.stop = () => {
            for (const response of requests) {
                response.destroy();
            }
            return new Promise((resolve) => proxy.close(resolve));
        };
        return proxy;
    }

    test('a repeat visit does not wait for a stalled network', async () => {
        const proxy = await stallingProxy();
        const profile = await freshProfile();
        const page = await profile.newPage();
        await page.goto(`${proxy.url}#replay`);
        await page.waitForSelector('body[data-ready="true"]');
        await page.evaluate(() => navigator.serviceWorker.ready);
        proxy.stalled = true;
        await page.reload({ waitUntil: 'commit' });
        await page.waitForSelector('body[data-ready="true"]');
        assert.match(await page.locator('#replay-status').textContent(), / in all/);
        await page.close();
        await proxy.stop();
    });

    // Runs last: it stops the server, so nothing but the page's offline copy
    // can answer. A fresh profile opens the page once, as a first-time
    // visitor would, and opens no recording but the first.
    test('after one visit, the page and every listed recording load without a network', async () => {
        const profile = await freshProfile();
        const page = await openPage('#replay', PHONE, profile);
        const registered = await page.evaluate((ms) => Promise.race([
            navigator.serviceWorker.ready.then(() => true),
            new Promise((resolve) => setTimeout(() => resolve(false), ms)),
        ]), 10000);
        assert.ok(registered, 'the page should register its service worker and keep its files');
        const recordings = JSON.parse(readFileSync(join(site, 'recordings.json'), 'utf8'));
        server.removeAllListeners('exit');
        const stopped = new Promise((resolve) => server.once('exit', resolve));
        server.kill();
        await stopped;
        await page.reload();
        await page.waitForSelector('body[data-ready="true"]');
        assert.doesNotMatch(await page.locator('#replay-status').textContent(), /Cannot|NaN/);
        for (const { url } of recordings) {
            await page.locator('#replay-choice').selectOption(url);
            await waitForLoaded(page, url.split('/').pop());
            assert.match(await page.locator('#replay-status').textContent(), /in all/, url);
        }
        assert.doesNotMatch(await page.locator('#deviation').textContent(), /NaN/);
        page.assertNoProblems();
        await page.close();
    });
});
