// Reads a recording off the page's thread, with the library's reader:
// receives { source (text or a File), progressStep, options (as
// readRecording takes them) }, posts { progress } now and then, and at the
// end { recording } (readRecording's, its samples in the tracker's axes;
// `resampling` says what the reader warned about) or { error }.
import { readRecording, trackerAxesOf } from './recording.js';
import { GRID_RATE_HZ, describeReading } from './resampling.js';
import { initTracker } from './tracker.js';

async function bytesOf(source) {
    return typeof source === 'string'
        ? new TextEncoder().encode(source)
        : new Uint8Array(await source.arrayBuffer());
}

self.onmessage = async ({ data: { source, progressStep, options = {} } }) => {
    try {
        await initTracker();
        let reported = 0;
        const read = readRecording(await bytesOf(source),
            { times: 'converted', gridRateHz: GRID_RATE_HZ, ...options }, (share) => {
                if (share - reported >= progressStep) {
                    reported = share;
                    self.postMessage({ progress: share });
                }
            });
        const recording = trackerAxesOf(read);
        if (!recording.times && recording.warnings.length > 0) {
            recording.resampling = describeReading(recording);
        }
        const transfer = [recording.samples.buffer];
        if (recording.times) {
            transfer.push(recording.times.buffer);
        }
        self.postMessage({ recording }, transfer);
    } catch (error) {
        self.postMessage({ error: error.message });
    }
};
