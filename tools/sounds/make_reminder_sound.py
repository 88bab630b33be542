#!/usr/bin/env python3
"""Writes the low-memory reminder's sound, resources/sound1.caf: a short falling two-note chime.

A notification sound is heard once, often in a quiet room, so it is brief (1.2 s), soft (well
below full scale) and ends in silence. The notes are bell-like tones, as in the alarm's ring, so
the app's sounds belong together; falling rather than rising, so the reminder does not sound
like the alarm.

Same file form as the ring (see make_ring.py). Run from anywhere:
python3 tools/sounds/make_reminder_sound.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ring import RATE, caf, note_sample  # noqa: E402

SECONDS = 1.2
# (start in seconds, frequency in Hz): A5 then E5.
NOTES = [(0.00, 880.00), (0.18, 659.26)]
PEAK = 0.35  # of full scale
TAIL = 0.2  # seconds faded out at the end of the file


def samples():
    frames = int(RATE * SECONDS)
    mix = []
    for i in range(frames):
        t = i / RATE
        value = sum(note_sample(t - start, freq) for start, freq in NOTES)
        mix.append(value * min(1.0, (SECONDS - t) / TAIL))
    scale = PEAK * 32767 / max(abs(v) for v in mix)
    return [int(round(v * scale)) for v in mix]


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "resources", "sound1.caf")
    with open(path, "wb") as out:
        out.write(caf(samples()))
    print(path)


if __name__ == "__main__":
    main()
