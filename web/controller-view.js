// Controller mode's view: the phone as a game controller for a PC running
// `pexlan-live --phones`. It streams the motion sensor's reports over the
// link (controller.js) and shows the player number and the server's events.
import { actionInfo } from './actions.js';
import { $, announce, setStatus } from './dashboard.js';
import { ControllerLink, controllerCode, deviceId, deviceName, motionUrl } from './controller.js';
import { motionAxes } from './live-feed.js';
import { MotionSensor, SENSOR_MESSAGES, platformReportsOppositeSign } from './motion.js';
import { ACTION_NAMES } from './tracker.js';

const MICROSECONDS_PER_MILLISECOND = 1000;
const ONSET_VIBRATION_MS = 40;
const MS_PER_SECOND = 1000;

// The page is in controller mode when its address says so.
export const isControllerMode = () => controllerCode(location.search) !== null;

// What the link's state means to the player.
function describeLink(state) {
    switch (state.name) {
    case 'connecting':
        return ['Connecting to the PC…', false];
    case 'joined':
        return [`Connected: you are player ${state.player}. Move the phone to play.`, false];
    case 'refused':
        return [`The PC refused this phone: ${state.reason}. Scan the code on the PC again.`, true];
    default:
        return [`Connection lost (${state.why}); trying again in ` +
            `${Math.ceil(state.retryInMs / MS_PER_SECOND)} s…`, true];
    }
}

export class ControllerView {
    constructor() {
        this.status = $('controller-status');
        this.player = $('controller-player');
        this.action = $('controller-action');
        this.code = controllerCode(location.search);
        const oppositeSign = platformReportsOppositeSign();
        this.link = new ControllerLink({
            url: motionUrl(location),
            hello: { code: this.code, id: deviceId(window.localStorage), name:
                deviceName(navigator.userAgent), axes: motionAxes(oppositeSign) },
            onState: (state) => this.#showLink(state),
            onEvent: (message) => this.#showEvent(message),
        });
        this.sensor = new MotionSensor({
            onReport: (t, x, y, z) => {
                if (x != null && y != null && z != null) {
                    this.link.send(t * MICROSECONDS_PER_MILLISECOND, x, y, z);
                }
            },
            onStatus: (key, isError) => {
                $('controller-start').hidden = key !== 'tap' && key !== 'denied';
                setStatus($('controller-sensor'), SENSOR_MESSAGES[key], isError);
            },
        });
        $('controller-start').addEventListener('click', () => this.sensor.start({ fromTap: true }));
        this.sensor.start();
    }

    #showLink(state) {
        const [text, isError] = describeLink(state);
        setStatus(this.status, text, isError);
        this.player.textContent = state.name === 'joined' ? String(state.player) : '–';
        document.body.dataset.link = state.name;
        if (state.name !== 'connecting') {
            announce(text);
        }
    }

    // An onset from the PC: shown large, and felt where the phone vibrates.
    #showEvent({ phase, action }) {
        if (phase !== 'onset') {
            return;
        }
        const info = actionInfo(ACTION_NAMES.indexOf(action));
        this.action.textContent = `${info.glyph} ${info.label}`;
        this.action.style.setProperty('--colour', info.colour);
        this.action.classList.remove('flash');
        void this.action.offsetWidth; // restarts the flash animation
        this.action.classList.add('flash');
        navigator.vibrate?.(ONSET_VIBRATION_MS);
    }
}
