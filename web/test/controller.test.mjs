// Controller mode's link against a stand-in for pexlan-live's /motion
// socket: hello, welcome and refusal, report frames, server events, and
// reconnection with the same id. Run by ctest (see web/CMakeLists.txt):
//   PEXLAN_WEB_SITE=<built page> node --test test/controller.test.mjs
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import WebSocket, { WebSocketServer } from 'ws';

import { siteDirectory } from './harness.js';

let protocol;
let server;
let url;
const connections = []; // { socket, messages } per connection, in order
let answer; // how the stand-in answers a hello

before(async () => {
    protocol = await import(pathToFileURL(join(siteDirectory(), 'controller.js')).href);
    server = new WebSocketServer({ host: '127.0.0.1', port: 0, path: protocol.MOTION_PATH });
    await once(server, 'listening');
    url = `ws://127.0.0.1:${server.address().port}${protocol.MOTION_PATH}`;
    server.on('connection', (socket) => {
        const connection = { socket, messages: [] };
        connections.push(connection);
        socket.on('message', (data, isBinary) => {
            connection.messages.push(isBinary ? data : JSON.parse(data.toString()));
            if (!isBinary) {
                answer(socket, connections.length);
            }
        });
    });
});

after(() => new Promise((resolve) => {
    for (const client of server.clients) {
        client.terminate();
    }
    server.close(resolve);
}));

// Resolves when predicate() holds, checked after each turn of the event loop.
async function until(predicate, what) {
    for (let turns = 0; !predicate(); ++turns) {
        if (turns > 100000) {
            throw new Error(`gave up waiting for ${what}`);
        }
        await new Promise((resolve) => setImmediate(resolve));
    }
}

const HELLO = { code: '4711', id: 'phone-1', name: 'Android phone', axes: 'browser' };

// A link whose states and events are recorded.
function link(options = {}) {
    const states = [];
    const events = [];
    const made = new protocol.ControllerLink({
        url, hello: HELLO, WebSocket, retryDelay: () => 5,
        onState: (s) => states.push(s), onEvent: (e) => events.push(e), ...options,
    });
    return { link: made, states, events, last: () => states.at(-1) };
}

describe('controller link', () => {
    test('says hello, joins, and streams reports in frames of at most 64', async () => {
        connections.length = 0;
        answer = (socket) => socket.send(JSON.stringify({ type: 'welcome', player: 2 }));
        const { link: phone, states, last } = link();
        await until(() => last().name === 'joined', 'the welcome');
        assert.deepEqual(states, [{ name: 'connecting' }, { name: 'joined', player: 2 }]);
        const [{ messages }] = connections;
        assert.deepEqual(messages[0], { type: 'hello', version: 1, ...HELLO });

        const sent = Array.from({ length: 150 }, (_, k) => ({
            timeUs: 1e9 + k * 16666.5, x: Math.fround(0.1 * k), y: -9.5, z: Math.fround(k / 3),
        }));
        for (const r of sent) {
            phone.send(r.timeUs, r.x, r.y, r.z);
        }
        // Two full frames at once; the rest within the frame interval.
        await until(() => messages.length === 4, 'three report frames');
        const frames = messages.slice(1).map((bytes) => protocol.decodeReports(bytes));
        assert.deepEqual(frames.map((f) => f.length), [64, 64, 22]);
        assert.deepEqual(frames.flat(), sent);
        phone.close();
    });

    test('shows the events the server sends', async () => {
        answer = (socket) => {
            socket.send(JSON.stringify({ type: 'welcome', player: 1 }));
            socket.send(JSON.stringify({ type: 'event', phase: 'onset', action: 'thrust' }));
            socket.send('not json');
            socket.send(JSON.stringify({ type: 'event', phase: 'end', action: 'thrust' }));
        };
        const { link: phone, events } = link();
        await until(() => events.length === 2, 'two events');
        assert.deepEqual(events.map((e) => e.phase), ['onset', 'end']);
        phone.close();
    });

    test('a wrong pairing code is refused, said, and not retried', async () => {
        connections.length = 0;
        answer = (socket) => {
            socket.send(JSON.stringify({ type: 'refused', reason: 'wrong pairing code' }));
            socket.close();
        };
        const { link: phone, states, last } = link();
        await until(() => last().name === 'refused', 'the refusal');
        phone.send(0, 0, 0, 9.8);
        // A retry would be set up as the close arrives.
        await until(() => phone.socket.readyState === WebSocket.CLOSED, 'the close');
        await until(() => true, 'a turn after it');
        assert.deepEqual(states.map((s) => s.name), ['connecting', 'refused']);
        assert.equal(last().reason, 'wrong pairing code');
        assert.equal(connections.length, 1);
        phone.close();
    });

    test('a dropped link comes back with the same id, and streams again', async () => {
        connections.length = 0;
        answer = (socket) => socket.send(JSON.stringify({ type: 'welcome', player: 3 }));
        const { link: phone, states, last } = link();
        await until(() => last().name === 'joined', 'the first welcome');
        connections[0].socket.terminate();
        await until(() => connections.length === 2 && last().name === 'joined', 'the second');
        assert.deepEqual(states.map((s) => s.name),
            ['connecting', 'joined', 'waiting', 'connecting', 'joined']);
        assert.deepEqual(connections.map((c) => c.messages[0].id), ['phone-1', 'phone-1']);
        phone.send(5, 1, 2, 3);
        await until(() => connections[1].messages.length === 2, 'a frame after the return');
        assert.deepEqual(protocol.decodeReports(connections[1].messages[1]),
            [{ timeUs: 5, x: 1, y: 2, z: 3 }]);
        phone.close();
    });
});

describe('controller mode helpers', () => {
    test('the address gives the pairing code and the socket', () => {
        assert.equal(protocol.controllerCode('?mode=controller&code=12%2034'), '12 34');
        assert.equal(protocol.controllerCode('?mode=controller'), '');
        assert.equal(protocol.controllerCode('?code=1'), null);
        assert.equal(protocol.motionUrl({ protocol: 'https:', host: '10.0.0.2:8443' }),
            'wss://10.0.0.2:8443/motion');
    });

    test('the id is made once and kept', () => {
        const kept = new Map();
        const storage = { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v) };
        let made = 0;
        const make = () => `id-${++made}`;
        assert.equal(protocol.deviceId(storage, make), 'id-1');
        assert.equal(protocol.deviceId(storage, make), 'id-1');
        const refusing = { getItem: () => { throw new Error('denied'); } };
        assert.equal(protocol.deviceId(refusing, make), 'id-2');
    });

    test('the retry delay grows and is capped', () => {
        const delays = [0, 1, 2, 3, 10, 50].map(protocol.retryDelayMs);
        assert.deepEqual(delays, [500, 1000, 2000, 4000, 10000, 10000]);
    });
});
