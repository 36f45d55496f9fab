// The browser client under Node (20 with --experimental-websocket, or 22),
// for the test and for a look from the terminal:
//   node --experimental-websocket print-events.mjs ws://127.0.0.1:9001/events
import { connectEvents } from './pexlan-events.js';

const print = (event) => console.log(`player ${event.player} ${event.action} ${event.phase}`);
connectEvents(process.argv[2] ?? 'ws://127.0.0.1:9001/events', {
  onset: print,
  end: print,
  open: () => console.log('connected'),
});
