// Replay's processing of a recording, run in the replay worker: the reader's
// samples, resampled on the grid when they carry times, tracked by one
// Session of the library, with the events it gives. No DOM: tested in Node.
import { GRID_RATE_HZ, describeInput, describeReading } from './resampling.js';
import { Session } from './tracker.js';

const CHUNK_REPORTS = 65536; // processed between two progress reports

// Joins the columns of several pushes into one array each.
function joined(parts, key) {
    const total = parts.reduce((n, part) => n + part[key].length, 0);
    const all = new parts[0][key].constructor(total);
    parts.reduce((at, part) => (all.set(part[key], at), at + part[key].length), 0);
    return all;
}

// What the reader read (readRecording's, in the tracker's axes: see
// recording.js) as the replay shows it: the samples fed to the tracker (x,
// y, z, g), its outputs per sample, every event in order (onsets and ends,
// the last ended by the recording's end), and how the times were resampled
// and what the reader warned about, when either applies. onProgress hears
// shares of 1.
export function trackRecording(read, onProgress = () => {}) {
    const session = new Session({ rateHz: GRID_RATE_HZ });
    try {
        const timed = read.times !== null && read.times !== undefined;
        const parts = [];
        for (let first = 0; first < read.count; first += CHUNK_REPORTS) {
            const last = Math.min(read.count, first + CHUNK_REPORTS);
            const values = read.samples.subarray(3 * first, 3 * last);
            parts.push(timed ? session.push(read.times.subarray(first, last), values)
                : session.pushSteady(values));
            onProgress(last / read.count);
        }
        const events = parts.flatMap((part) => part.events);
        const end = session.finish();
        if (end) {
            events.push(end);
        }
        const samples = joined(parts, 'values');
        return {
            count: samples.length / 3,
            samples,
            deviation: joined(parts, 'deviation'),
            action: joined(parts, 'action'),
            pitch: joined(parts, 'pitch'),
            roll: joined(parts, 'roll'),
            events,
            resampling: describeReading(read, timed ? describeInput(session.counters) : '') || null,
        };
    } finally {
        session.dispose();
    }
}
