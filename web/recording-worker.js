// Reads a recording off the page's thread: receives { source (text or a
// File), progressStep }, posts { progress } now and then, and at the end
// { recording } (see parseRecording) or { error }.
import { parseRecording } from './recording.js';

self.onmessage = async ({ data: { source, progressStep } }) => {
    try {
        const text = typeof source === 'string' ? source : await source.text();
        let reported = 0;
        const recording = parseRecording(text, (share) => {
            if (share - reported >= progressStep) {
                reported = share;
                self.postMessage({ progress: share });
            }
        });
        const transfer = [recording.samples.buffer];
        if (recording.times) {
            transfer.push(recording.times.buffer);
        }
        self.postMessage({ recording }, transfer);
    } catch (error) {
        self.postMessage({ error: error.message });
    }
};
