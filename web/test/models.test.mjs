// The page's models, without a browser: the live feed, the recording it
// downloads, replay's processing and playback, play mode's scoring and the
// guide's hold check. Run by ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> node --test test/models.test.mjs
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { loadTrackerModule, siteDirectory } from './harness.js';
import { MotionScript } from './motions.js';

const pageModule = (name) => import(pathToFileURL(join(siteDirectory(), name)).href);
const PERIOD_MS = 1000 / 60; // a phone's devicemotion rate

let live;
let exporter;
let reader;
let tracking;
let playback;
let game;

before(async () => {
    await loadTrackerModule();
    [live, exporter, reader, tracking, playback, game] = await Promise.all(['live-feed.js',
        'recording-export.js', 'recording.js', 'replay-tracking.js', 'playback.js', 'game.js']
        .map(pageModule));
});

// Feeds readings (m/s^2) to a feed as devicemotion events from fromMs.
function feed(target, readings, fromMs = 1000, negate = false) {
    const sign = negate ? -1 : 1;
    readings.forEach((r, k) => target.accept(fromMs + k * PERIOD_MS, sign * r.x, sign * r.y,
        sign * r.z));
}

const moves = () => new MotionScript(5).hold(60).move('right', { samples: 8 }).hold(60)
    .thrust({ samples: 8 }).hold(80).move('up', { samples: 8 }).hold(60).readings;

// A recording's text as the replay worker reads it.
const readText = (text) => reader.trackerAxesOf(reader.readRecording(new TextEncoder().encode(text),
    { times: 'converted', gridRateHz: 100 }));

const shape = (events) => events.map((e) => [e.phase, e.action, e.firstIndex, e.lastIndex]);

describe('live feed', () => {
    test('gives the events of a swing, a stab and a lift, with counts per action', () => {
        const heard = [];
        const target = new live.LiveFeed({ onEvent: (e) => heard.push(e) });
        feed(target, moves());
        target.pause();
        assert.deepEqual(heard.filter((e) => e.phase === 'onset').map((e) => e.action), [2, 5, 4]);
        assert.deepEqual([...target.counts], [[2, 1], [5, 1], [4, 1]]);
        assert.equal(target.endedCount, 3);
        assert.equal(target.latest.index, target.trace.end - 1);
    });

    test("a sensor with the opposite sign, told so, gives the same events", () => {
        const usual = new live.LiveFeed();
        const opposite = new live.LiveFeed({ oppositeSign: true });
        feed(usual, moves());
        feed(opposite, moves(), 1000, true);
        assert.deepEqual(shape(opposite.ended), shape(usual.ended));
        assert.equal(opposite.axes, 'browser:opposite');
    });

    test('an hour in the background is held as one second', () => {
        const target = new live.LiveFeed();
        const still = new MotionScript(2).hold(30).readings;
        feed(target, still, 1000);
        feed(target, still, 1000 + 3600e3);
        const { heldGaps, lastUs, firstUs } = target.counters;
        assert.equal(heldGaps, 1);
        const us = (ms) => Math.round(ms * 1000);
        const span = (fromMs) => us(fromMs + 29 * PERIOD_MS) - us(fromMs);
        assert.equal(lastUs - firstUs, span(1000) + live.LONGEST_HELD_US + span(1000 + 3600e3));
    });
});

describe('a live session downloaded and replayed', () => {
    test('replays to the same samples and events', () => {
        const target = new live.LiveFeed({ oppositeSign: true });
        const events = [];
        target.onEvent = (e) => events.push(e);
        feed(target, moves(), 2000, true);
        const end = target.session.finish();
        const text = exporter.recordingText(target.reports, target.axes);
        assert.ok(text.startsWith('# axes: remote\nt_us,x,y,z\n'), text.slice(0, 40));
        const replayed = tracking.trackRecording(readText(text));
        assert.deepEqual(shape(replayed.events), shape(end ? [...events, end] : events));
        assert.match(replayed.resampling, /^time column in µs \(from its header\)/);
        const { trace } = target;
        assert.equal(replayed.count, trace.end);
        assert.deepEqual(Array.from(replayed.deviation.subarray(-5)),
            Array.from({ length: 5 }, (_, k) => trace.deviation(trace.end - 5 + k)));
    });

    test('names its file by the time it was made', () => {
        assert.equal(exporter.recordingFileName(new Date(2026, 11, 5, 9, 7)),
            'pexlan-live-2026-12-05-0907.csv');
    });
});

