// Debian's Chromium, headless, driven by playwright-core: what the suites
// that open the page in a browser share.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CHROMIUM = process.env.PEXLAN_WEB_CHROMIUM ?? '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
    '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
const PROFILE_TIMEOUT_MS = 10000; // for each action on a page

// playwright-core's Chromium launcher, once Chromium is known to be there.
export async function loadChromium() {
    if (!existsSync(CHROMIUM)) {
        throw new Error(`${CHROMIUM} not found: install Debian's chromium (apt-get install chromium)`);
    }
    try {
        return (await import('playwright-core')).chromium;
    } catch (error) {
        throw new Error(`playwright-core is missing: run 'npm ci' in web/ (${error.message})`);
    }
}

// A browser with a fresh profile: nothing cached, no service worker, as a
// first-time visitor comes. `args` adds to the usual flags. close() ends
// it and removes the profile.
export async function launchFreshProfile(chromium, { viewport, args = [] } = {}) {
    const directory = mkdtempSync(join(tmpdir(), 'pexlan-web-chromium-'));
    const profile = await chromium.launchPersistentContext(directory, {
        executablePath: CHROMIUM,
        args: [...CHROMIUM_FLAGS, ...args],
        headless: true,
        viewport,
    });
    profile.setDefaultTimeout(PROFILE_TIMEOUT_MS);
    return {
        profile,
        close: async () => {
            await profile.close();
            rmSync(directory, { recursive: true, force: true });
        },
    };
}

// The sensors devicemotion reads in Chromium. Emulated, with a reading
// set for each, they make devicemotion fire about 60 times a second with
// the accelerometer's latest reading as accelerationIncludingGravity,
// rounded to 0.1 m/s².
export const MOTION_SENSORS = ['accelerometer', 'linear-acceleration', 'gyroscope'];

export async function emulateMotionSensors(cdp) {
    for (const type of MOTION_SENSORS) {
        await cdp.send('Emulation.setSensorOverrideEnabled', { enabled: true, type,
            metadata: { available: true } });
    }
}
