"""pexlan-replay --svg on a bundled session with hostile samples put in, as
a user runs it: the picture is read back with an XML parser and checked for
what it draws.

Run by ctest with the same environment as cli_test.py.
"""

import sys
import unittest
import xml.etree.ElementTree as ElementTree

from cli_test import MIXED, REPLAY, TemporaryFolder, run

SVG = "{http://www.w3.org/2000/svg}"
HOSTILE_LINES = {150: "1e30,0,1", 200: "nan,0,1", 260: "inf,-inf,1"}  # line number: text


class TimelineCommand(TemporaryFolder):
    def draw(self, lines):
        recording = self.write("session.csv", "\n".join(lines) + "\n")
        picture = self.path / "timeline.svg"
        result = run(REPLAY, "--summary", "--svg", picture, recording)
        self.assertEqual(result.returncode, 0, result.stderr)
        return ElementTree.parse(picture).getroot()

    @staticmethod
    def texts(root, kind):
        return [t.text for t in root.iter(SVG + "text") if t.get("class") == kind]

    def test_hostile_samples_are_clipped_and_said_so(self):
        lines = MIXED.read_text().splitlines()
        clean = self.draw(lines)
        for number, text in HOSTILE_LINES.items():
            lines[number] = text
        hostile = self.draw(lines)

        self.assertEqual(self.texts(clean, "omitted-note"), [])
        notes = self.texts(hostile, "omitted-note")
        self.assertIn("values outside the range are clipped", notes[0])
        self.assertIn("values not finite are not drawn", notes[0])
        for root in (clean, hostile):
            labels = self.texts(root, "value-tick") + self.texts(root, "sample-tick")
            self.assertTrue(all(len(label) <= 7 for label in labels), labels)
            values = [float(label) for label in self.texts(root, "value-tick")
                      if "\u03c0" not in label]
            self.assertLessEqual(max(abs(v) for v in values), 8, values)

    def test_action_strip_has_a_lane_mark_for_every_kind_of_event(self):
        root = self.draw(MIXED.read_text().splitlines())
        lanes = {}
        for rect in root.iter(SVG + "rect"):
            if rect.get("class") == "action-lane":
                lanes.setdefault(rect.get("data-action"), set()).add(rect.get("fill"))
        # The mixed session has an event of every kind, one lift+ twice.
        self.assertEqual(sorted(lanes), ["1", "2", "3", "4", "5", "6"])
        self.assertEqual(len(set.union(*lanes.values())), 6)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
