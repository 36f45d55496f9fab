// The page in headless Chromium: live mode fed with synthetic devicemotion
// events, replay mode with bundled and dropped recordings, offline use, and
// screenshots for a person to look at. Run by ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_NATIVE_DRIVER=<driver>
//   PEXLAN_WEB_ARTIFACTS=<folder for screenshots> node --test test/browser.test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { nativeEvents, requiredVariable, runNative, siteDirectory } from './harness.js';
import { MotionScript, toFloat32Samples } from './motions.js';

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

function dispatchMotion(page, readings) {
    return page.evaluate((list) => {
        for (const reading of list) {
            window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
                accelerationIncludingGravity: reading, interval: 16,
            }));
        }
    }, readings);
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
    async function sendThrough(index) {
        await dispatchMotion(page, readings.slice(sent, index + 1));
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
        await screenshot(page, 'live-phone.png');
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

    async function choose(url) {
        await page.locator('#replay-choice').selectOption(url);
        await page.waitForFunction((u) =>
            document.getElementById('replay-status').textContent.startsWith(u.split('/').pop()),
        url);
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

    test('loads a picked file with a header and a time column', async () => {
        const text = 'time,x,y,z\n' + new MotionScript(5).hold(20).move('left').hold(30).readings
            .map((r, i) => [i * 16, -r.x / 9.80665, -r.y / 9.80665, r.z / 9.80665].join(','))
            .join('\n');
        await page.locator('#replay-file').setInputFiles({
            name: 'picked.csv', mimeType: 'text/csv', buffer: Buffer.from(text),
        });
        await page.waitForFunction(() =>
            document.getElementById('replay-status').textContent.startsWith('picked.csv'));
        assert.match(await page.locator('#replay-status').textContent(), /time column ignored/);
        await page.locator('#replay-end').click();
        await waitForSample(page, await page.locator('#replay-position').getAttribute('max'));
        assert.deepEqual(await shownEvents(page), expectedEventsOf(text));
        assert.deepEqual((await shownEvents(page)).map((e) => e.event), ['stroke side-']);
    });

    test('loads a dropped file, and names the line and column of a bad one', async () => {
        const drop = (name, text) => page.evaluate(([n, t]) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([t], n, { type: 'text/csv' }));
            window.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, cancelable: true }));
            window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
        }, [name, text]);
        await drop('dropped.csv', '0 0 1\n0 0 1\n0 0 1\n');
        await page.waitForFunction(() =>
            document.getElementById('replay-status').textContent.startsWith('dropped.csv'));
        assert.equal(await page.locator('#replay-position').getAttribute('max'), '2');
        await drop('broken.csv', 'x,y,z\n0,0,1\n0,zero,1\n');
        await page.waitForFunction(() =>
            document.getElementById('replay-status').classList.contains('error'));
        assert.equal(await page.locator('#replay-status').textContent(),
            "broken.csv: line 3, column 2: expected a number for y, found 'zero'. " +
            'dropped.csv is still loaded.');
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

describe('offline', { timeout: SUITE_TIMEOUT_MS }, () => {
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
            await page.waitForFunction((u) =>
                document.getElementById('replay-status').textContent.startsWith(u.split('/').pop()),
            url);
            assert.match(await page.locator('#replay-status').textContent(), /in all/, url);
        }
        assert.doesNotMatch(await page.locator('#deviation').textContent(), /NaN/);
        page.assertNoProblems();
        await page.close();
    });
});
