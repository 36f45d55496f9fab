// Reads and tracks a recording off the page's thread, with the library's
// reader (recording.js): receives { source (text or a File), progressStep },
// posts { progress, what } now and then, and at the end { recording } (see
// trackRecording) or { error }.
import { readRecording, trackerAxesOf } from './recording.js';
import { trackRecording } from './replay-tracking.js';
import { GRID_RATE_HZ } from './resampling.js';
import { initTracker } from './tracker.js';

async function bytesOf(source) {
    return typeof source === 'string'
        ? new TextEncoder().encode(source)
        : new Uint8Array(await source.arrayBuffer());
}

self.onmessage = async ({ data: { source, progressStep } }) => {
    try {
        const [bytes] = await Promise.all([bytesOf(source), initTracker()]);
        const reporter = (what) => {
            let reported = 0;
            return (share) => {
                if (share - reported >= progressStep) {
                    reported = share;
                    self.postMessage({ progress: share, what });
                }
            };
        };
        const read = trackerAxesOf(readRecording(bytes,
            { times: 'converted', gridRateHz: GRID_RATE_HZ }, reporter('reading')));
        if (read.count === 0) {
            throw new Error('the file is empty');
        }
        const recording = trackRecording(read, reporter('tracking'));
        const columns = ['samples', 'deviation', 'action', 'pitch', 'roll'];
        self.postMessage({ recording }, columns.map((key) => recording[key].buffer));
    } catch (error) {
        self.postMessage({ error: error.message });
    }
};
