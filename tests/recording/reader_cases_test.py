"""The shared reader cases (tests/data/reader_cases.json) through the native
recording library, by its C driver (case_driver.c): every report, exactly,
and the first error and every warning, word for word.

Run by ctest, which passes the driver's path and the source tree through the
environment: PEXLAN_RECORDING_CASE_DRIVER and PEXLAN_SOURCE_DIR.
"""

import json
import os
import pathlib
import struct
import subprocess
import sys
import unittest

DRIVER = os.environ.get("PEXLAN_RECORDING_CASE_DRIVER", "pexlan_recording_case_driver")
SOURCE = pathlib.Path(os.environ.get("PEXLAN_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
CASES = json.loads((SOURCE / "tests" / "data" / "reader_cases.json").read_text())["cases"]
PIECES = (None, 1, 5)  # the whole text at once, or so many bytes a call


def float32_bits(value):
    """A case's expected value as the bits of a 32-bit float."""
    special = {"nan": float("nan"), "inf": float("inf"), "-inf": float("-inf")}
    return struct.unpack("<I", struct.pack("<f", special.get(value, value)))[0]


def input_bytes(case):
    return case["input"].encode(case.get("encoding", "utf-8"))


def read(case, piece):
    """What the driver gives: reports, the first error and the warnings."""
    options = [f"{name}={value}" for name, value in case.get("options", {}).items()]
    if piece is not None:
        options.append(f"piece={piece}")
    result = subprocess.run([DRIVER, *options], input=input_bytes(case), capture_output=True,
                            timeout=60, check=True)
    reports, errors, warnings = [], [], []
    for line in result.stdout.decode().splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "report":
            time, *values = rest.split()
            reports.append((int(time), [int(v, 16) for v in values]))
        elif kind in ("bad", "refused"):
            number, column, text = rest.split(" ", 2)
            errors.append({"line": int(number), "column": int(column), "message": text})
        elif kind == "warning":
            warnings.append(rest)
    return reports, errors, warnings


class ReaderCases(unittest.TestCase):
    def test_every_case_in_every_piece_size(self):
        self.assertTrue(CASES)
        for case in CASES:
            for piece in PIECES:
                with self.subTest(case=case["name"], piece=piece):
                    self.check(case, *read(case, piece))

    def check(self, case, reports, errors, warnings):
        self.assertEqual(warnings, case.get("warnings", []))
        if "error" in case:
            self.assertTrue(errors, "the case should be refused")
            self.assertEqual(errors[0], case["error"])
            return
        self.assertEqual(errors, [])
        # NaN payloads are the library's business: any quiet NaN will do.
        expected = [[float32_bits(v) for v in sample] for sample in case["samples"]]
        got = [values for _, values in reports]
        for sample, values in zip(case["samples"], got):
            for i, value in enumerate(sample):
                if value == "nan":
                    self.assertEqual(values[i] & 0x7FC00000, 0x7FC00000)
                    values[i] = float32_bits("nan")
        self.assertEqual(got, expected)
        if "times_us" in case:
            self.assertEqual([time for time, _ in reports], case["times_us"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
