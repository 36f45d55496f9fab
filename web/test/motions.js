// Scripted movements of a phone held like a remote (screen up, top edge
// forward), as the browser reports them: accelerationIncludingGravity in
// m/s², in the device's frame (x to the right edge, y to the top edge, z out
// of the screen), at rest reading +9.8 on the axis that points up.
//
// Written from the physics, not from the page's mapping, so the tests check
// that mapping: a swing to the right is an acceleration along device +x
// followed by the braking along -x, and so on.

export const STANDARD_GRAVITY = 9.80665; // m/s² per g

const DIRECTIONS = {
    right: [1, 0, 0],
    left: [-1, 0, 0],
    forward: [0, 1, 0],
    up: [0, 0, 1],
    down: [0, 0, -1],
};

export class MotionScript {
    constructor(seed = 1) {
        this.state = seed >>> 0;
        this.readings = [];
    }

    // Small noise in m/s², from a seeded generator (xorshift32).
    #noise(spread) {
        this.state ^= this.state << 13;
        this.state ^= this.state >>> 17;
        this.state ^= this.state << 5;
        this.state >>>= 0;
        return ((this.state / 4294967296) * 2 - 1) * spread;
    }

    #push(x, y, z, noise) {
        this.readings.push({ x: x + this.#noise(noise), y: y + this.#noise(noise), z: z + this.#noise(noise) });
    }

    // Held still with the top edge raised by pitch and the right edge lowered
    // by roll (rad).
    hold(samples, { pitch = 0, roll = 0, noise = 0.05 } = {}) {
        const g = STANDARD_GRAVITY;
        for (let i = 0; i < samples; ++i) {
            this.#push(-g * Math.sin(roll) * Math.cos(pitch), g * Math.sin(pitch),
                g * Math.cos(roll) * Math.cos(pitch), noise);
        }
        return this;
    }

    // Moves the phone, held level, towards direction: an acceleration that
    // rises and falls over `samples`, then the braking that stops it.
    move(direction, { peak = 2.5, samples = 6, noise = 0.05 } = {}) {
        const [dx, dy, dz] = DIRECTIONS[direction];
        for (let i = 0; i < 2 * samples; ++i) {
            const a = peak * STANDARD_GRAVITY * Math.sin((Math.PI * i) / samples);
            this.#push(dx * a, dy * a, STANDARD_GRAVITY + dz * a, noise);
        }
        return this;
    }

    // A stab forward and the jolt back as the arm stops it.
    thrust(options = {}) {
        return this.move('forward', { peak: 2.2, samples: 5, ...options });
    }

    // The phone pumped up and down, hard, several times in a row.
    pump(times, { peak = 2.8, samples = 4 } = {}) {
        for (let k = 0; k < times; ++k) {
            this.move('up', { peak, samples });
        }
        return this;
    }
}

// The tracker's axes for a reading, as the library's "browser" map gives
// them: x to the left edge, y back towards the hand, z out of the screen; in
// g. A reading reaches the library as float32 values, mapped in double and
// rounded once.
const f = Math.fround;
export const trackerAxes = ({ x, y, z }) =>
    [f(-f(x) / STANDARD_GRAVITY), f(-f(y) / STANDARD_GRAVITY), f(f(z) / STANDARD_GRAVITY)];

export function toFloat32Samples(readings) {
    return Float32Array.from(readings.flatMap(trackerAxes));
}
