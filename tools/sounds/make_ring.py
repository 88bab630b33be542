#!/usr/bin/env python3
"""Writes the alarm's ring sound, resources/audio0.caf: a soft rising three-note chime.

The alarm plays the file again and again for half a minute, so it is short (2.5 s), starts and
ends in silence (no click between two plays) and keeps its loudness well below full scale. Each
note is a bell-like tone, a fundamental with two quiet overtones under an exponential decay.

The file is a Core Audio Format file of 16-bit big-endian mono linear PCM at 22050 Hz, the form
the platform's audio player reads. Run from anywhere: python3 tools/sounds/make_ring.py
"""

import math
import os
import struct

RATE = 22050
SECONDS = 2.5
# (start in seconds, frequency in Hz): C6, E6, G6, then C7 to close.
NOTES = [(0.00, 1046.50), (0.22, 1318.51), (0.44, 1567.98), (0.80, 2093.00)]
OVERTONES = [(1.0, 1.0), (2.0, 0.30), (3.0, 0.12)]  # (frequency ratio, level)
DECAY = 3.2  # per second
ATTACK = 0.006  # seconds of fade-in for each note
PEAK = 0.45  # of full scale, for the loudest moment of the mix
TAIL = 0.25  # seconds faded out at the end of the file


def note_sample(t, freq):
    if t < 0:
        return 0.0
    envelope = math.exp(-DECAY * t) * min(1.0, t / ATTACK)
    tone = sum(level * math.sin(2 * math.pi * freq * ratio * t) for ratio, level in OVERTONES)
    return envelope * tone


def samples():
    frames = int(RATE * SECONDS)
    mix = []
    for i in range(frames):
        t = i / RATE
        value = sum(note_sample(t - start, freq) for start, freq in NOTES)
        fade = min(1.0, (SECONDS - t) / TAIL)
        mix.append(value * fade)
    loudest = max(abs(v) for v in mix)
    scale = PEAK * 32767 / loudest
    return [int(round(v * scale)) for v in mix]


def caf(pcm):
    data = b"".join(struct.pack(">h", v) for v in pcm)
    header = b"caff" + struct.pack(">HH", 1, 0)
    # Sample rate, format, flags (0: big-endian integers), bytes per packet, frames per packet,
    # channels, bits per channel.
    desc = struct.pack(">d4sIIIII", RATE, b"lpcm", 0, 2, 1, 1, 16)
    desc_chunk = b"desc" + struct.pack(">q", len(desc)) + desc
    data_chunk = b"data" + struct.pack(">qI", 4 + len(data), 0) + data
    return header + desc_chunk + data_chunk


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "resources", "audio0.caf")
    with open(path, "wb") as out:
        out.write(caf(samples()))
    print(path)


if __name__ == "__main__":
    main()
