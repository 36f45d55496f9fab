// Reports at a device's own rate, placed on the steady grid the tracker is
// built for by the library's resampler (tracker.js): what both modes share.
import { plural } from './words.js';
import { Resampler } from './tracker.js';

export const GRID_RATE_HZ = 100; // the steady rate the tracker is built for

// What the resampler saw, in words: the input's own rate, and the reports
// it dropped (times that did not advance) and the gaps it held.
export function describeInput({ inputRateHz, dropped, heldGaps }) {
    const rate = Number.isFinite(inputRateHz) && inputRateHz > 0
        ? `input ${Math.round(inputRateHz)} reports/s`
        : 'input rate not known yet';
    return `${rate}, resampled to ${GRID_RATE_HZ} Hz · ${plural(dropped, 'report')} dropped · ` +
        `${plural(heldGaps, 'gap')} held`;
}

const MICROSECONDS_PER = { s: 1e6, ms: 1e3, us: 1, µs: 1, ns: 1e-3 };
const UNIT_IN_NAME = /(?:^|[_\s(\[-])(s|ms|us|µs|ns)[)\]]?$/i;
// Median steps between reports that tell the unit when the name does not:
// a device reports at 10 Hz to 10 kHz, so its steps are 0.1 ms to 100 ms.
const STEP_LIMITS = [[0.5, 's'], [500, 'ms'], [500000, 'us']];

function medianStep(times) {
    const steps = [];
    for (let i = 1; i < times.length && steps.length < 1001; ++i) {
        if (times[i] > times[i - 1]) {
            steps.push(times[i] - times[i - 1]);
        }
    }
    steps.sort((a, b) => a - b);
    return steps[steps.length >> 1] ?? 0;
}

// The unit of a recording's time column: named in its header (t_ms,
// "time (s)", timestamp_us), or else guessed from its steps.
export function timeUnitOf(recording) {
    const named = UNIT_IN_NAME.exec(recording.columnNames?.[0] ?? '');
    if (named) {
        return { unit: named[1].toLowerCase(), from: 'its name' };
    }
    const step = medianStep(recording.times);
    const unit = STEP_LIMITS.find(([limit]) => step < limit)?.[1] ?? 'ns';
    return { unit, from: 'its steps' };
}

// A recording with a time column, on the steady grid: its samples are the
// resampler's, and `resampling` says how they came about.
export function resampleRecording(recording) {
    const { unit, from } = timeUnitOf(recording);
    const scale = MICROSECONDS_PER[unit];
    const times = recording.times.map((t) => Math.round(t * scale));
    const resampler = new Resampler({ rateHz: GRID_RATE_HZ, axes: 'remote' });
    try {
        const { values } = resampler.push(times, recording.samples);
        return {
            ...recording,
            samples: values,
            count: values.length / 3,
            resampling: `time column in ${unit === 'us' ? 'µs' : unit} (from ${from}), ` +
                describeInput(resampler.counters),
        };
    } finally {
        resampler.dispose();
    }
}
