"""Receive pexlan-live's events in a Python game: standard library only.

Start the game first, then `pexlan-live --udp 127.0.0.1:9000`. Every event's
onset and end arrives as one UDP datagram holding a JSON object (schema
version 1, docs/games.md). React on the onset: it comes as soon as the
motion is recognised; the end carries the event's duration and peak.

    python3 pexlan_events.py [PORT]
"""

import json
import socket
import sys

SCHEMA_VERSION = 1


def events(port, host="127.0.0.1"):
    """Yields each event as a dict, as it arrives. Datagrams that are not
    events of a known schema version are skipped."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as receiver:
        receiver.bind((host, port))
        print(f"listening on {host}:{port}", flush=True)
        while True:
            datagram = receiver.recv(65536)
            try:
                event = json.loads(datagram)
            except ValueError:
                continue
            if isinstance(event, dict) and event.get("type") == "event" \
                    and event.get("version") == SCHEMA_VERSION:
                yield event


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 9000
    for event in events(port):
        # A game would start the swing's animation at the onset here.
        print(f"player {event['player']} {event['action']} {event['phase']}", flush=True)


if __name__ == "__main__":
    main()
