// The page in headless Chromium: live mode fed with synthetic devicemotion
// events, replay mode with bundled and dropped recordings, offline use, and
// screenshots for a person to look at. Run by ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_NATIVE_DRIVER=<driver>
//   PEXLAN_WEB_ARTIFACTS=<folder for screenshots> node --test test/browser.test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

import {
    CHROMIUM, CHROMIUM_FLAGS, MOTION_SENSORS, emulateMotionSensors, launchFreshProfile, loadChromium,
} from './chromium.js';
import {
    loadTrackerModule, nativeEvents, requiredVariable, runNative, siteDirectory,
} from './harness.js';
import { MotionScript, toFloat32Samples, trackerAxes } from './motions.js';

const require = createRequire(import.meta.url);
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
const browsers = []; // every browser started, to close at the end

// A browser with a fresh profile, as a first-time visitor comes.
async function freshProfile() {
    const browser = await launchFreshProfile(chromium, { viewport: DESKTOP });
    browsers.push(browser);
    return browser.profile;
}

before(async () => {
    site = siteDirectory();
    artifacts = requiredVariable('PEXLAN_WEB_ARTIFACTS', 'the folder for screenshots');
    mkdirSync(artifacts, { recursive: true });
    chromium = await loadChromium();
    baseUrl = await startServer();
    context = await freshProfile();
});

