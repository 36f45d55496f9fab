"""The examples of docs/python.md run as shown.

Every ```python block runs as a script of its own, by a fresh interpreter,
from the checkout's root; where a ```text block follows it, that is its
output. A block after a line starting "<!-- not run" is only shown (it needs
what a test cannot have, such as a cluster)."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
import unittest
from typing import List, Optional, Tuple

from bundled import ROOT

GUIDE = os.path.join(ROOT, "docs", "python.md")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.MULTILINE | re.DOTALL)
NOT_RUN = "<!-- not run"


def examples(text: str) -> List[Tuple[int, str, Optional[str]]]:
    """(line, code, expected output or None) of each block to run."""
    blocks = [(m.start(), m.end(), m.group(1), m.group(2)) for m in FENCE.finditer(text)]
    found = []
    for i, (start, end, language, code) in enumerate(blocks):
        before = text[:start].rstrip().splitlines()
        if language != "python" or (before and before[-1].startswith(NOT_RUN)):
            continue
        after = blocks[i + 1] if i + 1 < len(blocks) else None
        output = None
        if after is not None and after[2] == "text" and not text[end:after[0]].strip():
            output = after[3]
        found.append((text.count("\n", 0, start) + 1, code, output))
    return found


def missing_module(code: str) -> Optional[str]:
    """An optional module the example imports that is not installed."""
    for module in ("numpy", "distributed"):
        try:
            __import__(module)
        except ImportError:
            if re.search(rf"^(import|from) {module}\b", code, re.MULTILINE):
                return module
    return None


class GuideExamplesTest(unittest.TestCase):
    def test_every_example_runs_and_prints_what_the_guide_shows(self) -> None:
        with open(GUIDE, encoding="utf-8") as f:
            found = examples(f.read())
        self.assertGreaterEqual(len(found), 3)
        for line, code, output in found:
            with self.subTest(line=line):
                missing = missing_module(code)
                if missing:
                    self.skipTest(f"{missing} is not installed (Debian: python3-{missing})")
                with tempfile.NamedTemporaryFile("w", suffix=".py") as script:
                    script.write(code)
                    script.flush()
                    run = subprocess.run([sys.executable, script.name], cwd=ROOT,
                                         capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                if output is not None:
                    self.assertEqual(run.stdout, output)


if __name__ == "__main__":
    unittest.main()
