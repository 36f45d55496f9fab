"""How the package finds the shared library, and what it says when it cannot."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pexlan_sports
from pexlan_sports._library import ENVIRONMENT_VARIABLE, LibraryNotFoundError, load_library

PACKAGE_DIR = os.path.dirname(pexlan_sports.__file__)
BUILT_LIBRARY = os.environ[ENVIRONMENT_VARIABLE]


class EnvironmentVariableTest(unittest.TestCase):
    def test_a_missing_file_is_named_and_nothing_else_is_tried(self) -> None:
        missing = os.path.join(tempfile.gettempdir(), "no-such-dir", "libpexlan_sports.so.1")
        with self.assertRaises(LibraryNotFoundError) as raised:
            load_library({ENVIRONMENT_VARIABLE: missing})
        self.assertEqual([place for place, _ in raised.exception.tried], [missing])
        self.assertIn(missing, str(raised.exception))
        self.assertIn(ENVIRONMENT_VARIABLE, str(raised.exception))

    def test_a_directory_is_searched_for_the_library(self) -> None:
        directory = os.path.dirname(os.path.realpath(BUILT_LIBRARY))
        _, path = load_library({ENVIRONMENT_VARIABLE: directory})
        self.assertEqual(os.path.dirname(path), directory)

    def test_a_file_that_is_no_library_is_reported(self) -> None:
        with self.assertRaises(LibraryNotFoundError) as raised:
            load_library({ENVIRONMENT_VARIABLE: pexlan_sports.__file__})
        self.assertEqual(len(raised.exception.tried), 1)


class CopiedPackageTest(unittest.TestCase):
    """A copy of the package, laid out as in a source checkout, run by a fresh
    interpreter without PEXLAN_SPORTS_LIBRARY."""

    def setUp(self) -> None:
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        self.package = os.path.join(self.root, "python", "pexlan_sports")
        shutil.copytree(PACKAGE_DIR, self.package, ignore=shutil.ignore_patterns("__pycache__"))

    def run_python(self, code: str) -> subprocess.CompletedProcess:
        environment = {
            key: value
            for key, value in os.environ.items()
            if key not in (ENVIRONMENT_VARIABLE, "LD_LIBRARY_PATH")
        }
        environment["PYTHONPATH"] = os.path.dirname(self.package)
        return subprocess.run(
            [sys.executable, "-c", code],
            env=environment,
            cwd=self.root,
            capture_output=True,
            text=True,
        )

    def assert_loads(self, library: str) -> None:
        os.makedirs(os.path.dirname(library), exist_ok=True)
        shutil.copy(BUILT_LIBRARY, library)
        run = self.run_python(
            "import pexlan_sports; pexlan_sports.Tracker(); print(pexlan_sports.library_path())"
        )
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), library)

    def test_finds_the_library_beside_the_package(self) -> None:
        self.assert_loads(os.path.join(self.package, "libpexlan_sports.so.1"))

    def test_finds_the_library_in_the_checkout_build_tree(self) -> None:
        open(os.path.join(self.root, "CMakeLists.txt"), "w").close()
        self.assert_loads(os.path.join(self.root, "build", "test", "libpexlan_sports.so.1"))

    def test_the_most_recently_built_library_in_the_checkout_wins(self) -> None:
        open(os.path.join(self.root, "CMakeLists.txt"), "w").close()
        for older, newer in (("example", "test"), ("test", "example")):
            with self.subTest(older=older, newer=newer):
                libraries = {}
                for age_seconds, build in ((100, older), (0, newer)):
                    libraries[build] = os.path.join(
                        self.root, "build", build, "libpexlan_sports.so.1"
                    )
                    os.makedirs(os.path.dirname(libraries[build]), exist_ok=True)
                    shutil.copy(BUILT_LIBRARY, libraries[build])
                    built = os.path.getmtime(BUILT_LIBRARY) - age_seconds
                    os.utime(libraries[build], (built, built))
                run = self.run_python("import pexlan_sports; print(pexlan_sports.library_path())")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout.strip(), libraries[newer])

    def test_without_a_library_every_place_tried_is_listed(self) -> None:
        open(os.path.join(self.root, "CMakeLists.txt"), "w").close()
        run = self.run_python("import pexlan_sports; pexlan_sports.Tracker()")
        if run.returncode == 0:
            self.skipTest("a pexlan_sports library is installed on the loader's search path")
        self.assertIn("LibraryNotFoundError", run.stderr)
        for place in (self.package, os.path.join(self.root, "build", "*"), "dynamic loader"):
            self.assertIn(place, run.stderr)


if __name__ == "__main__":
    unittest.main()
