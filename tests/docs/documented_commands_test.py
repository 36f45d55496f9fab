"""The commands the README and the guides show run as shown.

Each entry below is a command as a guide prints it, with the guide it comes
from; the test first checks that the guide still shows it verbatim (a line of
a shell block, its comment aside), then runs it as a new user would, in a
scratch folder that looks like the checkout after the quick start: data/,
tests/ and python/ of the source tree, the build tree as build/test (where
scripts/test.sh builds) and as build/example (where scripts/run-example.sh
builds), a home folder, and the sample files the guides name. The install
into ~/.local comes first; the commands named after it run from there.

Commands that need a controller, a network, a second build or placeholders
filled in are left out; other tests build the Debian packages, the wheel and
the installed consumers.

Run by ctest, which passes PEXLAN_SOURCE_DIR, PEXLAN_BUILD_DIR and
PEXLAN_SYNTH (to write the sample files).
"""

import os
import pathlib
import re
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(os.environ["PEXLAN_SOURCE_DIR"])
BUILD = pathlib.Path(os.environ["PEXLAN_BUILD_DIR"])
SYNTH = os.environ["PEXLAN_SYNTH"]

COMMANDS = [
    ("README.md", "cmake --install build/example --prefix ~/.local"),
    ("docs/building.md", "cmake --install build/example --prefix ~/.local"),
    ("README.md", "pexlan-synth data/sessions/mixed_session.synth | pexlan-replay --events"),
    ("docs/tools.md", "pexlan-replay session.csv"),
    ("docs/tools.md", "pexlan-replay --events session.csv"),
    ("docs/tools.md", "pexlan-replay --summary session.csv"),
    ("docs/tools.md", "pexlan-replay --events --svg timeline.svg session.csv"),
    ("docs/tools.md", "pexlan-replay --resample 100 --events device.csv"),
    ("docs/tools.md", "pexlan-replay --events -o events.csv data/sessions/"),
    ("docs/tools.md", "pexlan-replay --summary session.csv device.csv"),
    ("docs/tools.md", "pexlan-replay --resample 100 --events phone.csv"),
    ("docs/tools.md", "pexlan-replay --resample 100 --time-unit ns --axes sdl --summary sdl-log.csv"),
    ("docs/tools.md", "pexlan-synth device.synth | pexlan-replay --resample 100 --events"),
    ("docs/tools.md", "pexlan-synth my_session.synth -o my_session.csv"),
    ("docs/tools.md", "pexlan-synth < my_session.synth | pexlan-replay --events"),
    ("docs/devices.md", "build/test/tests/input/pexlan_input_rate_survey data/sessions/*.csv"),
    ("docs/devices.md", "pexlan-replay --resample 100 --events device.csv"),
    ("docs/devices.md", "pexlan-replay --resample 100 --axes sdl --summary raw.csv"),
    ("docs/devices.md", "pexlan-replay --resample 100 --axes android --events phone.csv"),
    ("docs/devices.md", "pexlan-replay --resample 100 --events session.csv"),
    ("docs/python.md", "PYTHONPATH=python python3 tests/consumer/consumer.py"),
]

# The sample files the commands name, as report plans added to a bundled
# script (None: the plain 100 Hz samples).
REPORT_PLANS = {
    "session.csv": "reports rate=100 unit=us",  # as pexlan-live --record writes
    "device.csv": "reports rate=250 jitter=0.3 drop=0.05 unit=us",
    "raw.csv": "reports rate=250 jitter=0.3 drop=0.05 unit=us",
    "phone.csv": "reports rate=60 jitter=0.3 unit=ms",
    "sdl-log.csv": "reports rate=1000 jitter=0.1 unit=ns",
}
SCRIPT = (SOURCE / "data" / "sessions" / "mixed_session.synth").read_text()


def with_report_plan(plan):
    return re.sub(r"^(seed .*)$", rf"\1\n{plan}", SCRIPT, count=1, flags=re.M)


def shown_commands(document):
    """Every line of the document's shell blocks, its comment left out."""
    text = (SOURCE / document).read_text()
    blocks = re.findall(r"^```(?:sh|bash)\n(.*?)^```", text, flags=re.M | re.S)
    return {re.sub(r"\s+#.*$", "", line).rstrip() for block in blocks for line in block.splitlines()}


def synth(script):
    return subprocess.run([SYNTH], input=script.encode(), capture_output=True, check=True).stdout


class DocumentedCommands(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.scratch = pathlib.Path(self.folder.name)
        for name in ("data", "tests", "python", "CMakeLists.txt"):
            (self.scratch / name).symlink_to(SOURCE / name)
        for name in ("test", "example"):
            (self.scratch / "build").mkdir(exist_ok=True)
            (self.scratch / "build" / name).symlink_to(BUILD)
        (self.scratch / "home").mkdir()
        self.write_samples()

    def tearDown(self):
        self.folder.cleanup()

    def write_samples(self):
        (self.scratch / "my_session.synth").write_text(SCRIPT)
        (self.scratch / "device.synth").write_text(
            with_report_plan("reports rate=250 jitter=0.3 drop=0.05 burst=3 unit=us"))
        for name, plan in REPORT_PLANS.items():
            (self.scratch / name).write_bytes(synth(with_report_plan(plan)))

    def test_commands_run_as_shown(self):
        home = self.scratch / "home"
        environment = dict(os.environ, HOME=str(home), PYTHONDONTWRITEBYTECODE="1",
                           PATH=f"{home}/.local/bin:{os.environ['PATH']}")
        for variable in ("PEXLAN_SPORTS_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH"):
            environment.pop(variable, None)
        for document, command in COMMANDS:
            with self.subTest(document=document, command=command):
                self.assertIn(command, shown_commands(document),
                              f"{document} no longer shows this command")
                result = subprocess.run(["bash", "-o", "pipefail", "-c", command],
                                        cwd=self.scratch, env=environment,
                                        capture_output=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                output = re.search(r"-o (\S+)", command)
                made = (self.scratch / output.group(1)).read_bytes() if output else result.stdout
                self.assertTrue(made, "the command gave no output")


if __name__ == "__main__":
    unittest.main()
