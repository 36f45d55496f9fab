// Writes the page's demo recording to standard output:
//   node web/test/make-demo-recording.mjs > web/recordings/demo-session.csv
// A phone held like a remote tilts, swings right, left, up and down, stabs
// forward and pumps upwards, with rests in between; about 60 samples a second.
import { MotionScript, trackerAxes } from './motions.js';

const script = new MotionScript(7);
const REST = 45; // samples between movements

// Turns slowly from one attitude to another and back.
function tilt(to, samples) {
    for (let i = 0; i <= 2 * samples; ++i) {
        const share = Math.sin((Math.PI * i) / (2 * samples));
        script.hold(1, { pitch: share * (to.pitch ?? 0), roll: share * (to.roll ?? 0) });
    }
}

script.hold(60);
tilt({ pitch: 0.7 }, 60);
script.hold(REST);
tilt({ roll: 0.8 }, 60);
for (const direction of ['right', 'left', 'up', 'down']) {
    script.hold(REST).move(direction);
}
script.hold(REST).thrust();
script.hold(REST).pump(4);
script.hold(60);

const lines = script.readings.map((r) => trackerAxes(r).map((v) => v.toFixed(5)).join(','));
process.stdout.write(['x,y,z', ...lines].join('\n') + '\n');
