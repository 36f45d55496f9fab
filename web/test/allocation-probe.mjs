// Pushes a million reports one at a time through Session.pushReport and
// prints how many young-generation collections ran meanwhile, as JSON:
//   node --max-semi-space-size=1 --no-concurrent-recompilation \
//        allocation-probe.mjs <built page>
// session.test.mjs runs it: collections count allocation, where a timer
// would count the machine's load. The reports are small integers (whole
// microseconds below 2^30, whole m/s^2), numbers the engine never boxes, so
// that whatever is allocated is the binding's own.
import { PerformanceObserver, constants } from 'node:perf_hooks';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const WARM_UP_REPORTS = 50000; // until the JIT has compiled the path
const REPORTS = 1000000;
const PERIOD_US = 1000; // 1000 Hz: the last time stays below 2^30 us
// A phone at rest, a little shaken, in whole m/s^2, cycled.
const READINGS = [[0, 0, 10], [1, 0, 10], [0, -1, 9], [0, 0, 10], [-1, 1, 10]];

const trackerUrl = pathToFileURL(join(process.argv[2], 'tracker.js')).href;
const { initTracker, Session } = await import(trackerUrl);
await initTracker();
const session = new Session({ axes: 'browser' });
let t = 0;
const push = (count) => {
    for (let k = 0; k < count; ++k, t += PERIOD_US) {
        const [x, y, z] = READINGS[k % READINGS.length];
        session.pushReport(t, x, y, z);
    }
};
push(WARM_UP_REPORTS);
let scavenges = 0;
const observer = new PerformanceObserver((list) => {
    const minor = (e) => e.detail.kind === constants.NODE_PERFORMANCE_GC_MINOR;
    scavenges += list.getEntries().filter(minor).length;
});
observer.observe({ entryTypes: ['gc'] });
push(REPORTS);
await new Promise((resolve) => setTimeout(resolve, 100)); // the observer reports later
observer.disconnect();
console.log(JSON.stringify({ reports: REPORTS, scavenges, samples: session.counters.samples }));
