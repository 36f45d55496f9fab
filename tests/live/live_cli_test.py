"""pexlan-live as a user runs it, on a machine without a controller: its
command line, and what it says when it finds no controller.

Run by ctest, which passes the tool's path in PEXLAN_LIVE. Real controllers
that happen to be plugged in are hidden from SDL, so the results do not
depend on the machine.
"""

import os
import pathlib
import signal
import subprocess
import tempfile
import unittest

LIVE = os.environ.get("PEXLAN_LIVE", "pexlan-live")
# SDL then treats no device as a game controller.
NO_DEVICES = dict(os.environ, SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT="0x0000/0x0000",
                  SDL_VIDEODRIVER="dummy")


def run(*args):
    return subprocess.run([LIVE, *map(str, args)], capture_output=True, env=NO_DEVICES,
                          timeout=60)


class LiveCommand(unittest.TestCase):
    def test_help_documents_outputs_and_exit_statuses(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        for text in (b"--record FILE", b"--check-axes", b"--duration", b"# axes: MAP",
                     b"x_ms2,y_ms2,z_ms2", b"pexlan-replay --resample 100 --events FILE",
                     b"Exit status", b"-x,+z,+y"):
            self.assertIn(text, result.stdout)

    def test_usage_errors_exit_2_naming_the_problem(self):
        for args, said in ((["--axes", "+x,+y,-z"], b"mirror"),
                           (["--axes", "x,y,z"], b"signed axes"),
                           (["--record", "-"], b"standard output"),
                           (["--check-axes", "--events"], b"excludes"),
                           (["--duration", "0"], b"--duration"),
                           (["--bogus"], b"--bogus")):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(said, result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_no_controller_exits_3_with_the_fixes_and_leaves_no_recording(self):
        with tempfile.TemporaryDirectory() as folder:
            recording = pathlib.Path(folder) / "session.csv"
            for args in ([], ["--record", recording], ["--check-axes"]):
                with self.subTest(args=args):
                    result = run("--duration", "0.3", *args)
                    self.assertEqual(result.returncode, 3, result.stderr)
                    for text in (b"pexlan-live: no game controller with an accelerometer",
                                 b"/dev/hidraw", b"steam-devices", b"Bluetooth", b"SDL 2.26"):
                        self.assertIn(text, result.stderr)
            self.assertEqual(list(pathlib.Path(folder).iterdir()), [])

    def test_recording_that_cannot_be_created_exits_1(self):
        result = run("--duration", "0.2", "--record", "/nonexistent/folder/session.csv")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"pexlan-live: /nonexistent/folder/session.csv: cannot create: "
                      b"No such file or directory", result.stderr)

    def test_ctrl_c_ends_the_session_cleanly(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number):
                with subprocess.Popen([LIVE, "--events"], env=NO_DEVICES, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) as live:
                    self.assertIn(b"waiting for a game controller", live.stderr.readline())
                    live.send_signal(signal_number)
                    stdout, stderr = live.communicate(timeout=60)
                self.assertEqual(live.returncode, 3, stderr)
                self.assertIn(b"no game controller with an accelerometer", stderr)
                self.assertTrue(stdout.startswith(b"player,action,"))

    def test_events_for_a_pipe_start_with_the_csv_header(self):
        result = run("--duration", "0.2")
        self.assertEqual(result.stdout.decode().splitlines(),
                         ["player,action,action_code,first_sample,last_sample,"
                          "duration_samples,peak_deviation_g,peak_abs_lift_g,first_t_us,last_t_us"])


if __name__ == "__main__":
    unittest.main()
