#!/usr/bin/env python3
"""soundgen: the device's sounds, synthesised note by note into ".snd" files: raw signed 16-bit little-endian
mono samples at the SAI's frame rate (44643 Hz), the form the audio service streams as it is.

    soundgen.py OUT_DIR CARD_DIR

writes CARD_DIR/ext/FOLDER/NAME.snd and OUT_DIR/LICENSES.txt; the same script gives the same bytes on every run.
"""

import math
import os
import struct
import sys

RATE = 44643


def note(freq, ms, level, decay_ms, attack_ms=3.0, overtone=0.25):
    """A sine with a little of its octave, a short linear attack and an exponential decay."""
    count = int(RATE * ms / 1000)
    out = []
    for i in range(count):
        t = i / RATE
        env = min(1.0, t * 1000 / attack_ms) * math.exp(-t * 1000 / decay_ms)
        # The last 5 ms ramp to silence, so the cut never clicks.
        env *= min(1.0, (count - i) / (RATE * 0.005))
        v = math.sin(2 * math.pi * freq * t) + overtone * math.sin(4 * math.pi * freq * t)
        out.append(level * env * v / (1 + overtone))
    return out


def mix(parts):
    """(start ms, samples) pieces laid over one another."""
    length = max(int(RATE * start / 1000) + len(s) for start, s in parts)
    out = [0.0] * length
    for start, samples in parts:
        offset = int(RATE * start / 1000)
        for i, v in enumerate(samples):
            out[offset + i] += v
    return out


def pcm(samples):
    return b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in samples)


SOUNDS = [
    ("apps_assets/vorn/sounds", "countdown_tick", lambda: note(1320, 90, 0.45, 30)),
    ("apps_assets/vorn/sounds", "countdown_finish",
     lambda: mix([(0, note(1760, 420, 0.45, 160)), (0, note(880, 420, 0.2, 200))])),
    ("apps_assets/vorn/sounds", "session_completed",
     lambda: mix([(0, note(523.25, 500, 0.3, 220)), (140, note(659.25, 500, 0.3, 220)),
                  (280, note(783.99, 500, 0.3, 240)), (420, note(1046.5, 900, 0.35, 380))])),
    # The sound settings' step: short and soft, since it plays at every turn of the knob.
    ("apps_assets/shared/sounds", "volume_change", lambda: note(988, 70, 0.4, 25)),
    # The debug app Dummy's test sound: two notes a fifth apart, long enough to hear the amplifier and the fades.
    ("audio", "test", lambda: mix([(0, note(440, 600, 0.35, 300)), (250, note(659.25, 600, 0.3, 300))])),
]


def main():
    out, card = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for folder, name, make in SOUNDS:
        where = os.path.join(card, "ext", folder)
        os.makedirs(where, exist_ok=True)
        with open(os.path.join(where, name + ".snd"), "wb") as f:
            f.write(pcm(make()))
    with open(os.path.join(out, "LICENSES.txt"), "w") as f:
        f.write("Sounds made by tools/soundgen/soundgen.py\n\n")
        f.write("Every sample is computed by the script, which belongs to this project and carries its licence.\n")
        f.write("No recording or other work from outside the project is used.\n\n")
        for folder, name, _ in SOUNDS:
            f.write("/ext/%s/%s.snd: soundgen.py\n" % (folder, name))


if __name__ == "__main__":
    main()
