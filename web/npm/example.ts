// Type-checked with tsc --strict by the package's test: what a TypeScript
// game writes against the package's types.
import {
    ACTION_NAMES, AxisMap, Session, Tracker, initTracker, type SessionEvent, type SessionStep,
} from 'pexlan-sports';

await initTracker();

const tracker = new Tracker();
const { deviation, action, pitch, roll } = tracker.process(0, 0, 1);
const summary: string = `${ACTION_NAMES[action]} ${deviation} ${pitch} ${roll}`;
tracker.dispose();

const session = new Session({ rateHz: 100, axes: 'browser:opposite', maxGapUs: 50000 });
const onsets: string[] = [];
const step: SessionStep = session.pushReport(1000, 0, 0, -9.80665);
for (let i = 0; i < step.count; ++i) {
    const sampleDeviation: number = step.deviation[i];
    void sampleDeviation;
}
step.events.forEach((e: SessionEvent) => {
    if (e.phase === 'onset') {
        onsets.push(ACTION_NAMES[e.action]);
    }
});
const steady = session.pushSteady(new Float32Array([0, 0, 1, 0, 0, 1]));
const last: SessionEvent | null = session.finish();
const open: SessionEvent | null = session.openEvent;
const rate: number = session.counters.inputRateHz;
session.dispose();

const map = new AxisMap({ sourceAxis: [0, 2, 1], sign: [-1, 1, 1], unitsPerG: 9.80665 });
const mapped: Float32Array = map.applyAll([0, 9.80665, 0]);
map.dispose();

console.log(summary, onsets, steady.events.length, last, open, rate, mapped);
