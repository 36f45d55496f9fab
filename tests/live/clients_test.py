"""The example game clients (examples/games) against pexlan-live, on
loopback: the Python client and the Godot addon over UDP, the browser
client over the WebSocket, run under Node. Each must print the events the
tool wrote as JSON, in order.

Run by ctest, which passes the tool's path in PEXLAN_LIVE, Node's in NODE
and Godot's headless engine in GODOT.
"""

import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import standins
from network_test import Live, WAIT_S, events_of, stream

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "games"
NODE = os.environ.get("NODE", "node")
GODOT = os.environ.get("GODOT", "godot3-server")


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Client:
    """An example client running, its output lines read as they come."""

    def __init__(self, command, **kwargs):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, **kwargs)
        self.lines = []
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self._changed:
                self.lines.append(line.strip())
                self._changed.notify_all()

    def events(self):
        return [line for line in self.lines if line.startswith("player ")]

    def wait_for(self, condition):
        deadline = time.monotonic() + WAIT_S
        with self._changed:
            while not condition():
                if self.process.poll() is not None or \
                        not self._changed.wait(deadline - time.monotonic()):
                    raise AssertionError(f"waited in vain; the client said {self.lines}")

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class Clients(unittest.TestCase):
    def test_every_client_prints_the_events_in_order(self):
        server = standins.DsuServer()
        self.addCleanup(server.close)
        python_port, godot_port = free_udp_port(), free_udp_port()
        data = tempfile.mkdtemp()
        clients = {
            "python": Client([sys.executable, EXAMPLES / "python" / "pexlan_events.py",
                              str(python_port)]),
            "godot": Client([GODOT, "--no-window", "--path", EXAMPLES / "godot", "-s",
                             "print_events.gd", f"--port={godot_port}"],
                            env=dict(os.environ, HOME=data, XDG_DATA_HOME=data)),
        }
        for client in clients.values():
            self.addCleanup(client.stop)
            client.wait_for(lambda c=client: any("listening on" in l for l in c.lines))
        live = Live("--dsu", f"127.0.0.1:{server.port}", "--json", "--ws", "0",
                    "--udp", f"127.0.0.1:{python_port}", "--udp", f"127.0.0.1:{godot_port}")
        self.addCleanup(live.kill)
        self.assertTrue(server.subscribed.wait(WAIT_S))
        live.wait_for_message("browser games: events at")
        port = live.message_value(r"127.0.0.1:(\d+)/events")
        url = f"ws://127.0.0.1:{port}/events"
        clients["browser"] = Client([NODE, "--experimental-websocket",
                                     EXAMPLES / "browser" / "print-events.mjs", url])
        self.addCleanup(clients["browser"].stop)
        clients["browser"].wait_for(lambda: "connected" in clients["browser"].lines)

        stream(server, {0: "mixed_session.csv"})
        # Every event but the last end, which comes when the session ends.
        for client in clients.values():
            client.wait_for(lambda c=client: len(c.events()) >= 13)
        status, output = live.stop()
        self.assertEqual(status, 0, live.messages)
        expected = [f"player {e['player']} {e['action']} {e['phase']}" for e in events_of(output)]
        self.assertEqual(len(expected), 14)
        for name, client in clients.items():
            with self.subTest(client=name):
                client.wait_for(lambda c=client: len(c.events()) >= len(expected))
                self.assertEqual(client.events(), expected)


if __name__ == "__main__":
    unittest.main()