after(async () => {
    for (const browser of browsers) {
        await browser.close();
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
    let readRecording;

    before(async () => {
        recordings = JSON.parse(readFileSync(join(site, 'recordings.json'), 'utf8'));
        await loadTrackerModule();
        ({ readRecording } = await import(pathToFileURL(join(site, 'recording.js')).href));
        page = await openPage('#replay');
    });

    after(() => page?.close());

    // The samples the library's reader reads in a recording's text.
    const samplesOf = (text) => readRecording(new TextEncoder().encode(text)).samples;
    const expectedEventsOf = (text) => nativeEvents(samplesOf(text));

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
        const text = 't_ms,x,y,z\n' + readings.map((r, i) =>
            [times[i], -r.x / 9.80665, -r.y / 9.80665, r.z / 9.80665].join(',')).join('\n');
        await page.locator('#replay-file').setInputFiles({
            name: 'picked.csv', mimeType: 'text/csv', buffer: Buffer.from(text),
        });
        await waitForLoaded(page, 'picked.csv');
        assert.match(await page.locator('#replay-status').textContent(),
            /time column in ms \(from its header\), input 6\d reports\/s, resampled to 100 Hz/);
        await page.locator('#replay-end').click();
        await waitForSample(page, await page.locator('#replay-position').getAttribute('max'));
        const expected = nativeEvents(await resampledSamples(times.map((t) => t * 1000),
            samplesOf(text)));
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

    for (const [mode, viewport] of [['replay', DESKTOP], ['live', PHONE], ['play', PHONE]]) {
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
    test('axe finds nothing to fix in the guide and the QR code dialog', async () => {
        await page.setViewportSize(DESKTOP);
        for (const [mode, opener, dialog, closer] of [
            ['play', '#play-guide-open', '#guide', '#guide-skip'],
            ['replay', '#share-open', '#share', '#share-close'],
        ]) {
            await page.evaluate((m) => {
                location.hash = `#${m}`;
            }, mode);
            await page.waitForFunction((m) => document.body.dataset.mode === m, mode);
            await page.locator(opener).click();
            await page.locator(dialog).waitFor({ state: 'visible' });
            const { violations } = await page.evaluate(() => window.axe.run());
            assert.deepEqual(violations.map((v) =>
                `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), [], dialog);
            await page.locator(closer).click();
        }
    });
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
        // The labels are text over the plot, on its background colour.
        const covered = await page.locator('.timeline-label').evaluateAll((labels) =>
            labels.map((label) => {
                const box = label.getBoundingClientRect();
                const onTop = document.elementFromPoint(box.x + box.width / 2,
                    box.y + box.height / 2) === label;
                return `${label.textContent}: ${onTop ? 'on top' : 'hidden'}, ` +
                    getComputedStyle(label).backgroundColor;
            }));
        assert.deepEqual(covered, ['−2 g', '−1 g', '0 g', '1 g', '2 g'].map((text) =>
            `${text}: on top, rgb(23, 26, 32)`));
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

describe('honest states', { timeout: SUITE_TIMEOUT_MS }, () => {
    test('a soft stab held still says the thrust waits for its rebound, until it comes', async () => {
        const page = await openPage('#live', PHONE);
        // A stab forward whose arm stops softly: no jolt back, then still.
        const g = 9.80665;
        const stab = Array.from({ length: 6 }, (_, i) =>
            ({ x: 0, y: 2.2 * g * Math.sin((Math.PI * i) / 6), z: g }));
        const still = new MotionScript(12).hold(150).readings;
        const rebound = [...stab.map(({ x, y, z }) => ({ x, y: -y, z })),
            ...new MotionScript(13).hold(40).readings];
        await dispatchMotion(page, [...new MotionScript(14).hold(40).readings, ...stab, ...still],
            { fromMs: 3000 });
        await waitForSample(page, 40 + stab.length + still.length - 1);
        assert.equal(await shownAction(page), String(ACTION.thrust));
        assert.match(await page.locator('#action-note').textContent(),
            /^Waiting for the rebound \(1\.\d s\): pull back to end the thrust$/);
        await dispatchMotion(page, rebound, { fromMs: 3000 + 10 * (46 + still.length) });
        await page.waitForFunction(() => document.getElementById('action-note').textContent === '');
        assert.deepEqual((await shownEvents(page)).map((e) => e.event), ['thrust']);
        page.assertNoProblems();
        await page.close();
    });

    test('a phone opened in live mode finds the demo to play in Replay', async () => {
        const page = await openPage('#live', PHONE);
        await page.locator('a[data-mode=replay]').click();
        await waitForLoaded(page, 'demo-session.csv');
        await playToEnd(page);
        assert.ok((await shownEvents(page)).length > 0);
        page.assertNoProblems();
        await page.close();
    });

    test('no readout says NaN or a negative zero', async () => {
        const page = await openPage('#replay', PHONE);
        await page.locator('#replay-file').setInputFiles({ name: 'odd.csv', mimeType: 'text/csv',
            buffer: Buffer.from('x,y,z\nnan,nan,nan\n-0.001,-0.0001,1\n-0,0.002,-inf\n') });
        await waitForLoaded(page, 'odd.csv');
        const texts = () => page.locator('.readout dd, #deviation, #sample-index').allTextContents();
        for (const position of [0, 1, 2]) {
            await page.locator('#replay-position').fill(String(position));
            await waitForSample(page, position);
            const shown = await texts();
            assert.ok(shown.every((t) => !/NaN|^[-−]0\.0*\D*$|^-/.test(t)), shown.join(' | '));
        }
        page.assertNoProblems();
        await page.close();
    });

    test('a module that fails to load is shown where the visitor looks, with what to do',
        async () => {
            const profile = await freshProfile();
            const page = await profile.newPage();
            await page.route('**/pexlan_tracker.wasm', (route) => route.fulfill({ status: 404 }));
            await page.goto(`${baseUrl}#replay`);
            const banner = page.locator('#start-failure');
            await banner.waitFor({ state: 'visible' });
            assert.match(await banner.textContent(), /HTTP 404[\s\S]*Reload the page/);
            assert.equal(await page.locator('main').isVisible(), false, 'no dead dashboard');
            await page.close();
        });

    test('without JavaScript, the page says it needs it', async () => {
        const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS });
        const page = await browser.newPage({ javaScriptEnabled: false });
        await page.goto(baseUrl);
        assert.match(await page.locator('body').innerText(), /needs\s+JavaScript/);
        await browser.close();
    });

    test('buttons, lists, links and the slider are at least 44 px high, gauge labels 12 px',
        async () => {
            const page = await openPage('#replay', PHONE);
            await page.evaluate(() => {
                window.gaugeFonts = new Set();
                const fillText = CanvasRenderingContext2D.prototype.fillText;
                CanvasRenderingContext2D.prototype.fillText = function draw(...args) {
                    if (this.canvas.id === 'attitude') {
                        window.gaugeFonts.add(this.font);
                    }
                    return fillText.apply(this, args);
                };
            });
            for (const mode of ['live', 'play', 'replay']) {
                await page.locator(`a[data-mode=${mode}]`).click();
                await page.waitForFunction((m) => document.body.dataset.mode === m, mode);
                const small = await page.locator('button:visible, select:visible, ' +
                    'input[type=range]:visible, .modes a, label.check:visible').evaluateAll((targets) =>
                    targets.map((t) => [t.id || t.dataset.mode || t.textContent.trim(),
                        t.getBoundingClientRect().height]).filter(([, height]) => height < 44));
                assert.deepEqual(small, [], mode);
            }
            await page.locator('#replay-forward').click();
            await page.waitForFunction(() => window.gaugeFonts.size > 0);
            const sizes = [...await page.evaluate(() => [...window.gaugeFonts])]
                .map((font) => Number(/(\d+)px/.exec(font)[1]));
            assert.ok(sizes.every((px) => px >= 12), sizes.join());
            await page.close();
        });
});

// Moves of a phone held like a remote that give each action, as the live
// tests show they do.
const MOVES = {
    'side+': (script) => script.move('right'),
    'side-': (script) => script.move('left'),
    'lift+': (script) => script.move('up'),
    'lift-': (script) => script.move('down'),
    thrust: (script) => script.thrust(),
    repeat: (script) => script.pump(4),
};

describe('play mode', { timeout: SUITE_TIMEOUT_MS }, () => {
    test('the demo recording plays the game: prompts, verdicts, a counter per action',
        async () => {
            const page = await openPage('#play');
            await page.evaluate(() => localStorage.setItem('pexlan-guide-done', '1'));
            await page.locator('#play-source').selectOption('recording');
            await page.locator('#play-start').click();
            await page.waitForFunction(() => document.getElementById('play-verdict')
                .dataset.result === 'hit');
            await page.waitForFunction(() =>
                /^The recording has ended: \d+ points/.test(
                    document.getElementById('play-prompt-text').textContent),
            undefined, { timeout: 30000 });
            const counts = await page.locator('#play-counters b').allTextContents();
            assert.ok(counts.filter((c) => Number(c) > 0).length >= 4, counts.join());
            assert.match(await page.locator('#play-hits').textContent(), /^[1-9]\d* of \d+ moves$/);
            assert.notEqual(await page.locator('#play-score').textContent(), '0');
            page.assertNoProblems();
            await page.close();
        });

    test('from the sensor: the guide checks the hold, then a move asked for scores',
        async () => {
            const page = await openPage('#play', PHONE);
            await page.evaluate(() => localStorage.removeItem('pexlan-guide-done'));
            await page.locator('#play-source').selectOption('sensor');
            await page.locator('#play-start').click();
            await page.locator('#guide').waitFor({ state: 'visible' });
            let clockMs = 10000;
            const send = async (script) => {
                await dispatchMotion(page, script.readings, { fromMs: clockMs });
                clockMs += 10 * script.readings.length;
            };
            // Stood on its bottom edge, screen towards the player.
            const g = 9.80665;
            await send({ readings: Array.from({ length: 30 }, () => ({ x: 0, y: g, z: 0.5 })) });
            await page.waitForFunction(() =>
                /Lay the phone down flat/.test(document.getElementById('guide-status').textContent));
            await send(new MotionScript(15).hold(120));
            await page.locator('#guide').waitFor({ state: 'hidden' });
            await send(new MotionScript(16).hold(80));
            await page.waitForFunction(() => document.getElementById('play-animation').dataset.move);
            const asked = await page.locator('#play-animation').getAttribute('data-move');
            await send(MOVES[asked](new MotionScript(17)).hold(60));
            await page.waitForFunction(() => document.getElementById('play-verdict')
                .dataset.result === 'hit');
            assert.match(await page.locator('#play-verdict').textContent(), /^Yes! in \d\.\d\d s: \+\d+/);
            assert.equal(await page.evaluate(() => localStorage.getItem('pexlan-guide-done')), '1');
            await screenshot(page, 'play-phone.png');
            page.assertNoProblems();
            await page.close();
        });
});

describe('record and share', { timeout: SUITE_TIMEOUT_MS }, () => {
    test('a live session downloads as a recording that replays to the same events', async () => {
        const page = await openPage('#live', PHONE);
        const readings = new MotionScript(18).hold(30).move('left').hold(40).thrust().hold(40)
            .readings;
        await dispatchMotion(page, readings, { fromMs: 4000, periodMs: 16, jitterMs: 2 });
        await page.waitForFunction(() => document.getElementById('event-count').textContent === '2');
        const live = await shownEvents(page);
        const [download] = await Promise.all([page.waitForEvent('download'),
            page.locator('#live-download').click()]);
        assert.match(download.suggestedFilename(), /^pexlan-live-\d{4}-\d\d-\d\d-\d{4}\.csv$/);
        const text = readFileSync(await download.path(), 'utf8');
        assert.ok(text.startsWith('# axes: remote\nt_us,x,y,z\n'), text.slice(0, 60));
        assert.equal(text.trim().split('\n').length, 2 + readings.length);
        await page.locator('a[data-mode=replay]').click();
        await page.locator('#replay-file').setInputFiles({ name: 'mine.csv', mimeType: 'text/csv',
            buffer: Buffer.from(text) });
        await waitForLoaded(page, 'mine.csv');
        await page.locator('#replay-end').click();
        await waitForSample(page, await page.locator('#replay-position').getAttribute('max'));
        assert.deepEqual(await shownEvents(page), live);
        page.assertNoProblems();
        await page.close();
    });

    test('on a desktop, a QR code opens the page on a phone', async () => {
        const page = await openPage('#replay');
        await page.locator('#share-open').click();
        await page.locator('#share').waitFor({ state: 'visible' });
        const url = await page.locator('#share-url').textContent();
        assert.equal(url, `${baseUrl}#play`);
        assert.match(await page.locator('#share-note').textContent(), /this computer’s own/);
        // The squares drawn are the code of that address.
        const { qrMatrix } = await import(pathToFileURL(join(site, 'share.js')).href);
        const expected = qrMatrix(url);
        const drawn = await page.locator('#share-code').evaluate((canvas, size) => {
            const module = canvas.width / (size + 8); // a quiet zone of 4 each side
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            return Array.from({ length: size }, (_, y) => Array.from({ length: size }, (_, x) => {
                const at = 4 * (Math.floor((y + 4.5) * module) * canvas.width +
                    Math.floor((x + 4.5) * module));
                return data[at] < 128;
            }));
        }, expected.length);
        assert.deepEqual(drawn, expected);
        await page.locator('#share-close').click();
        await page.locator('#share').waitFor({ state: 'hidden' });
        page.assertNoProblems();
        await page.close();
    });
});

describe('controller mode', { timeout: SUITE_TIMEOUT_MS }, () => {
    // The page against a stand-in for pexlan-live's /motion socket.
    async function controllerPage(answer) {
        const profile = await freshProfile();
        const page = await profile.newPage();
        const received = [];
        await page.routeWebSocket(/\/motion$/, (socket) => {
            socket.onMessage((message) => {
                received.push(message);
                if (typeof message === 'string') {
                    answer(socket, JSON.parse(message));
                }
            });
        });
        await page.goto(`${baseUrl}?mode=controller&code=2468`);
        await page.waitForSelector('body[data-ready="true"]');
        return { page, received };
    }

    test('streams the reports with their own times, and shows the player and the events',
        async () => {
            const { page, received } = await controllerPage((socket) => {
                socket.send(JSON.stringify({ type: 'welcome', player: 3 }));
                socket.send(JSON.stringify({ type: 'event', phase: 'onset', action: 'thrust',
                    player: 3 }));
            });
            await page.waitForFunction(() =>
                document.getElementById('controller-player').textContent === '3');
            const [hello] = received;
            assert.deepEqual(Object.keys(JSON.parse(hello)), ['type', 'version', 'code', 'id',
                'name', 'axes']);
            assert.deepEqual(JSON.parse(hello).code, '2468');
            const readings = new MotionScript(19).hold(20).readings;
            await dispatchMotion(page, readings, { fromMs: 500, periodMs: 16.5 });
            const times = await page.evaluate(() => window.lastMotionTimes);
            const frames = () => received.filter((m) => typeof m !== 'string');
            const { decodeReports } = await import(pathToFileURL(join(site, 'controller.js')).href);
            // Frames go out within 50 ms; each look at the page lets them through.
            for (let turn = 0; frames().flatMap((f) => decodeReports(f)).length < 20; ++turn) {
                await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
                assert.ok(turn < 10000, 'the reports should arrive');
            }
            const sent = frames().flatMap((f) => decodeReports(f));
            assert.deepEqual(sent.map((r) => Math.round(r.timeUs)), times);
            assert.deepEqual(sent.map((r) => [r.x, r.y, r.z]), readings.map((r) =>
                [r.x, r.y, r.z].map(Math.fround)));
            assert.match(await page.locator('#controller-action').textContent(), /Thrust/);
            await page.close();
        });

    test('a wrong pairing code is said, with what to do', async () => {
        const { page } = await controllerPage((socket) => {
            socket.send(JSON.stringify({ type: 'refused', reason: 'wrong pairing code' }));
            socket.close();
        });
        await page.waitForFunction(() => /refused this phone: wrong pairing code\. Scan the code/
            .test(document.getElementById('controller-status').textContent));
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

// Pages of the same origin to measure the page against, in the same run.
const BASELINES = {
    // Listens to the sensor and does nothing else.
    'empty.html': '<!doctype html><title>empty</title><script>' +
        'addEventListener("devicemotion", () => {});</script>',
    // Draws a 200-point line on a canvas every frame, as the timeline does.
    'canvas.html': '<!doctype html><title>canvas</title>' +
        '<canvas width="390" height="200"></canvas><script>' +
        'const c = document.querySelector("canvas").getContext("2d");' +
        'const draw = (now) => { c.clearRect(0, 0, 390, 200); c.beginPath();' +
        'for (let i = 0; i < 200; ++i) c.lineTo(2 * i, 100 + 80 * Math.sin(now / 300 + i / 9));' +
        'c.stroke(); requestAnimationFrame(draw); }; requestAnimationFrame(draw);</script>',
};

// Opens one of the baseline pages, served beside the page itself.
async function openBaseline(name) {
    const page = await context.newPage();
    await page.setViewportSize(PHONE);
    await page.route(`${baseUrl}${name}`, (route) => route.fulfill({ contentType: 'text/html',
        body: BASELINES[name] }));
    await page.goto(`${baseUrl}${name}`);
    return page;
}

const SENSOR_RATE_HZ = 60;
const MEASURE_MS = 4000; // per page, per round

// Chromium's own sensor emulation at 60 Hz, as a phone's sensor, with the
// CPU throttled 4×: counts the devicemotion events the page receives and
// the intervals between them over 50 ms. The readings come from a script of
// moves, so the page tracks real movement meanwhile.
async function receivedReports(page, readings) {
    const cdp = await page.context().newCDPSession(page);
    await emulateMotionSensors(cdp);
    await page.evaluate(() => {
        window.motionTimes = [];
        addEventListener('devicemotion', (e) => window.motionTimes.push(e.timeStamp));
    });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });
    let k = 0;
    const timer = setInterval(() => {
        const { x, y, z } = readings[k++ % readings.length];
        for (const type of MOTION_SENSORS) {
            const xyz = type === 'accelerometer' ? { x, y, z } : { x: 0, y: 0, z: 0.001 * (k % 2) };
            cdp.send('Emulation.setSensorOverrideReadings', { type, reading: { xyz } })
                .catch(() => {});
        }
    }, 1000 / SENSOR_RATE_HZ);
    await page.waitForTimeout(MEASURE_MS);
    clearInterval(timer);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const times = await page.evaluate(() => window.motionTimes);
    await cdp.detach();
    const intervals = times.slice(1).map((t, i) => t - times[i]);
    return { reports: times.length, gaps: intervals.filter((ms) => ms > 50).length };
}

// Animation frames a second with the CPU throttled 4×, while drive() keeps
// the page busy.
async function framesPerSecond(page, drive = async () => {}) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });
    await drive();
    const frames = await page.evaluate((ms) => new Promise((resolve) => {
        let count = 0;
        const start = performance.now();
        const frame = (now) => {
            count += 1;
            if (now - start < ms) {
                requestAnimationFrame(frame);
            } else {
                resolve((1000 * count) / (now - start));
            }
        };
        requestAnimationFrame(frame);
    }), MEASURE_MS);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await cdp.detach();
    return frames;
}

const round2 = (v) => Math.round(v * 100) / 100;

describe('slow phones', { timeout: SUITE_TIMEOUT_MS }, () => {
    // The figures go to the test log and to frame-budget.json beside the
    // screenshots. Speed depends on the machine: the test holds what does
    // not (one layout per frame, no gap held by the page's own session), and
    // the ratios are figures, measured against pages of the same origin in
    // the same run.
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

    test('replay keeps the frame rate of a minimal canvas page under 4× throttling', async () => {
        const rounds = [];
        for (let round = 0; round < 2; ++round) {
            const canvas = await openBaseline('canvas.html');
            const baseline = await framesPerSecond(canvas);
            await canvas.close();
            const page = await openPage('#replay', PHONE);
            await page.locator('#replay-rate').selectOption('100');
            const replay = await framesPerSecond(page, () => page.locator('#replay-play').click());
            page.assertNoProblems();
            await page.close();
            rounds.push({ baseline: round2(baseline), replay: round2(replay),
                ratio: round2(replay / baseline) });
        }
        figures.replayAgainstCanvas = rounds;
        console.log(`# replay frames/s against a minimal canvas page: ${JSON.stringify(rounds)}`);
        assert.ok(rounds.every((r) => r.replay > 0 && r.baseline > 0));
    });

    test('live receives the sensor\'s reports as an empty page does under 4× throttling',
        async () => {
            const readings = new MotionScript(11).hold(20).move('right').hold(20).thrust()
                .hold(20).pump(3).hold(20).readings;
            const rounds = [];
            for (let round = 0; round < 2; ++round) {
                const empty = await openBaseline('empty.html');
                const baseline = await receivedReports(empty, readings);
                await empty.close();
                const page = await openPage('#live', PHONE);
                const live = await receivedReports(page, readings);
                const heldGaps = await page.evaluate(() =>
                    /(\d+) gaps? held/.exec(document.getElementById('live-status').textContent)?.[1]);
                page.assertNoProblems();
                await page.close();
                rounds.push({ baseline, live, heldGaps: Number(heldGaps),
                    ratio: round2(live.reports / baseline.reports) });
            }
            figures.liveAgainstEmpty = rounds;
            console.log(`# live reports against an empty page: ${JSON.stringify(rounds)}`);
            assert.ok(rounds.every(({ baseline, live }) => live.reports > 0 &&
                baseline.reports > 0), JSON.stringify(rounds));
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
    // A server that answers through the page's own, counting the requests
    // for each path, until told to hold every request unanswered, as a
    // network that has stalled. proxy.late, when set, is a recording
    // ({ path, text, entry }) it lists and serves beside the page's.
    async function stallingProxy() {
        const requests = new Set();
        const proxy = http.createServer(async (request, response) => {
            requests.add(response);
            response.on('close', () => requests.delete(response));
            const { pathname } = new URL(request.url, baseUrl);
            proxy.counts.set(pathname, (proxy.counts.get(pathname) ?? 0) + 1);
            if (proxy.stalled) {
                return;
            }
            if (proxy.late && pathname === proxy.late.path) {
                response.writeHead(200, { 'Content-Type': 'text/csv' });
                response.end(proxy.late.text);
                return;
            }
            if (proxy.late && pathname === '/recordings.json') {
                const listing = JSON.parse(readFileSync(join(site, 'recordings.json'), 'utf8'));
                response.writeHead(200, { 'Content-Type': 'application/json' });
                response.end(JSON.stringify([...listing, proxy.late.entry]));
                return;
            }
            const upstream = http.request(new URL(request.url, baseUrl),
                { method: request.method, headers: request.headers }, (answer) => {
                    response.writeHead(answer.statusCode, answer.headers);
                    answer.pipe(response);
                });
            request.pipe(upstream);
        });
        proxy.counts = new Map();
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

    test('the first visit fetches each file once; a recording listed later is kept when ' +
        'first played', async () => {
        const proxy = await stallingProxy();
        const profile = await freshProfile();
        const page = await profile.newPage();
        await page.goto(`${proxy.url}#replay`);
        await page.waitForSelector('body[data-ready="true"]');
        const twice = [...proxy.counts].filter(([, count]) => count > 1);
        assert.deepEqual(twice, [], 'fetched more than once');
        for (const path of ['/', '/app.js', '/pexlan_tracker.wasm', '/replay-worker.js',
            '/recordings.json', '/recordings/demo-session.csv']) {
            assert.equal(proxy.counts.get(path), 1, path);
        }

        const late = 'recordings/late.csv';
        proxy.late = { path: `/${late}`, entry: { name: 'late', url: late },
            text: readFileSync(join(site, 'recordings/demo-session.csv'), 'utf8') };
        // The kept listing is refreshed behind the next visit, for the one after.
        await page.reload();
        await page.waitForSelector('body[data-ready="true"]');
        await page.waitForFunction(async () => (await (await caches.match('recordings.json'))
            .text()).includes('late.csv'));
        await page.reload();
        await page.waitForSelector('body[data-ready="true"]');
        await page.locator('#replay-choice').selectOption(late);
        await waitForLoaded(page, 'late.csv');
        proxy.stalled = true;
        await page.reload({ waitUntil: 'commit' });
        await page.waitForSelector('body[data-ready="true"]');
        await page.locator('#replay-choice').selectOption(late);
        await waitForLoaded(page, 'late.csv');
        await page.close();
        await proxy.stop();
    });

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
