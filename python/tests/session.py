"""A scripted session for the tests: strokes both ways, a thrust, a pumped
lift and non-finite samples, repeated past a history compaction."""

from __future__ import annotations

import math
from typing import List, Tuple

Sample = Tuple[float, float, float]  # x, y, z in g

SESSION_SAMPLES = 5000  # more than one history compaction (4046 samples)


def _rest(samples: int) -> List[Sample]:
    return [(0.0, 0.0, 1.0)] * samples


def _swing(axis: int, peak_g: float, samples: int) -> List[Sample]:
    """A half-sine burst along one axis on top of gravity on z."""
    result = []
    for i in range(samples):
        sample = [0.0, 0.0, 1.0]
        sample[axis] += peak_g * math.sin(math.pi * i / samples)
        result.append((sample[0], sample[1], sample[2]))
    return result


def _round() -> List[Sample]:
    samples = _rest(20) + _swing(0, 2.5, 12) + _rest(30) + _swing(0, -2.5, 12) + _rest(30)
    samples += [(0.0, -1.5, 1.0)] * 10 + [(0.0, 1.8, 1.0)] * 4 + _rest(30)  # a thrust
    for _ in range(5):
        samples += _swing(2, 2.5, 10) + _rest(8)
    samples += [(math.nan, 0.0, 1.0), (math.inf, -math.inf, 1.0), (-0.0, -0.0, -0.0)]
    return samples + _rest(20)


def session() -> List[Sample]:
    samples: List[Sample] = []
    while len(samples) < SESSION_SAMPLES:
        samples += _round()
    return samples[:SESSION_SAMPLES]
