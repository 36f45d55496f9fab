// The steady grid the tracker is built for, and how a device's reports at
// their own rate were placed on it by the library's resampler (tracker.js),
// in words: what the modes share.
import { plural } from './words.js';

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
