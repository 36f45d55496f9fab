// Receive pexlan-live's events in a browser game.
//
// Run `pexlan-live --ws 9001`, then in the game:
//
//   import { connectEvents } from './pexlan-events.js';
//   connectEvents('ws://127.0.0.1:9001/events', {
//     onset: (event) => startSwing(event.player, event.action),
//     end: (event) => scoreSwing(event.player, event.action, event.peak_deviation_g),
//   });
//
// Every event's onset and end arrives as one message holding a JSON object
// (schema version 1, docs/games.md). React on the onset: it comes as soon as
// the motion is recognised; the end carries the event's duration and peak;
// `open` is called each time the connection is made. The connection is made
// again, a second later, whenever it drops, so the
// game may start before pexlan-live. Returns a function that disconnects.

export const SCHEMA_VERSION = 1;
const RECONNECT_MS = 1000;

export function connectEvents(url, { onset = () => {}, end = () => {}, open: opened = () => {} } = {}) {
  let socket = null;
  let stopped = false;
  const open = () => {
    socket = new WebSocket(url);
    socket.onopen = () => opened();
    socket.onmessage = (message) => {
      let event;
      try {
        event = JSON.parse(message.data);
      } catch {
        return;
      }
      if (event?.type !== 'event' || event.version !== SCHEMA_VERSION) {
        return;
      }
      (event.phase === 'onset' ? onset : end)(event);
    };
    socket.onclose = () => {
      if (!stopped) {
        setTimeout(open, RECONNECT_MS);
      }
    };
  };
  open();
  return () => {
    stopped = true;
    socket.close();
  };
}