describe('replay', () => {
    test('a recording without times is tracked as steady samples, to the end', () => {
        const text = 'x,y,z\n' + moves().map((r) =>
            [-r.x / 9.80665, -r.y / 9.80665, r.z / 9.80665].join(',')).join('\n');
        const progress = [];
        const out = tracking.trackRecording(readText(text), (s) => progress.push(s));
        assert.equal(out.count, moves().length);
        assert.equal(out.resampling, null);
        assert.deepEqual(out.events.filter((e) => e.phase === 'end').map((e) => e.action),
            [2, 5, 4]);
        assert.equal(progress.at(-1), 1);
    });

    test('the index tells what ended and what runs at each sample', () => {
        const onset = (action, first) => ({ phase: 'onset', action, firstIndex: first,
            lastIndex: first });
        const end = (action, first, last) => ({ phase: 'end', action, firstIndex: first,
            lastIndex: last });
        const index = new playback.EventIndex([onset(4, 10), end(4, 10, 14), onset(6, 15),
            end(6, 15, 30), onset(5, 40), end(5, 40, 49)]);
        assert.deepEqual(index.at(9), { complete: 0, running: null });
        assert.deepEqual(index.at(12), { complete: 0, running: end(4, 10, 14) });
        assert.deepEqual(index.at(14), { complete: 1, running: null });
        assert.deepEqual(index.at(20), { complete: 1, running: end(6, 15, 30) });
        assert.deepEqual(index.at(49), { complete: 3, running: null });
        // The lift's end and the repeat's onset come with the same sample.
        assert.deepEqual(shape(index.between(10, 15)), [['end', 4, 10, 14], ['onset', 6, 15, 15]]);
        assert.deepEqual(index.between(41, 49), []);
        assert.equal(index.nextMoveAfter(15), 5);
        assert.equal(index.nextMoveAfter(40), null);
    });

    test('playback advances by the time between frames and stops at the end', () => {
        const p = new playback.Playback(100, 50);
        p.setPlaying(true, 1000);
        assert.equal(p.tick(990), true, 'a frame from before the press');
        assert.equal(p.position, 0);
        p.tick(1100);
        assert.equal(p.position, 5);
        p.tick(1130);
        p.tick(1140);
        assert.equal(p.position, 7, 'parts of samples add up');
        p.tick(9000);
        assert.deepEqual([p.position, p.playing], [99, false]);
        p.setPlaying(true, 9100);
        assert.equal(p.position, 0, 'play at the end starts again');
    });
});

describe('play mode', () => {
    const onset = (action, at) => ({ phase: 'onset', action, firstIndex: at, lastIndex: at });
    const end = (action, first, last) => ({ phase: 'end', action, firstIndex: first,
        lastIndex: last });
    // A game asking for the moves given, in turn.
    const scripted = (...actions) => new game.Game({ chooseMove: () => actions.shift() ?? null });
    const types = (happened) => happened.map((h) => h.type);

    test('a move made in time scores, faster scoring more', () => {
        const g = scripted(5, 2);
        assert.deepEqual(g.advance(0, []), []);
        assert.deepEqual(g.advance(game.FIRST_PROMPT_SAMPLES, []), [{ type: 'prompt', action: 5 }]);
        const at = game.FIRST_PROMPT_SAMPLES + 40;
        const happened = g.advance(at, [onset(5, at)]);
        assert.deepEqual(types(happened), ['move', 'verdict']);
        assert.deepEqual(happened[1], { type: 'verdict', result: 'hit', action: 5, made: 5,
            samples: 40, points: game.pointsFor(40) });
        assert.ok(game.pointsFor(40) > game.pointsFor(200));
        assert.deepEqual(g.advance(at + game.PAUSE_SAMPLES, []), [{ type: 'prompt', action: 2 }]);
        assert.deepEqual([g.score, g.hits, g.asked], [game.pointsFor(40), 1, 2]);
    });

    test('another move that ends is wrong, unless it turns into the one asked for', () => {
        const g = scripted(6, 1);
        g.advance(0, []);
        g.advance(game.FIRST_PROMPT_SAMPLES, []);
        // A pumped lift: the lift's event hands on to the repeat's.
        const lift = g.advance(60, [onset(4, 60)]);
        const repeat = g.advance(80, [end(4, 60, 79), onset(6, 80)]);
        assert.deepEqual(types(lift), ['move']);
        assert.deepEqual(types(repeat), ['move', 'verdict']);
        assert.equal(repeat[1].result, 'hit');
        g.advance(80 + game.PAUSE_SAMPLES, []);
        const wrong = g.advance(300, [onset(2, 290), end(2, 290, 300)]);
        assert.deepEqual(wrong.at(-1), { type: 'verdict', result: 'wrong', action: 1, made: 2,
            samples: 90, points: 0 });
        assert.deepEqual([...g.counts], [[4, 1], [6, 1], [2, 1]]);
    });

    test('no move in time is late, and a recording that runs out ends the game', () => {
        const g = scripted(3);
        g.advance(0, []);
        g.advance(game.FIRST_PROMPT_SAMPLES, []);
        const late = g.advance(game.FIRST_PROMPT_SAMPLES + game.MOVE_WINDOW_SAMPLES + 1, []);
        assert.equal(late.at(-1).result, 'late');
        g.advance(10000, []);
        assert.equal(g.over, true);
    });

    test('random prompts never repeat the move just asked for', () => {
        let seed = 1;
        const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
        for (let k = 0, previous = null; k < 200; ++k) {
            const next = game.randomMove(previous, random);
            assert.notEqual(next, previous);
            assert.ok(game.PLAYABLE_ACTIONS.includes(next));
            previous = next;
        }
    });
});

describe('the hold check', () => {
    const cases = [
        ['screen up, level', [0, 0, 1], 'right'],
        ['screen up, tipped 30°', [0, 0.5, 0.87], 'right'],
        ['screen down, or the opposite sign', [0, 0, -1], 'screen-down'],
        ['stood on its bottom edge', [0, -1, 0.1], 'upright'],
        ['on its side', [1, 0, 0.2], 'tilted'],
    ];
    for (const [name, gravity, hold] of cases) {
        test(name, () => assert.equal(game.holdOf(...gravity), hold));
    }

    test('passes after a second held still the right way, and starts over on a move', () => {
        const check = new game.HoldCheck();
        for (let k = 0; k < game.HOLD_SAMPLES - 1; ++k) {
            check.push(0, 0, 1, 0.02);
        }
        check.push(0.5, 0, 1, 0.9);
        assert.deepEqual([check.done, check.moving, check.progress], [false, true, 0]);
        for (let k = 0; k < game.HOLD_SAMPLES; ++k) {
            check.push(0, 0.1, 0.99, 0.01);
        }
        assert.deepEqual([check.done, check.hold], [true, 'right']);
    });
});
