"""pexlan-live with sources and outputs on the network, as a user runs it,
on loopback only: players from a DSU server stand-in and from stand-in
phones (Python's websockets over TLS), events out as JSON lines, UDP
datagrams and a WebSocket for browser games, recordings per player checked
against pexlan-replay, reconnects, wrong pairing codes, hostile datagrams
and frames, and how often the tool wakes when nothing happens.

Run by ctest, which passes the tools' paths in PEXLAN_LIVE and
PEXLAN_REPLAY.
"""

import asyncio
import json
import os
import pathlib
import re
import signal
import socket
import ssl
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.request

import standins
import websockets

LIVE = os.environ.get("PEXLAN_LIVE", "pexlan-live")
REPLAY = os.environ.get("PEXLAN_REPLAY", "pexlan-replay")
NO_DEVICES = dict(os.environ, SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT="0x0000/0x0000",
                  SDL_VIDEODRIVER="dummy")
MACS = [bytes([0x02, 0, 0, 0, 0, n]) for n in range(1, 5)]
DEVICE_START_US = 5_000_000  # where the devices' clocks stand
WAIT_S = 60  # the longest any state is waited for
MAX_IDLE_WAKEUPS_PER_S = 20
# --phones on this machine alone, on any free port.
PHONES_ON_LOOPBACK = ("--phones", "--phones-address", "127.0.0.1", "--phones-port", "0")
REPLAY_COLUMNS = ("action", "action_code", "first_sample", "last_sample", "duration_samples",
                  "peak_deviation_g", "peak_abs_lift_g", "first_t_us", "last_t_us")


