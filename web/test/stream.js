// A long, deterministic stream of samples (g) that visits every path of the
// tracker: rest at many attitudes (upside down too), strokes in every
// direction and roll, thrusts with and without their rebound, pumped lift
// strokes, values exactly at the tracker's thresholds, zeros of both signs,
// denormals, overflowing magnitudes, NaN and infinity bursts, and enough
// samples for many history compactions, some in the middle of a stroke.

// Small seeded generator (mulberry32), so the stream is the same everywhere.
function random(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const HISTORY_LENGTH = 4096; // samples before the first compaction
const COMPACTION_PERIOD = 4046; // samples between later compactions

// Values the tracker compares against, held long enough for the three-sample
// mean to equal them exactly.
const THRESHOLDS = [0, -0, 0.5, 0.6, -0.6, 0.8, 1, -1, 1.1, -1.1, 2, -2, 0.2, 1.8];

class StreamWriter {
    constructor(seed) {
        this.next = random(seed);
        this.values = [];
    }

    get length() {
        return this.values.length / 3;
    }

    push(x, y, z) {
        this.values.push(x, y, z);
    }

    uniform(low, high) {
        return low + (high - low) * this.next();
    }

    pick(list) {
        return list[Math.floor(this.next() * list.length)];
    }

    // Gravity seen by a controller at pitch and roll (rad), plus noise (g).
    rest(samples, pitch, roll, noise) {
        for (let i = 0; i < samples; ++i) {
            const n = () => this.uniform(-noise, noise);
            this.push(
                Math.cos(pitch) * Math.sin(roll) + n(),
                -Math.sin(pitch) + n(),
                Math.cos(pitch) * Math.cos(roll) + n());
        }
    }

    // A swing: acceleration along (side, lift) in the frame turned by roll,
    // rising and falling over `samples`, then its braking half.
    swing(roll, side, lift, peak, samples) {
        for (let i = 0; i < 2 * samples; ++i) {
            const a = peak * Math.sin((Math.PI * i) / samples);
            const u = side * a;
            const w = lift * a;
            const x = Math.sin(roll) - (Math.cos(roll) * u - Math.sin(roll) * w);
            const z = Math.cos(roll) + (Math.sin(roll) * u + Math.cos(roll) * w);
            this.push(x, this.uniform(-0.1, 0.1), z);
        }
    }

    thrust(withRebound) {
        this.rest(3, 0, 0, 0.05);
        for (const y of [-0.4, -1.2, -1.8, -2.2, -1.6]) {
            this.push(this.uniform(-0.1, 0.1), y, 1);
        }
        const tail = withRebound ? [0.2, 1.4, 1.9, 1.2, 0.4, 0.1] : [-1.4, -1.5, -1.3];
        for (const y of tail) {
            this.push(this.uniform(-0.1, 0.1), y, 1);
        }
    }

    pumpedLift(roll, pumps) {
        for (let p = 0; p < pumps; ++p) {
            this.swing(roll, 0, this.pick([1, -1]), this.uniform(2.2, 3.5), 3);
        }
    }

    exactThresholds() {
        for (const v of THRESHOLDS) {
            const axis = this.pick([0, 1, 2]);
            for (let i = 0; i < 4; ++i) {
                this.push(axis === 0 ? v : 0, axis === 1 ? v : 0, axis === 2 ? v : 1);
            }
        }
        // Exactly sideways and exactly upside down: roll's special cases.
        this.rest(4, 0, Math.PI / 2, 0);
        this.push(0, 0, -1);
        this.push(-0, 0, -1);
        this.push(1e30, 0, 1e-30);
        this.push(-1e30, 0, -1e-30);
    }

    nonFinite() {
        const odd = [NaN, Infinity, -Infinity, 1e38, -1e38, 1e-45, -1e-45, 3.4e38];
        const samples = 1 + Math.floor(this.next() * 6);
        for (let i = 0; i < samples; ++i) {
            const all = this.next() < 0.3;
            this.push(
                all || this.next() < 0.5 ? this.pick(odd) : this.uniform(-1, 1),
                all || this.next() < 0.5 ? this.pick(odd) : this.uniform(-1, 1),
                all || this.next() < 0.5 ? this.pick(odd) : this.uniform(-1, 1));
        }
    }

    shaking(samples) {
        for (let i = 0; i < samples; ++i) {
            this.push(this.uniform(-4, 4), this.uniform(-4, 4), this.uniform(-4, 4));
        }
    }

    // A stroke that is still running when the histories are compacted.
    strokeAcrossCompaction(compactionAt) {
        const lead = compactionAt - this.length - 4;
        if (lead > 0) {
            this.rest(lead, this.uniform(-0.5, 0.5), this.uniform(-1, 1), 0.02);
            this.swing(this.uniform(-3, 3), 1, 0, 2.5, 8);
        }
    }

    randomSegment() {
        const roll = this.uniform(-Math.PI, Math.PI);
        const segments = [
            () => this.rest(5 + Math.floor(this.next() * 60), this.uniform(-1.5, 1.5), roll, 0.03),
            () => this.swing(roll, this.pick([1, -1, 0]), this.pick([1, -1, 0.3]),
                this.uniform(0.5, 3.5), 3 + Math.floor(this.next() * 8)),
            () => this.thrust(this.next() < 0.7),
            () => this.pumpedLift(roll, 2 + Math.floor(this.next() * 4)),
            () => this.exactThresholds(),
            () => this.nonFinite(),
            () => this.shaking(3 + Math.floor(this.next() * 20)),
        ];
        this.pick(segments)();
    }
}

// The stream as interleaved x, y, z float32 values.
export function generateStream({ seed = 20240607, samples = 60000 } = {}) {
    const writer = new StreamWriter(seed);
    const compactions = [HISTORY_LENGTH];
    while (compactions.at(-1) < samples) {
        compactions.push(compactions.at(-1) + COMPACTION_PERIOD);
    }
    for (const at of compactions.slice(0, 3)) {
        while (writer.length < at - 300) {
            writer.randomSegment();
        }
        writer.strokeAcrossCompaction(at);
    }
    while (writer.length < samples) {
        writer.randomSegment();
    }
    return Float32Array.from(writer.values.slice(0, samples * 3));
}

const MICROSECONDS_PER_SECOND = 1e6;
const FIRST_REPORT_US = 1_700_000_000_000_000; // beyond 32 bits, as device clocks are
const MAX_GAP_US = 50_000; // the adapter's default longest bridged gap

// A deterministic stream of timestamped reports, as a device delivers them:
// the values of generateStream() at `rate` Hz with timestamp jitter, dropped
// reports, bursts of reports sharing one packet time, times that step back,
// and gaps at, just over and far over the longest bridged one.
// Returns { times: Float64Array (integer microseconds), values: Float32Array
// of x, y, z triples }.
export function generateReports({ seed = 20240611, reports = 20000, rate = 250 } = {}) {
    const next = random(seed);
    const values = generateStream({ seed: seed + 1, samples: reports });
    const period = MICROSECONDS_PER_SECOND / rate;
    const times = new Float64Array(reports);
    let t = FIRST_REPORT_US;
    for (let i = 0; i < reports; ++i) {
        times[i] = t;
        const roll = next();
        if (roll < 0.02) {
            continue; // the next report shares this packet time
        } else if (roll < 0.025) {
            t -= Math.round(period * 3 * next()); // the clock steps back
        } else if (roll < 0.028) {
            t += [MAX_GAP_US, MAX_GAP_US + 1, 4 * MAX_GAP_US][Math.floor(next() * 3)];
        } else {
            const dropped = next() < 0.05 ? 2 : 1;
            t += Math.round(dropped * period * (1 + 0.6 * (next() - 0.5)));
        }
    }
    return { times, values };
}
