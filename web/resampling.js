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

// How a recording's samples came about, and what the reader warned about
// (see recording.js), in words.
export function describeReading(recording, resampled = '') {
    const unit = recording.timeUnit === 'us' ? 'µs' : recording.timeUnit;
    const time = recording.times ? `time column in ${unit} (${recording.timeUnitFrom}), ` : '';
    return [time + resampled, ...recording.warnings].filter(Boolean).join(' · ');
}

// A recording with a time column (times in µs, samples in the tracker's
// axes), on the steady grid: its samples are the resampler's, and
// `resampling` says how they came about.
export function resampleRecording(recording) {
    const resampler = new Resampler({ rateHz: GRID_RATE_HZ, axes: 'remote' });
    try {
        const { values } = resampler.push(recording.times, recording.samples);
        return {
            ...recording,
            samples: values,
            count: values.length / 3,
            resampling: describeReading(recording, describeInput(resampler.counters)),
        };
    } finally {
        resampler.dispose();
    }
}