class Live:
    """pexlan-live running with `args`, its standard error read as it comes."""

    def __init__(self, *args):
        self.process = subprocess.Popen([LIVE, *map(str, args)], env=NO_DEVICES,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.messages = []
        self._changed = threading.Condition()
        self._stdout = []
        threading.Thread(target=self._read_messages, daemon=True).start()
        threading.Thread(target=lambda: self._stdout.append(self.process.stdout.read()),
                         daemon=True).start()

    def _read_messages(self):
        for line in self.process.stderr:
            with self._changed:
                self.messages.append(line.decode())
                self._changed.notify_all()
        with self._changed:
            self.messages.append(None)  # the end
            self._changed.notify_all()

    def message_value(self, pattern):
        """The first group of `pattern` in the messages so far."""
        for message in self.messages:
            found = message is not None and re.search(pattern, message)
            if found:
                return found.group(1)
        raise AssertionError(f"no {pattern!r} in {self.messages}")

    def wait_for_message(self, text):
        """Waits until a message containing `text` has been written."""
        deadline = time.monotonic() + WAIT_S
        with self._changed:
            while not any(m is not None and text in m for m in self.messages):
                if None in self.messages or not self._changed.wait(deadline - time.monotonic()):
                    raise AssertionError(f"no message with {text!r} in {self.messages}")

    def kill(self):
        """Ends the tool if a failed test left it running."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stop(self):
        """Ctrl-C, then the exit status and standard output."""
        self.process.send_signal(signal.SIGINT)
        status = self.process.wait(timeout=WAIT_S)
        self.wait_for_message("")  # everything read
        deadline = time.monotonic() + WAIT_S
        while not self._stdout and time.monotonic() < deadline:
            time.sleep(0.01)
        self.process.stdout.close()
        self.process.stderr.close()
        return status, self._stdout[0].decode()


def events_of(json_lines):
    """The JSON events, numbers kept as the text that was written."""
    return [json.loads(line, parse_float=str, parse_int=str) for line in json_lines.splitlines()]


def end_rows(events, player):
    return [",".join(e[column] for column in REPLAY_COLUMNS) for e in events
            if e["player"] == str(player) and e["phase"] == "end"]


def replayed_rows(recording, header):
    """The replay's event rows of a recording, which holds the reports as the
    source gave them under `header`, which names their map and units."""
    with open(recording) as text:
        start = text.read(len(header))
    if start != header:
        raise AssertionError(f"{recording} starts with {start!r}, not {header!r}")
    result = subprocess.run([REPLAY, "--resample", "100", "--events", recording],
                            capture_output=True, check=True, timeout=WAIT_S)
    return result.stdout.decode().splitlines()[1:]


DSU_HEADER = "# axes: dsu\nt_us,x,y,z\n"  # a DSU server's axes, in g
PHONE_HEADER = "# axes: browser\nt_us,x_ms2,y_ms2,z_ms2\n"  # the page's devicemotion


def stream(server, sessions, start_us=DEVICE_START_US):
    """Sends each slot's session as a DSU server would, all slots together,
    paced about as a device reports (a round of reports every millisecond)."""
    samples = {slot: [standins.as_dsu(s) for s in standins.session_samples(name)]
               for slot, name in sessions.items()}
    for i in range(max(len(s) for s in samples.values())):
        for slot, reports in samples.items():
            if i < len(reports):
                server.send_report(slot, MACS[slot], start_us + i * standins.SAMPLE_US,
                                   reports[i])
        time.sleep(0.001)


def listening_addresses(port):
    """The IPv4 addresses a TCP socket listens on at `port`, from /proc/net/tcp."""
    addresses = []
    for line in pathlib.Path("/proc/net/tcp").read_text().splitlines()[1:]:
        local, state = line.split()[1], line.split()[3]
        address, local_port = local.split(":")
        if state == "0A" and int(local_port, 16) == port:  # 0A: LISTEN
            addresses.append(socket.inet_ntoa(struct.pack("<I", int(address, 16))))
    return addresses


def wakeups(pid):
    """Voluntary context switches of every thread of the process so far."""
    total = 0
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        for line in (task / "status").read_text().splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                total += int(line.split()[1])
    return total


class Players(unittest.TestCase):
    def setUp(self):
        self.server = standins.DsuServer()
        self.addCleanup(self.server.close)
        self.folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(lambda: [p.unlink() for p in self.folder.iterdir()] and None)
        self.game = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.game.bind(("127.0.0.1", 0))
        self.addCleanup(self.game.close)

    def live(self, *args):
        live = Live("--dsu", f"127.0.0.1:{self.server.port}", "--json",
                    "--record", self.folder / "rec.csv",
                    "--udp", f"127.0.0.1:{self.game.getsockname()[1]}", *args)
        self.assertTrue(self.server.subscribed.wait(WAIT_S), "pexlan-live never subscribed")
        return live

    def datagrams(self):
        self.game.settimeout(0)
        received = []
        try:
            while True:
                received.append(self.game.recv(65536).decode())
        except BlockingIOError:
            return received

    def test_four_players_each_replay_to_their_events_sent_as_json_and_udp(self):
        live = self.live()
        sessions = {0: "mixed_session.csv", 1: "pump_workout.csv", 2: "tennis_rally.csv",
                    3: "mixed_session.csv"}
        stream(self.server, sessions)
        for player in range(1, 5):
            live.wait_for_message(f"#{player} DSU slot")
        status, output = live.stop()
        self.assertEqual(status, 0, live.messages)
        events = events_of(output)
        self.assertEqual({e["player"] for e in events}, {"1", "2", "3", "4"})
        for player, recording in enumerate(["rec.csv", "rec-p2.csv", "rec-p3.csv",
                                            "rec-p4.csv"], start=1):
            with self.subTest(player=player):
                rows = end_rows(events, player)
                self.assertGreater(len(rows), 4)
                self.assertEqual(replayed_rows(self.folder / recording, DSU_HEADER), rows)
        self.assertEqual(sorted(self.datagrams()), sorted(output.splitlines()))

    def test_a_player_who_reconnects_keeps_their_slot(self):
        live = self.live()
        first = standins.as_dsu(standins.session_samples("mixed_session.csv")[0])
        for i in range(20):
            self.server.send_report(0, MACS[0], DEVICE_START_US + i * standins.SAMPLE_US, first)
        live.wait_for_message("#1 DSU slot 0")
        self.server.send_report(0, MACS[0], 0, first, connected=False)
        live.wait_for_message("#1 disconnected")
        self.server.send_report(0, MACS[1], DEVICE_START_US, first)
        live.wait_for_message("#2 DSU slot 0")
        # The first controller comes back in another slot, its clock started again.
        for i in range(20):
            self.server.send_report(1, MACS[0], i * standins.SAMPLE_US, first)
        live.wait_for_message("#1 DSU slot 1 02:00:00:00:00:01 (dsu) reconnected")
        status, _ = live.stop()
        self.assertEqual(status, 0, live.messages)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()),
                         ["rec-p1-2.csv", "rec-p2.csv", "rec.csv"])

    def test_hostile_datagrams_are_counted_and_ignored(self):
        live = self.live()
        valid = standins.pad_data(0, MACS[0], 1, DEVICE_START_US, (0.0, -1.0, 0.0))
        hostile = [
            b"",
            b"DSUS",
            valid[:50],                                    # cut short
            valid[:30] + bytes([valid[30] ^ 0xFF]) + valid[31:],  # bad CRC
            b"DSUC" + valid[4:],                            # a client's magic
            valid[:20] + bytes([9]) + valid[21:],          # slot 9, CRC wrong too
            standins.dsu_packet(0x100002, bytes(10)),      # too short for pad data
            standins.dsu_packet(0x123456, bytes(80)),      # unknown type
            standins.dsu_packet(0x100002, bytes([7]) + bytes(79)),  # slot 7
            bytes(range(256)) * 4,                         # noise at the largest size
            os.urandom(1500),                              # larger than any packet
        ]
        for datagram in hostile:
            self.server.send(datagram)
        stream(self.server, {0: "mixed_session.csv"})
        live.wait_for_message("#1 DSU slot 0")
        status, output = live.stop()
        self.assertEqual(status, 0, live.messages)
        live.wait_for_message(f"{len(hostile)} refused")
        self.assertEqual(replayed_rows(self.folder / "rec.csv", DSU_HEADER),
                         end_rows(events_of(output), 1))


STANDARD_GRAVITY = 9.80665


def as_browser(sample):
    """A tracker-frame sample as the page reports it: devicemotion's
    accelerationIncludingGravity, m/s^2 (the inverse of the "browser" map)."""
    x, y, z = sample
    return (-x * STANDARD_GRAVITY, -y * STANDARD_GRAVITY, z * STANDARD_GRAVITY)


def report_frames(name, per_frame=10, start_us=1_000_000.0):
    samples = [as_browser(s) for s in standins.session_samples(name)]
    frames = []
    for first in range(0, len(samples), per_frame):
        frames.append(b"".join(struct.pack("<d3f", start_us + i * standins.SAMPLE_US, *samples[i])
                               for i in range(first, min(first + per_frame, len(samples)))))
    return frames


def hello(code, phone_id="phone-1", name="Test phone", axes="browser"):
    return json.dumps({"type": "hello", "version": 1, "code": code, "id": phone_id,
                       "name": name, "axes": axes})


class Phones(unittest.TestCase):
    """Phones over TLS as the page speaks to pexlan-live."""

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp())
        config = self.folder / "config"
        NO_DEVICES["XDG_CONFIG_HOME"] = str(config)  # where the certificate is made
        self.site = self.folder / "site"
        self.site.mkdir()
        (self.site / "index.html").write_text("<!doctype html><title>page</title>")
        self.live = Live("--json", *PHONES_ON_LOOPBACK, "--site", self.site,
                         "--ws", "0", "--record", self.folder / "rec.csv")
        self.addCleanup(self.live.kill)
        self.live.wait_for_message("browser games: events at")
        self.port = int(self.live.message_value(r"only, port (\d+)"))
        self.games_port = int(self.live.message_value(r"ws://127.0.0.1:(\d+)/events"))
        self.code = self.live.message_value(r"code=([0-9a-z]+)")
        self.tls = ssl.create_default_context()
        self.tls.check_hostname = False
        self.tls.verify_mode = ssl.CERT_NONE  # the tool's own self-signed certificate

    def connect(self):
        return websockets.connect(f"wss://127.0.0.1:{self.port}/motion", ssl=self.tls,
                                  open_timeout=WAIT_S)

    def test_certificate_is_kept_private_and_the_servers_on_loopback_only(self):
        self.assertEqual(listening_addresses(self.port), ["127.0.0.1"])
        self.assertEqual(listening_addresses(self.games_port), ["127.0.0.1"])
        self.live.wait_for_message(
            f"phones: open https://127.0.0.1:{self.port}/?mode=controller&code={self.code}")
        folder = self.folder / "config" / "pexlan-sports"
        self.assertEqual(folder.stat().st_mode & 0o777, 0o700)
        self.assertEqual((folder / "phones-key.pem").stat().st_mode & 0o777, 0o600)
        page = urllib.request.urlopen(f"https://127.0.0.1:{self.port}/", context=self.tls,
                                      timeout=WAIT_S).read()
        self.assertIn(b"<title>page</title>", page)
        self.live.stop()

    def test_a_paired_phone_is_a_player_and_gets_its_events(self):
        async def play():
            async with self.connect() as phone, websockets.connect(
                    f"ws://127.0.0.1:{self.games_port}/events") as game:
                await phone.send(hello(self.code))
                self.assertEqual(json.loads(await phone.recv()),
                                 {"type": "welcome", "player": 1})
                for frame in report_frames("mixed_session.csv"):
                    await phone.send(frame)
                    await asyncio.sleep(0.005)
                # The session's last event ends with the stream: wait for the
                # events of the strokes before it.
                to_phone = [await asyncio.wait_for(phone.recv(), WAIT_S) for _ in range(6)]
                to_game = [await asyncio.wait_for(game.recv(), WAIT_S) for _ in range(6)]
                return to_phone, to_game
        to_phone, to_game = asyncio.run(play())
        self.live.wait_for_message("#1 disconnected")
        status, output = self.live.stop()
        self.assertEqual(status, 0, self.live.messages)
        lines = output.splitlines()
        self.assertEqual(to_phone, lines[:6])
        self.assertEqual(to_game, lines[:6])
        self.assertEqual(replayed_rows(self.folder / "rec.csv", PHONE_HEADER),
                         end_rows(events_of(output), 1))
        self.assertEqual(len(end_rows(events_of(output), 1)), 7)

    def test_wrong_codes_and_hostile_frames_are_refused(self):
        async def attack():
            answers = []
            for first in (hello("wrong-code"), hello(self.code[:-1]), hello(""),
                          b"\0" * 20, "not json", "x" * 5000):
                async with self.connect() as phone:
                    await phone.send(first)
                    answers.append(json.loads(await phone.recv()))
                    await phone.wait_closed()
            async with self.connect() as phone:
                await phone.send(hello(self.code))
                await phone.recv()
                for frame in (b"\0" * 21, b"\0" * 1300, struct.pack("<d3f", float("nan"), 0, 0, 0),
                              "text after the hello", b""):
                    await phone.send(frame)
                await phone.send(report_frames("mixed_session.csv")[0])
            return answers
        answers = asyncio.run(attack())
        self.assertEqual([a["type"] for a in answers], ["refused"] * 6)
        self.assertIn("wrong pairing code", answers[0]["reason"])
        self.live.wait_for_message("#1 disconnected")
        status, _ = self.live.stop()
        self.assertEqual(status, 0, self.live.messages)
        self.live.wait_for_message("7 connections, 1 paired, 6 refused, 5 messages dropped, "
                                   "10 reports")

    def test_a_phone_that_reconnects_keeps_its_slot(self):
        async def visit(phone_id):
            async with self.connect() as phone:
                await phone.send(hello(self.code, phone_id))
                return json.loads(await phone.recv())["player"]
        self.assertEqual(asyncio.run(visit("a")), 1)
        self.live.wait_for_message("#1 disconnected")
        self.assertEqual(asyncio.run(visit("b")), 2)
        self.assertEqual(asyncio.run(visit("a")), 1)
        self.live.wait_for_message("#1 Test phone (phone) reconnected")
        self.live.stop()


class PhonePage(unittest.TestCase):
    def test_without_the_page_phones_are_told_where_it_was_looked_for(self):
        NO_DEVICES["XDG_CONFIG_HOME"] = tempfile.mkdtemp()
        live = Live("--events", *PHONES_ON_LOOPBACK)
        self.addCleanup(live.kill)
        live.wait_for_message("phones: open")
        # Installed, the page is in share/pexlan-sports/site beside bin/.
        installed = os.path.normpath(os.path.join(os.path.dirname(os.path.realpath(LIVE)), "..",
                                                  "share", "pexlan-sports", "site"))
        live.wait_for_message(f"no browser page at {installed}, where pexlan-live looks for it")
        live.wait_for_message("give the page with --site FOLDER")
        self.assertEqual(live.stop()[0], 3)


class PhoneAxes(unittest.TestCase):
    def test_check_axes_takes_phones_too(self):
        folder = pathlib.Path(tempfile.mkdtemp())
        NO_DEVICES["XDG_CONFIG_HOME"] = str(folder / "config")
        live = Live("--check-axes", *PHONES_ON_LOOPBACK)
        self.addCleanup(live.kill)
        live.wait_for_message("phones: open")
        port = int(live.message_value(r"only, port (\d+)"))
        code = live.message_value(r"code=([0-9a-z]+)")
        tls = ssl.create_default_context()
        tls.check_hostname = False
        tls.verify_mode = ssl.CERT_NONE
        g = STANDARD_GRAVITY
        # Flat, tip up, right edge down, as the page's devicemotion reads
        # them; each held 0.8 s, a jolt between.
        poses = [(0, 0, g), (0, g, 0), (-g, 0, 0)]

        async def hold_poses():
            async with websockets.connect(f"wss://127.0.0.1:{port}/motion", ssl=tls) as phone:
                await phone.send(hello(code))
                await phone.recv()
                t = 1_000_000.0
                for pose in poses:
                    for frame in [[pose] * 40, [pose] * 40, [(3.0, 3.0, 3.0)]]:
                        reports = b""
                        for values in frame:
                            reports += struct.pack("<d3f", t, *values)
                            t += standins.SAMPLE_US
                        await phone.send(reports)
                await asyncio.wait_for(phone.wait_closed(), WAIT_S)
        asyncio.run(hold_poses())
        status = live.process.wait(timeout=WAIT_S)
        output = live.stop()[1]
        self.assertEqual(status, 0, live.messages)
        self.assertIn("Test phone: the axes are right: the page's axis setting -x,-y,+z", output)


class Idle(unittest.TestCase):
    """With no controller, and with one whose reports come seldom, the tool
    sleeps between them: at most 20 wake-ups a second, counted from
    /proc/PID/task/*/status, every thread's voluntary context switches."""

    def measure(self, live, seconds=2.0):
        before, start = wakeups(live.process.pid), time.monotonic()
        time.sleep(seconds)
        return (wakeups(live.process.pid) - before) / (time.monotonic() - start)

    def test_no_controller(self):
        live = Live("--events")
        live.wait_for_message("waiting for a game controller")
        rate = self.measure(live)
        live.stop()
        self.assertLessEqual(rate, MAX_IDLE_WAKEUPS_PER_S)

    def test_between_reports(self):
        server = standins.DsuServer()
        self.addCleanup(server.close)
        live = Live("--events", "--dsu", f"127.0.0.1:{server.port}")
        self.assertTrue(server.subscribed.wait(WAIT_S))
        server.send_report(0, MACS[0], DEVICE_START_US, (0.0, -1.0, 0.0))
        live.wait_for_message("#1 DSU slot 0")
        before, start = wakeups(live.process.pid), time.monotonic()
        for i in range(1, 9):  # a report every quarter second
            time.sleep(0.25)
            server.send_report(0, MACS[0], DEVICE_START_US + i * 250_000, (0.0, -1.0, 0.0))
        rate = (wakeups(live.process.pid) - before) / (time.monotonic() - start)
        status, _ = live.stop()
        self.assertEqual(status, 0, live.messages)
        self.assertLessEqual(rate, MAX_IDLE_WAKEUPS_PER_S)


    def test_paired_phone_between_reports(self):
        phones = Phones("test_a_phone_that_reconnects_keeps_its_slot")
        phones.setUp()
        self.addCleanup(phones.doCleanups)
        frames = report_frames("mixed_session.csv", per_frame=1)

        async def trickle():
            async with phones.connect() as phone:
                await phone.send(hello(phones.code))
                await phone.recv()
                before, start = wakeups(phones.live.process.pid), time.monotonic()
                for frame in frames[:8]:  # a report every quarter second
                    await asyncio.sleep(0.25)
                    await phone.send(frame)
                return (wakeups(phones.live.process.pid) - before) / (time.monotonic() - start)
        rate = asyncio.run(trickle())
        phones.live.stop()
        self.assertLessEqual(rate, MAX_IDLE_WAKEUPS_PER_S)


if __name__ == "__main__":
    unittest.main()
