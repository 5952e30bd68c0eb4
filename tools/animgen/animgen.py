#!/usr/bin/env python3
"""animgen: the device's animations, computed frame by frame by the scripts below and encoded into ".anim" files.

Each frame is stored as the pixels that changed since the frame before (the first one whole), with whichever mask
(every pixel, a bitmap, run lengths starting black or white, none) and pixel coding (raw, block run-length,
QOI-style chunks) makes it smallest; the test files force every combination. This encoder is written apart from
the firmware's reader, so that each checks the other.

    animgen.py OUT_DIR CARD_DIR

writes CARD_DIR/ext/... (the factory card's files), OUT_DIR/frames/NAME.frames (each frame's pixels as the
reader must produce them: B, G, R, A), OUT_DIR/tests/*.anim, OUT_DIR/animations_sheet.png and
OUT_DIR/LICENSES.txt. The same scripts give the same bytes on every run.
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assetlib"))
import pngwrite  # noqa: E402

BGR888, GRAY4, BGRA8888 = 0, 1, 2
M_BLACK, M_WHITE, M_RLE_BLACK, M_RLE_WHITE, M_BITMAP = 0, 1, 2, 3, 4
P_RAW, P_RLE, P_QOI = 0, 1, 2


# ---- pixel storage -------------------------------------------------------------------------------------------

def quantise(fmt, px):
    """The pixel as the reader will give it back for this colour format."""
    b, g, r, a = px
    if fmt == BGR888:
        return (b, g, r, 255)
    if fmt == GRAY4:
        level = min(15, (b * 29 + g * 150 + r * 77) // 256 // 16)
        return (level * 16, level * 16, level * 16, 255)
    return (b, g, r, a)


def raw_bytes(fmt, pixels):
    if fmt == BGR888:
        return bytes(v for p in pixels for v in p[:3])
    if fmt == BGRA8888:
        return bytes(v for p in pixels for v in p)
    nibbles = [p[0] // 16 for p in pixels]
    if len(nibbles) % 2:
        nibbles.append(0)  # the padding nibble of an odd count
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def rle_blocks(data, block):
    """Block run-length coding: a run of 3 or more equal blocks is (n, block); other blocks go in literal
    records (0x80 + n, n blocks)."""
    blocks = [data[i:i + block] for i in range(0, len(data), block)]
    out = bytearray()
    literal = []
    i = 0

    def flush():
        while literal:
            part = literal[:127]
            del literal[:127]
            out.append(0x80 | len(part))
            for b in part:
                out.extend(b)

    while i < len(blocks):
        n = 1
        while i + n < len(blocks) and n < 127 and blocks[i + n] == blocks[i]:
            n += 1
        if n >= 3:
            flush()
            out.append(n)
            out.extend(blocks[i])
            i += n
        else:
            literal.append(blocks[i])
            i += 1
    flush()
    return bytes(out)


def qoi_chunks(pixels):
    """The QOI chunk stream of the pixels (r, g, b, a order inside), without header or end marker."""
    out = bytearray()
    index = [(0, 0, 0, 0)] * 64
    prev = (0, 0, 0, 255)
    run = 0
    for b, g, r, a in pixels:
        px = (r, g, b, a)
        if px == prev:
            run += 1
            if run == 62:
                out.append(0xC0 | 61)
                run = 0
            continue
        if run:
            out.append(0xC0 | (run - 1))
            run = 0
        h = (r * 3 + g * 5 + b * 7 + a * 11) % 64
        if index[h] == px:
            out.append(h)
        else:
            index[h] = px
            if a == prev[3]:
                dr = (r - prev[0] + 128) % 256 - 128
                dg = (g - prev[1] + 128) % 256 - 128
                db = (b - prev[2] + 128) % 256 - 128
                if -2 <= dr <= 1 and -2 <= dg <= 1 and -2 <= db <= 1:
                    out.append(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2))
                elif -32 <= dg <= 31 and -8 <= dr - dg <= 7 and -8 <= db - dg <= 7:
                    out.append(0x80 | (dg + 32))
                    out.append((dr - dg + 8) << 4 | (db - dg + 8))
                else:
                    out.extend((0xFE, r, g, b))
            else:
                out.extend((0xFF, r, g, b, a))
        prev = px
    if run:
        out.append(0xC0 | (run - 1))
    return bytes(out)


def encode_pixels(fmt, kind, pixels):
    if kind == P_RAW:
        return raw_bytes(fmt, pixels)
    if kind == P_RLE:
        return rle_blocks(raw_bytes(fmt, pixels), {BGR888: 3, GRAY4: 1, BGRA8888: 4}[fmt])
    return qoi_chunks(pixels)


# ---- masks ---------------------------------------------------------------------------------------------------

class Bits:
    def __init__(self):
        self.data = bytearray()
        self.count = 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            if self.count % 8 == 0:
                self.data.append(0)
            if (value >> i) & 1:
                self.data[-1] |= 0x80 >> (self.count % 8)
            self.count += 1


def encode_mask(kind, marks):
    """(mask bytes, mask length in bits) of the marked pixels."""
    bits = Bits()
    if kind == M_BITMAP:
        last = max(i for i, m in enumerate(marks) if m)
        for m in marks[:last + 1]:
            bits.put(1 if m else 0, 1)
    elif kind in (M_RLE_BLACK, M_RLE_WHITE):
        runs = []
        colour = kind == M_RLE_WHITE
        i = 0
        last = max(i for i, m in enumerate(marks) if m)
        while i <= last:
            n = 0
            while i + n <= last and marks[i + n] == colour:
                n += 1
            runs.append(n)
            i += n
            colour = not colour
        for n in runs:
            parts = []
            while n > 255:
                parts += [255, 0]
                n -= 255
            parts.append(n)
            for p in parts:
                if p < 7:
                    bits.put(p, 3)
                else:
                    bits.put(7, 3)
                    bits.put(p, 8)
    return bytes(bits.data), bits.count


# ---- files ---------------------------------------------------------------------------------------------------

class Anim:
    def __init__(self, name, width, height, fmt, fps, frames, sections=(), forced=None):
        self.name, self.width, self.height, self.fmt, self.fps = name, width, height, fmt, fps
        self.frames = [[quantise(fmt, p) for p in f] for f in frames]
        self.sections = [("default", 0, len(frames) - 1)] + list(sections)
        self.forced = forced  # per frame (mask kind, pixel kind), or None to choose the smallest


def frame_record(fmt, mask_kind, pixel_kind, marks, target):
    if mask_kind == M_BLACK:
        mask, mask_bits, chosen = b"", 0, []
    elif mask_kind == M_WHITE:
        mask, mask_bits, chosen = b"", 0, target
    else:
        mask, mask_bits = encode_mask(mask_kind, marks)
        chosen = [p for p, m in zip(target, marks) if m]
    pixels = encode_pixels(fmt, pixel_kind, chosen)
    assert len(pixels) < 65536 and mask_bits < 65536
    return bytes([mask_kind << 4 | pixel_kind]) + struct.pack("<HH", mask_bits, len(pixels)) + mask + pixels, \
        mask_bits, len(pixels)


def encode(anim):
    records = []
    stats = []
    shown = None
    for i, target in enumerate(anim.frames):
        marks = [True] * len(target) if shown is None else [a != b for a, b in zip(target, shown)]
        options = []
        if anim.forced:
            m, p = anim.forced[i]
            if shown is None:
                assert m == M_WHITE, "the first frame must mark every pixel"
            if m == M_BLACK:
                assert not any(marks), "a frame without a mask must change nothing"
            elif m not in (M_WHITE,):
                assert any(marks), "a frame with a mask must change something"
            options.append((m, p))
        elif shown is not None and not any(marks):
            options.append((M_BLACK, P_RAW))
        else:
            masks = [M_WHITE] if shown is None or all(marks) else [M_WHITE, M_BITMAP, M_RLE_BLACK, M_RLE_WHITE]
            options = [(m, p) for m in masks for p in (P_RAW, P_RLE, P_QOI)]
        best = None
        for m, p in options:
            rec = frame_record(anim.fmt, m, p, marks, target)
            if best is None or len(rec[0]) < len(best[0][0]):
                best = (rec, m, p)
        (data, mask_bits, pixel_len), m, p = best
        records.append((data, m, p, mask_bits, pixel_len))
        stats.append((m, p))
        shown = list(target)
    names = b"".join(struct.pack("<III", 0, 0, 0) + n.encode() + b"\0" for n, _, _ in anim.sections)
    sections_len = len(names)
    offsets = [34 + sections_len]
    for r in records:
        offsets.append(offsets[-1] + len(r[0]))
    chunk = b"".join(struct.pack("<III", s, e, offsets[s]) + n.encode() + b"\0" for n, s, e in anim.sections)
    frames = b"".join(r[0] for r in records)
    max_mask = max([r[3] for r in records if r[1] >= M_RLE_BLACK] + [0])
    max_pixel = max([r[4] for r in records if r[2] != P_RAW] + [0])
    header = b"bicycle1" + struct.pack("<BBBBHHBBIIII", 0, anim.width, anim.height, anim.fmt, max_mask, max_pixel,
                                       anim.fps, 0, len(chunk), len(frames), len(anim.sections), len(records))
    return header + chunk + frames, stats


# ---- the scripts ---------------------------------------------------------------------------------------------

def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return int(r * 255), int(g * 255), int(b * 255)


def wave_invitation():
    """A wave travelling right to left across the front display, its colour running from teal to violet."""
    w, h, n = 72, 16, 36
    frames = []
    for t in range(n):
        px = [(0, 0, 0, 255)] * (w * h)
        for x in range(w):
            y = 7.5 + 5.0 * math.sin(2 * math.pi * (x / 24.0 + t / n))
            r, g, b = hsv(0.45 + 0.35 * x / (w - 1), 0.8, 1.0)
            for row in range(h):
                d = abs(row - y)
                if d < 1.5:
                    k = 1.0 if d < 0.5 else 1.5 - d
                    px[row * w + x] = (int(b * k), int(g * k), int(r * k), 255)
        frames.append(px)
    return Anim("wave_invitation_72x16", w, h, BGR888, 24, frames)


def horizontal_mask_transition():
    """A black cover, drawn with Multiply over the new app, that a soft edge wipes away: first from the right
    edge to the left, then from the left edge to the right. The last frame of each is clear."""
    w, h, n = 72, 16, 12
    soft = 8
    frames = []
    for direction in ("right_to_left", "left_to_right"):
        for t in range(n):
            edge = (w + soft) * (t + 1) / n  # how far the picture has been uncovered
            px = []
            for row in range(h):
                for x in range(w):
                    come = (w - 1 - x) if direction == "right_to_left" else x
                    a = max(0.0, min(1.0, (edge - come) / soft))
                    px.append((0, 0, 0, 255 - int(a * 255)))
            frames.append(px)
    return Anim("horizontal_mask_transition_72x16", w, h, BGRA8888, 30, frames,
                [("right_to_left", 0, n - 1), ("left_to_right", n, 2 * n - 1)])


def spinner(name, side, steps, fmt, radius, dot):
    """A ring of dots whose bright head runs round with a fading tail."""
    frames = []
    c = (side - 1) / 2.0
    for t in range(steps):
        px = [(0, 0, 0, 255)] * (side * side)
        for k in range(steps):
            age = (t - k) % steps
            level = max(0, 255 - age * 255 // (steps // 2 + 1))
            if level == 0:
                continue
            ang = 2 * math.pi * k / steps - math.pi / 2
            cx, cy = c + radius * math.cos(ang), c + radius * math.sin(ang)
            for y in range(side):
                for x in range(side):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= dot * dot:
                        old = px[y * side + x][0]
                        v = max(old, level)
                        px[y * side + x] = (v, v, v, 255)
        frames.append(px)
    return Anim(name, side, side, fmt, 12, frames)


def encodings_test(fmt):
    """Fifteen frames of 12 x 8, one for each combination of mask and pixel coding, in three sections."""
    w, h = 12, 8
    combos = [(M_WHITE, P_RAW)] + [(m, p) for m in (M_BLACK, M_WHITE, M_RLE_BLACK, M_RLE_WHITE, M_BITMAP)
                                   for p in (P_RAW, P_RLE, P_QOI)]
    frames = []
    prev = None
    for i, (m, _) in enumerate(combos):
        if m == M_BLACK:
            frames.append(list(prev))
            continue
        px = []
        for y in range(h):
            for x in range(w):
                changed = prev is None or m == M_WHITE or (x * 3 + y * 5 + i) % 7 < 3
                if not changed:
                    px.append(prev[y * w + x])
                    continue
                # Runs of equal pixels for the run-length coders, steps for the QOI differences.
                v = (x // 3 * 40 + i * 17) % 256
                px.append((v, (v + y * 4) % 256, (255 - v), 255 if fmt != BGRA8888 else (x * 23 + 60) % 256))
        prev = [quantise(fmt, p) for p in px]
        frames.append(px)
    names = {BGR888: "bgr888", GRAY4: "gray4", BGRA8888: "bgra8888"}
    return Anim("encodings_%s_12x8" % names[fmt], w, h, fmt, 10, frames, [("a", 3, 7), ("b", 8, 15), ("a", 1, 2)],
                forced=combos)


CARD = [
    ("apps_assets/shared/animations", wave_invitation()),
    ("apps_assets/desktop/animations", horizontal_mask_transition()),
    ("apps_assets/shared/animations", spinner("spinner_front_8x8", 8, 8, BGR888, 2.6, 1.0)),
    ("apps_assets/shared/animations", spinner("spinner_back_16x16", 16, 12, GRAY4, 5.8, 1.5)),
]
TESTS = [encodings_test(BGR888), encodings_test(GRAY4), encodings_test(BGRA8888)]


def main():
    out, card = sys.argv[1], sys.argv[2]
    sheet_rows = []
    for folder, anim in [(f, a) for f, a in CARD] + [("", a) for a in TESTS]:
        data, stats = encode(anim)
        where = os.path.join(card, "ext", folder) if folder else os.path.join(out, "tests")
        os.makedirs(where, exist_ok=True)
        with open(os.path.join(where, anim.name + ".anim"), "wb") as f:
            f.write(data)
        os.makedirs(os.path.join(out, "frames"), exist_ok=True)
        with open(os.path.join(out, "frames", anim.name + ".frames"), "wb") as f:
            for frame in anim.frames:
                f.write(bytes(v for p in frame for v in p))
        sheet_rows.append(anim)
    # The review sheet: one block per animation, its frames in rows of up to twelve, twice their size.
    scale, gap, per_row = 2, 4, 12
    blocks = []
    y = gap
    width = gap
    for a in sheet_rows:
        rows = (len(a.frames) + per_row - 1) // per_row
        blocks.append((a, y))
        width = max(width, gap + min(per_row, len(a.frames)) * (a.width * scale + gap))
        y += rows * (a.height * scale + gap) + gap
    sheet = pngwrite.Sheet(width, y)
    for a, y0 in blocks:
        for i, frame in enumerate(a.frames):
            x = gap + (i % per_row) * (a.width * scale + gap)
            yy = y0 + (i // per_row) * (a.height * scale + gap)
            sheet.paste(x, yy, a.width, a.height, frame, scale)
    sheet.write(os.path.join(out, "animations_sheet.png"))
    with open(os.path.join(out, "LICENSES.txt"), "w") as f:
        f.write("Animations made by tools/animgen/animgen.py\n\n")
        f.write("Every frame is computed by the scripts in animgen.py, which belong to this project and carry its\n")
        f.write("licence. No picture, font or other work from outside the project is used.\n\n")
        for folder, a in CARD:
            f.write("/ext/%s/%s.anim: animgen.py, %s()\n" % (folder, a.name, a.name.rsplit("_", 1)[0]))


if __name__ == "__main__":
    main()
