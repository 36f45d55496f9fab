from array import array

from pexlan_sports import Tracker, action_name

tracker = Tracker()
# x, y, z in g: resting flat, then a short swing along x.
samples = array("f")
for i in range(40):
    swing = 2.5 if 20 <= i < 26 else 0.0
    samples.extend((swing, 0.0, 1.0))
columns = tracker.process_many(samples)
for i, action in enumerate(columns.action):
    if action:
        print(f"sample {i}: {action_name(action)}")
