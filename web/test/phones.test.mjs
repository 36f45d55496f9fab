// The page as a phone's controller, streaming to the real pexlan-live: the
// page served by `pexlan-live --phones` on loopback, opened in headless
// Chromium at the address pexlan-live prints, moved with Chromium's
// emulated motion sensor through a bundled session. Checks the welcome,
// the events coming back to the page, pexlan-live's JSON events and its
// recording of the phone, and that a wrong pairing code is refused. Run by
// ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> PEXLAN_WEB_LIVE=<pexlan-live>
//   PEXLAN_WEB_REPLAY=<pexlan-replay> node --test test/phones.test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { emulateMotionSensors, launchFreshProfile, loadChromium } from './chromium.js';
import { requiredPath, siteDirectory } from './harness.js';
import { STANDARD_GRAVITY } from './motions.js';

const SESSION = join(dirname(fileURLToPath(import.meta.url)), '../../data/sessions/mixed_session.csv');
const SESSION_RATE_HZ = 100;
const SENSOR_RATE_HZ = 60; // Chromium's devicemotion
const SENSOR_STEP = 0.1; // m/s²: Chromium rounds its readings to this
const WAIT_MS = 60000; // the longest any state is waited for
const POLL_MS = 20;
const SUITE_TIMEOUT_MS = 180000;
// The recording's first lines: the phone's map, then the units of its reports.
const RECORDING_HEADER = '# axes: browser\nt_us,x_ms2,y_ms2,z_ms2\n';
// The columns of pexlan-replay --events after the player's, as the JSON
// events name them.
const REPLAY_COLUMNS = ['action', 'action_code', 'first_sample', 'last_sample', 'duration_samples',
    'peak_deviation_g', 'peak_abs_lift_g', 'first_t_us', 'last_t_us'];
// pexlan-live's summary of the phones when one joined and sent nothing bad.
const ONE_PHONE_PAIRED =
    /phones: \d+ connections, 1 paired, \d+ refused, 0 messages dropped, (\d+) reports/;

let site;
let live;
let chromium;
let work; // pexlan-live's config folder and recordings
const browsers = [];

