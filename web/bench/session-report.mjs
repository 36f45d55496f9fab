// The cost of one report through Session.pushReport against the raw
// WebAssembly call underneath it (pexlan_sports_session_process with the
// report already in module memory), in Node, on a 60 Hz stream of a phone
// in motion. Prints both and their ratio; the goal is at most 2.
//   node web/bench/session-report.mjs <built page, e.g. build/web/web/site>
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const REPORTS = 200000; // per timed round
const ROUNDS = 9; // the median is shown
const PERIOD_US = 16667; // 60 Hz
const STANDARD_GRAVITY = 9.80665; // m/s^2
const REPORT_BYTES = 24;
const EVENT_ROOM = 8; // events one report can give, with room to spare
const SAMPLE_ROOM = 4096;
const TRACKED_SAMPLE_BYTES = 48;
const EVENT_BYTES = 56;

const site = process.argv[2];
if (!site) {
    console.error('usage: node web/bench/session-report.mjs <built page>');
    process.exit(2);
}
const trackerModule = await import(pathToFileURL(join(site, 'tracker.js')).href);
const { default: createTrackerModule } = await import(pathToFileURL(join(site, 'pexlan_tracker.js')).href);
const wasmBinary = readFileSync(join(site, 'pexlan_tracker.wasm'));
await trackerModule.initTracker({ wasmBinary });
const module = await createTrackerModule({ wasmBinary });

// Swings and rests, m/s^2, as devicemotion reports them.
const readings = Float32Array.from({ length: 3 * 600 }, (_, i) => {
    const k = Math.floor(i / 3);
    const swing = k % 120 < 20 ? 25 * Math.sin((Math.PI * (k % 120)) / 10) : 0;
    return [swing, 0.3 * Math.sin(k), STANDARD_GRAVITY][i % 3];
});

function timeRounds(run) {
    const perReportNs = [];
    let t = 0;
    run(REPORTS, t); // warm-up
    t += REPORTS * PERIOD_US;
    for (let round = 0; round < ROUNDS; ++round) {
        const start = process.hrtime.bigint();
        run(REPORTS, t);
        perReportNs.push(Number(process.hrtime.bigint() - start) / REPORTS);
        t += REPORTS * PERIOD_US;
    }
    return perReportNs.sort((a, b) => a - b)[ROUNDS >> 1];
}

// The binding, as the page calls it.
const session = new trackerModule.Session({ axes: 'browser' });
const binding = timeRounds((count, from) => {
    for (let k = 0; k < count; ++k) {
        const n = 3 * (k % 600);
        session.pushReport(from + k * PERIOD_US, readings[n], readings[n + 1], readings[n + 2]);
    }
});

// The raw call: the report stored straight into module memory, one call.
const config = module._malloc(64);
module._pexlan_sports_resampler_config_init(config);
const name = module._malloc(16);
module.HEAPU8.set(new TextEncoder().encode('browser\0'), name);
module._pexlan_sports_axis_map_parse(name, 1, config + 16);
const raw = module._pexlan_sports_session_create(config, 0);
const report = module._malloc(REPORT_BYTES);
const used = module._malloc(4);
const events = module._malloc(EVENT_ROOM * EVENT_BYTES);
const eventsWritten = module._malloc(4);
const samples = module._malloc(SAMPLE_ROOM * TRACKED_SAMPLE_BYTES);
const tracked = module._malloc(4);
const rawCall = timeRounds((count, from) => {
    const { HEAP32, HEAPF32 } = module;
    for (let k = 0; k < count; ++k) {
        const n = 3 * (k % 600);
        const t = from + k * PERIOD_US;
        HEAP32[report >> 2] = t >>> 0;
        HEAP32[(report >> 2) + 1] = Math.floor(t / 4294967296);
        HEAPF32[(report >> 2) + 2] = readings[n];
        HEAPF32[(report >> 2) + 3] = readings[n + 1];
        HEAPF32[(report >> 2) + 4] = readings[n + 2];
        module._pexlan_sports_session_process(raw, report, 1, used, events, EVENT_ROOM,
            eventsWritten, samples, SAMPLE_ROOM, tracked);
    }
});

console.log(JSON.stringify({
    bindingNsPerReport: Math.round(binding * 10) / 10,
    rawCallNsPerReport: Math.round(rawCall * 10) / 10,
    ratio: Math.round((binding / rawCall) * 100) / 100,
}));
