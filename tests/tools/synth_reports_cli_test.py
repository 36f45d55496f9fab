"""pexlan-synth writing timestamped reports, as a user runs it: the same
script gives the same bytes, steady 100 Hz reports are the plain samples with
a time column, and a script saved with a byte order mark works.

Run by ctest with the same environment as cli_test.py.
"""

import sys
import unittest

from cli_test import SYNTH, TemporaryFolder, run

MOTION = "seed 4\nnoise 0.05\nrest 30 pitch=0.2\nswing side+ 3 8\nrest 40\npump lift+ 3 10 x3\n"


class SynthReportsCommand(TemporaryFolder):
    def synth(self, text):
        result = run(SYNTH, self.write("s.synth", text))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_same_script_same_bytes(self):
        script = "reports rate=250 jitter=0.3 drop=0.05 burst=3\n" + MOTION
        first = self.synth(script)
        self.assertEqual(self.synth(script), first)
        self.assertTrue(first.startswith(b"t_us,x,y,z\n"))

    def test_steady_hundred_hertz_reports_are_the_samples(self):
        samples = self.synth(MOTION).decode().splitlines()
        reports = self.synth("reports rate=100\n" + MOTION).decode().splitlines()
        self.assertEqual(reports[0], "t_us,x,y,z")
        self.assertEqual(len(reports), len(samples))
        for index, (report, sample) in enumerate(zip(reports[1:], samples[1:])):
            time, values = report.split(",", 1)
            self.assertEqual(int(time), 10000 * index)
            self.assertEqual(values, sample)

    def test_byte_order_mark_is_skipped(self):
        self.assertEqual(self.synth("\ufeff" + MOTION), self.synth(MOTION))

    def test_help_documents_the_reports_line(self):
        result = run(SYNTH, "--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"reports rate=HZ [jitter=J] [drop=F] [burst=B]", result.stdout)

    def test_bad_reports_line_names_line_and_column(self):
        result = run(SYNTH, stdin=b"reports rate=250 burst=0\nrest 5\n")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"<stdin>:1:24: expected reports per packet", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