// Resolves when the async predicate holds, checked every POLL_MS.
async function until(predicate, what) {
    const deadline = Date.now() + WAIT_MS;
    while (!(await predicate())) {
        if (Date.now() > deadline) {
            throw new Error(`gave up waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
}

// pexlan-live with `args`, its output read line by line as it comes.
class Live {
    constructor(args, env) {
        this.process = spawn(requiredPath('PEXLAN_WEB_LIVE', 'pexlan-live'), args, { env });
        this.messages = [];
        this.events = [];
        this.status = null;
        this.exited = new Promise((resolve) => this.process.on('close', (status) => {
            this.status = status;
            resolve(status);
        }));
        this.#lines(this.process.stderr, this.messages);
        this.#lines(this.process.stdout, this.events);
    }

    #lines(stream, into) {
        let partial = '';
        stream.setEncoding('utf8');
        stream.on('data', (text) => {
            const lines = (partial + text).split('\n');
            partial = lines.pop();
            into.push(...lines);
        });
    }

    // The first match of `pattern` in the messages, once one is written.
    async message(pattern) {
        await until(() => this.messages.some((m) => pattern.test(m)) || this.status !== null,
            `pexlan-live to say ${pattern}`);
        const found = this.messages.find((m) => pattern.test(m));
        assert.ok(found, `pexlan-live ended without saying ${pattern}:\n${this.messages.join('\n')}`);
        return pattern.exec(found);
    }

    // Ctrl-C; resolves to the exit status.
    stop() {
        this.process.kill('SIGINT');
        return this.exited;
    }
}

// The bundled session as a phone held like a remote reports it at 60 Hz:
// the tracker's axes in g back to devicemotion's accelerationIncludingGravity
// (the inverse of the "browser" map), interpolated between the session's
// samples, rounded as Chromium rounds them so that each reading can be
// recognised when the page receives it.
function sessionReadings() {
    const samples = readFileSync(SESSION, 'utf8').trim().split('\n').slice(1)
        .map((line) => line.split(',').map(Number));
    const count = Math.floor(((samples.length - 1) * SENSOR_RATE_HZ) / SESSION_RATE_HZ) + 1;
    const onSensorStep = (v) => Math.round(v / SENSOR_STEP) * SENSOR_STEP;
    return Array.from({ length: count }, (_, k) => {
        const at = (k * SESSION_RATE_HZ) / SENSOR_RATE_HZ;
        const i = Math.floor(at);
        const next = samples[Math.min(i + 1, samples.length - 1)];
        const [x, y, z] = samples[i].map((v, axis) => v + (at - i) * (next[axis] - v));
        return [-x, -y, z].map((v) => onSensorStep(v * STANDARD_GRAVITY));
    });
}

// A phone: a fresh browser whose motion sensor is emulated from the start
// (devicemotion finds no sensor if the page listens first), ignoring the
// certificate pexlan-live made for itself. Collects the page's errors; the
// browser stays open until the suite ends.
async function openPhone(url) {
    const browser = await launchFreshProfile(chromium, {
        viewport: { width: 390, height: 844 }, args: ['--ignore-certificate-errors'],
    });
    browsers.push(browser);
    const page = await browser.profile.newPage();
    const cdp = await browser.profile.newCDPSession(page);
    await emulateMotionSensors(cdp);
    page.problems = [];
    page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            page.problems.push(`console error: ${message.text()}`);
        }
    });
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    return { page, cdp };
}

// Moves the phone through `readings` ([x, y, z] in m/s²), each held until
// the page has received it: a reading is never skipped, however slowly the
// machine runs. Resolves to the number of reports the page received.
async function play(page, cdp, readings) {
    for (const type of ['linear-acceleration', 'gyroscope']) {
        await cdp.send('Emulation.setSensorOverrideReadings', { type,
            reading: { xyz: { x: 0, y: 0, z: 0 } } });
    }
    await page.evaluate(() => {
        window.motion = { latest: null, reports: 0 };
        addEventListener('devicemotion', ({ accelerationIncludingGravity: a }) => {
            if (a?.x != null) {
                window.motion = { latest: [a.x, a.y, a.z], reports: window.motion.reports + 1 };
            }
        });
    });
    for (const [x, y, z] of readings) {
        await cdp.send('Emulation.setSensorOverrideReadings', { type: 'accelerometer',
            reading: { xyz: { x, y, z } } });
        await page.evaluate((reading) => new Promise((resolve) => {
            const received = () => window.motion.latest?.every((v, axis) =>
                Math.abs(v - reading[axis]) < 1e-6);
            const check = () => {
                if (received()) {
                    removeEventListener('devicemotion', check);
                    resolve();
                }
            };
            addEventListener('devicemotion', check);
            check();
        }), [x, y, z]);
    }
    return page.evaluate(() => window.motion.reports);
}

// Every onset the page shows, in order, from now on.
const watchShownOnsets = (page) => page.evaluate(() => {
    window.shownOnsets = [];
    const action = document.getElementById('controller-action');
    new MutationObserver(() => window.shownOnsets.push(action.textContent))
        .observe(action, { childList: true });
});

const lineCount = (path) => {
    try {
        return readFileSync(path, 'utf8').split('\n').length - 1;
    } catch {
        return 0; // not made yet
    }
};

// pexlan-replay's events on a recording, the columns after the player's: the
// recording names its map and units, so no flag but --resample.
const replayedRows = (recording) => execFileSync(
    requiredPath('PEXLAN_WEB_REPLAY', 'pexlan-replay'),
    ['--resample', '100', '--events', recording], { encoding: 'utf8' })
    .trim().split('\n').slice(1)
    .map((row) => row.split(',').map((v) => (Number.isNaN(Number(v)) ? v : String(Number(v))))
        .join(','));

const endRows = (events) => events.filter((e) => e.phase === 'end')
    .map((e) => REPLAY_COLUMNS.map((column) => String(e[column])).join(','));

describe('a phone in controller mode, playing with pexlan-live --phones',
    { timeout: SUITE_TIMEOUT_MS }, () => {
        let address; // what pexlan-live tells the player to open

        before(async () => {
            site = siteDirectory();
            chromium = await loadChromium();
            work = mkdtempSync(join(tmpdir(), 'pexlan-web-phones-'));
            live = new Live(['--phones', '--phones-address', '127.0.0.1', '--phones-port', '0',
                '--site', site, '--json', '--record', join(work, 'phone.csv')], {
                ...process.env,
                XDG_CONFIG_HOME: join(work, 'config'), // where the certificate is made
                // No display, and no real controller that happens to be plugged in.
                SDL_VIDEODRIVER: 'dummy',
                SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT: '0x0000/0x0000',
            });
            [address] = await live.message(
                /https:\/\/127\.0\.0\.1:\d+\/\?mode=controller&code=[0-9a-z]+/);
        });

        after(async () => {
            for (const browser of browsers) {
                await browser.close();
            }
            if (live.status === null) {
                live.process.kill();
                await live.exited;
            }
            rmSync(work, { recursive: true, force: true });
        });

        test('a wrong pairing code is refused, and the page says so', async () => {
            const code = new URL(address).searchParams.get('code');
            const wrong = address.replace(`code=${code}`, `code=${code.slice(1)}x`);
            const { page } = await openPhone(wrong);
            await page.waitForSelector('body[data-link="refused"]');
            assert.equal(await page.locator('#controller-status').textContent(),
                'The PC refused this phone: wrong pairing code. Scan the code on the PC again.');
            assert.equal(await page.locator('#controller-player').textContent(), '–');
            assert.deepEqual(page.problems, []);
        });

        test('the page joins as a player, shows its events, and the recording replays to them',
            async () => {
                const { page, cdp } = await openPhone(address);
                await page.waitForSelector('body[data-link="joined"]');
                const player = await page.locator('#controller-player').textContent();
                await live.message(new RegExp(`#${player} .* \\(phone\\) connected`));
                await watchShownOnsets(page);

                const reports = await play(page, cdp, sessionReadings());
                const recording = join(work, 'phone.csv');
                const headerLines = RECORDING_HEADER.split('\n').length - 1;
                await until(() => lineCount(`${recording}.partial`) >= headerLines + reports,
                    `${reports} reports in the recording`);
                assert.deepEqual(page.problems, []);
                // Every event reaches the phone before pexlan-live closes its
                // connection, and the page reads them before the close.
                assert.equal(await live.stop(), 0, live.messages.join('\n'));
                await page.waitForSelector('body[data-link="waiting"]');
                const shown = await page.evaluate(() => window.shownOnsets);

                const events = live.events.map((line) => JSON.parse(line));
                assert.ok(events.every((e) => e.type === 'event' && e.version === 1 &&
                    String(e.player) === player), live.events.join('\n'));
                const { ACTIONS } = await import(pathToFileURL(join(site, 'actions.js')).href);
                const label = (name) => ACTIONS.find((a) => a.name === name);
                const expected = events.filter((e) => e.phase === 'onset')
                    .map((e) => `${label(e.action).glyph} ${label(e.action).label}`);
                assert.ok(expected.length >= 3, `too few onsets: ${live.events.join('\n')}`);
                assert.deepEqual(shown, expected);
                assert.ok(readFileSync(recording, 'utf8').startsWith(RECORDING_HEADER));
                assert.deepEqual(replayedRows(recording), endRows(events));
                const [, forwarded] = await live.message(ONE_PHONE_PAIRED);
                assert.ok(Number(forwarded) >= reports);
            });
    });
