"""Stand-ins for what pexlan-live talks to on the network, for its tests:
a DSU server, and the bundled sessions as the reports a device would send.
Loopback only.
"""

import csv
import pathlib
import socket
import struct
import threading
import zlib

SESSIONS = pathlib.Path(__file__).resolve().parents[2] / "data" / "sessions"
SAMPLE_US = 10000  # the bundled sessions are at 100 Hz

PORTS = 0x100001
PAD_DATA = 0x100002


def session_samples(name):
    """The bundled session's samples: x, y, z in the tracker's axes, g."""
    with open(SESSIONS / name, newline="") as f:
        rows = csv.reader(f)
        next(rows)
        return [tuple(float(v) for v in row) for row in rows]


def as_dsu(sample):
    """A tracker-frame sample as a DSU server reports it: a DualShock 4's
    axes in g, the pull of gravity (the inverse of the "dsu" map)."""
    x, y, z = sample
    return (x, -z, -y)


def dsu_packet(message_type, message, server_id=0x5EED):
    body = struct.pack("<I", message_type) + message
    packet = b"DSUS" + struct.pack("<HHII", 1001, len(body), 0, server_id) + body
    crc = zlib.crc32(packet) & 0xFFFFFFFF
    return packet[:8] + struct.pack("<I", crc) + packet[12:]


def slot_info(slot, mac, state=2):
    return bytes([slot, state, 2, 2]) + bytes(mac) + bytes([5])


def pad_data(slot, mac, number, motion_us, accel, connected=True):
    message = (slot_info(slot, mac, 2 if connected else 0) + bytes([1 if connected else 0])
               + struct.pack("<I", number) + bytes(4) + bytes([128] * 4) + bytes(12 + 12)
               + struct.pack("<Q", motion_us) + struct.pack("<3f", *accel) + bytes(12))
    return dsu_packet(PAD_DATA, message)


class DsuServer:
    """A DSU server on 127.0.0.1: learns its client from the client's
    requests, answers the ports requests, and sends what a test gives it."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.client = None
        self.requests = 0
        self.subscribed = threading.Event()
        self._numbers = {}
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while True:
            try:
                data, address = self.socket.recvfrom(2048)
            except OSError:
                return
            if len(data) < 20 or data[:4] != b"DSUC":
                continue
            self.client = address
            self.requests += 1
            if struct.unpack_from("<I", data, 16)[0] == PAD_DATA:
                self.subscribed.set()

    def send(self, datagram):
        self.socket.sendto(datagram, self.client)

    def send_report(self, slot, mac, motion_us, accel, connected=True):
        number = self._numbers.get(slot, 0)
        self._numbers[slot] = number + 1
        self.send(pad_data(slot, mac, number, motion_us, accel, connected))

    def close(self):
        self.socket.close()
