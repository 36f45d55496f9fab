// A live session's reports as a recording in the documented format: a
// "# axes:" line, a header naming the units, then one report per line with
// its time in whole microseconds and x, y, z in g in the tracker's axes:
//
//   # axes: remote
//   t_us,x,y,z
//   1500123,0.0123,-0.0045,0.9987
//
// Replayed, it gives the live session's samples and events to the bit: the
// values are mapped as the session mapped them, and written so that they
// read back as the same floats.
import { AxisMap } from './tracker.js';

export const RECORDING_HEADER = '# axes: remote\nt_us,x,y,z\n';

// A float's text that reads back to the same float, -0 and NaN included.
const valueText = (value) => (Object.is(value, -0) ? '-0' : String(value));

// The recording of a ReportLog's reports (times on the session's clock,
// values in the source's axes and units), mapped by `axes` (a map's text,
// as Session takes it).
export function recordingText({ times, values, count }, axes) {
    const map = new AxisMap(axes);
    try {
        const mapped = map.applyAll(values.subarray(0, 3 * count));
        const lines = new Array(count);
        for (let k = 0; k < count; ++k) {
            lines[k] = `${times[k]},${valueText(mapped[3 * k])},${valueText(mapped[3 * k + 1])},` +
                `${valueText(mapped[3 * k + 2])}\n`;
        }
        return RECORDING_HEADER + lines.join('');
    } finally {
        map.dispose();
    }
}

// A file name that sorts by time: pexlan-live-2026-12-15-1402.csv.
export function recordingFileName(date) {
    const two = (n) => String(n).padStart(2, '0');
    return `pexlan-live-${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}-` +
        `${two(date.getHours())}${two(date.getMinutes())}.csv`;
}
