// From the browser's motion sensor to the tracker's axes.
//
// The browser reports accelerationIncludingGravity in m/s², in the device's
// own frame: x towards the right edge of the screen, y towards its top edge,
// z out of the screen, whatever way the page is rotated. At rest it reads
// the push that holds the device up against gravity: lying flat, screen up,
// it reads (0, 0, +9.8).
//
// The tracker wants g and a controller's frame: z up when held level, pitch
// the tilt of y, and a thrust a push towards negative y. A phone held like a
// remote control (screen up, top edge pointing at what you aim at) therefore
// maps as:
//
//   tracker x = -browser x   (towards the left edge)
//   tracker y = -browser y   (back, from the top edge towards your hand)
//   tracker z = +browser z   (out of the screen, up)
//
// so that a stab forward is a thrust, raising the top edge is positive pitch,
// turning the right edge down is positive roll, a swing to the right is
// side + and a swing upwards is lift +. Safari on iOS has reported the
// opposite signs on all three axes (the pull of gravity instead of the
// push); `flipped` undoes that.

export const STANDARD_GRAVITY = 9.80665; // m/s² per g

// The sample in g along the tracker's axes, or null when the event carries
// no acceleration (a device without an accelerometer fires such events).
export function trackerAxesFromMotion(acceleration, flipped) {
    if (!acceleration || acceleration.x == null || acceleration.y == null ||
        acceleration.z == null) {
        return null;
    }
    const sign = flipped ? -1 : 1;
    return [
        (-sign * acceleration.x) / STANDARD_GRAVITY,
        (-sign * acceleration.y) / STANDARD_GRAVITY,
        (sign * acceleration.z) / STANDARD_GRAVITY,
    ];
}

// Whether this looks like Safari on an iPhone or iPad, whose signs are flipped.
export function platformFlipsSigns(nav = globalThis.navigator) {
    if (!nav) {
        return false;
    }
    const appleMobile = /iPhone|iPad|iPod/.test(nav.userAgent ?? '');
    const iPadAsMac = nav.platform === 'MacIntel' && nav.maxTouchPoints > 1;
    return appleMobile || iPadAsMac;
}

// Asks for the sensor where the browser requires it (iOS 13 and later, from
// a tap). Resolves to 'granted', 'denied' or 'unsupported'.
export async function requestMotionPermission() {
    if (typeof DeviceMotionEvent === 'undefined') {
        return 'unsupported';
    }
    if (typeof DeviceMotionEvent.requestPermission !== 'function') {
        return 'granted';
    }
    try {
        return await DeviceMotionEvent.requestPermission();
    } catch {
        return 'denied';
    }
}
