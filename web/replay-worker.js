// Reads and tracks a recording off the page's thread: receives { source
// (text or a File), progressStep }, posts { progress, what } now and then,
// and at the end { recording } (see trackRecording) or { error }.
import { parseRecording } from './recording.js';
import { trackRecording } from './replay-tracking.js';
import { initTracker } from './tracker.js';

self.onmessage = async ({ data: { source, progressStep } }) => {
    try {
        const [text] = await Promise.all([
            typeof source === 'string' ? source : source.text(),
            initTracker(),
        ]);
        const reporter = (what) => {
            let reported = 0;
            return (share) => {
                if (share - reported >= progressStep) {
                    reported = share;
                    self.postMessage({ progress: share, what });
                }
            };
        };
        const read = parseRecording(text, reporter('reading'));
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
