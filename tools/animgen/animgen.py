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
        # The first record spans the file; a later "default" (the last of a name counts) may play fewer frames.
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
    # A section may be asked for in the middle of another, so its first frame must not build on the frame before.
    starts = {s for _, s, _ in anim.sections} if not anim.forced else {0}
    for i, target in enumerate(anim.frames):
        if i in starts:
            shown = None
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
    """A wave travelling right to left across the front display, its colour running from teal to violet; "idle" is
    the wave at rest while Start is held: a still, dim line just under the pressed-down text."""
    w, h, n = 72, 16, 36

    def line(y_of, level):
        px = [(0, 0, 0, 255)] * (w * h)
        for x in range(w):
            y = y_of(x)
            r, g, b = hsv(0.45 + 0.35 * x / (w - 1), 0.8, level)
            for row in range(h):
                d = abs(row - y)
                if d < 1.5:
                    k = 1.0 if d < 0.5 else 1.5 - d
                    px[row * w + x] = (int(b * k), int(g * k), int(r * k), 255)
        return px

    frames = [line(lambda x: 7.5 + 5.0 * math.sin(2 * math.pi * (x / 24.0 + t / n)), 1.0) for t in range(n)]
    frames.append(line(lambda x: 12.0, 0.4))
    return Anim("wave_invitation_72x16", w, h, BGR888, 24, frames, [("default", 0, n - 1), ("idle", n, n)])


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


# ---- the timer app's animations -------------------------------------------------------------------------------

RED, GREEN, WHITE = (255, 60, 74), (10, 233, 116), (255, 255, 255)


def canvas(w, h, colour=(0, 0, 0), a=255):
    return [(colour[2], colour[1], colour[0], a)] * (w * h)


def scaled(colour, k, a=255):
    k = max(0.0, min(1.0, k))
    return (int(colour[2] * k), int(colour[1] * k), int(colour[0] * k), a)


def add_px(px, w, x, y, colour, k):
    """Adds k of the colour to an opaque pixel, saturating."""
    h = len(px) // w
    if 0 <= x < w and 0 <= y < h and k > 0:
        b, g, r, a = px[y * w + x]
        px[y * w + x] = (min(255, b + int(colour[2] * k)), min(255, g + int(colour[1] * k)),
                         min(255, r + int(colour[0] * k)), a)


def spark(px, w, cx, cy, colour, k, radius=1.2):
    for y in range(int(cy - radius - 1), int(cy + radius + 2)):
        for x in range(int(cx - radius - 1), int(cx + radius + 2)):
            d = math.hypot(x - cx, y - cy)
            if d < radius:
                add_px(px, w, x, y, colour, k * (1 - d / radius))


def seeded(seed):
    """A small generator of our own, so the frames never depend on the platform's random numbers."""
    state = [seed * 2654435761 % 4294967296 or 1]

    def next_value():
        state[0] = (state[0] * 1103515245 + 12345) % 2147483648
        return state[0] / 2147483648.0
    return next_value


def add_mask(name, w, h, n, fps, colour, shape):
    """A mask added over the new screen: bright at first, gone to black by the last frame."""
    frames = []
    for t in range(n):
        fade = 1.0 - t / (n - 1)
        px = canvas(w, h)
        for y in range(h):
            for x in range(w):
                if shape == "burst":  # from the centre outwards, the middle fading first
                    d = math.hypot((x - w / 2 + 0.5) / 2.0, y - h / 2 + 0.5) / (w / 4.0)
                    k = fade * min(1.0, max(0.0, d + 0.3 - t / n))
                elif shape == "sweep":  # a bright edge running left to right, leaving a trail
                    edge = (w + 24) * t / (n - 1) - 12
                    k = max(0.0, 1.0 - abs(x - edge) / 12.0) * 0.8 + 0.2 * fade * (x > edge)
                elif shape == "ring":  # a ring growing out of the centre
                    d = math.hypot(x - w / 2 + 0.5, (y - h / 2 + 0.5) * 2.5)
                    radius = (w / 2 + 8) * t / (n - 1)
                    k = max(0.0, 1.0 - abs(d - radius) / 6.0) * (0.4 + 0.6 * fade)
                elif shape == "bands":  # vertical bands falling away in turn
                    k = max(0.0, min(1.0, fade * 1.6 - (x % 8) / 12.0))
                else:  # flash: the whole display
                    k = fade ** 1.5
                px[y * w + x] = scaled(colour, k)
        frames.append(px)
    return Anim(name, w, h, BGR888, fps, frames)


def oval_reveal(name, w, h, n, fps):
    """A multiply mask: black with a soft white oval growing from the centre until it covers the display."""
    frames = []
    for t in range(n):
        radius = 1.25 * (t + 1) / n
        px = []
        for y in range(h):
            for x in range(w):
                d = math.hypot((x - w / 2 + 0.5) / (w / 2), (y - h / 2 + 0.5) / (h / 2))
                v = int(255 * max(0.0, min(1.0, (radius - d) / 0.25)))
                px.append((v, v, v, 255))
        frames.append(px)
    return Anim(name, w, h, BGR888, fps, frames)


def glow(name, w, h, n, fps, colour, level):
    """Soft light drifting across the display in a loop: the default theme's background."""
    frames = []
    for t in range(n):
        px = []
        phase = 2 * math.pi * t / n
        for y in range(h):
            for x in range(w):
                k = 0.5 + 0.25 * math.sin(2 * math.pi * x / w + phase) + 0.25 * math.sin(
                    2 * math.pi * (x / 24.0 + y / 16.0) - 2 * phase)
                px.append(scaled(colour, level * k * (0.6 + 0.4 * math.sin(math.pi * (y + 0.5) / h))))
        frames.append(px)
    return Anim(name, w, h, BGR888, fps, frames)


def glow_out(name, w, h, n, fps, colour, level):
    """The glow wiped out from the right, leaving black where the indicator will take over."""
    start = glow("", w, h, n, fps, colour, level).frames
    frames = []
    for t in range(n):
        edge = (w + 8) * (1 - (t + 1) / n)
        frames.append([p if (i % w) < edge else (0, 0, 0, 255) for i, p in enumerate(start[t])])
    return Anim(name, w, h, BGR888, fps, frames)


def particles(name, w, h, n, fps, colour, count, rising=True, size=1.8, level=1.0, seed=1):
    """Sparks drifting up (or falling) through the area in a seamless loop."""
    rnd = seeded(seed)
    dots = [(rnd() * w, rnd(), 0.5 + rnd() * 0.5, rnd()) for _ in range(count)]
    frames = []
    for t in range(n):
        px = canvas(w, h)
        for x, start, k, hue in dots:
            f = (start + t / n) % 1.0
            y = (h + 4) * (1 - f) - 2 if rising else (h + 4) * f - 2
            c = colour if colour else hsv(hue, 0.7, 1.0)
            spark(px, w, x + math.sin(2 * math.pi * (f + hue)) * 1.5, y, c, level * k, size)
        frames.append(px)
    return Anim(name, w, h, BGR888, fps, frames)


def progress_fill(name, w, h, n, fps, colour, vertical):
    """The progress layer: a transparent-edged fill with a shimmer. Horizontal fills lead with a bright right
    edge; the vertical one keeps a wavy surface in its top six rows."""
    frames = []
    for t in range(n):
        px = []
        phase = 2 * math.pi * t / n
        for y in range(h):
            for x in range(w):
                shimmer = 0.8 + 0.2 * math.sin(2 * math.pi * (x - y) / 10.0 - phase)
                if vertical:
                    surface = 3.0 + 1.5 * math.sin(2 * math.pi * x / 20.0 + phase)
                    a = max(0.0, min(1.0, y - surface + 0.5))
                    k = shimmer * (1.0 if y > surface + 1 else 1.25)
                else:
                    a = 1.0
                    k = shimmer * (1.3 if x >= w - 2 else 1.0)
                r, g, b = [min(255, int(c * k)) for c in colour]
                px.append((b, g, r, int(255 * a)))
        frames.append(px)
    return Anim(name, w, h, BGRA8888, fps, frames)


def arrow(name, colour):
    """A small arrow pointing right, stepping forward and fading in a loop."""
    w, h, n = 5, 5, 10
    shape = [(0, 0), (1, 1), (2, 2), (1, 3), (0, 4)]
    frames = []
    for t in range(n):
        px = canvas(w, h)
        shift = t * 3 // n
        k = 1.0 - 0.5 * (t % (n // 3 + 1)) / (n // 3 + 1)
        for x, y in shape:
            for dx in (0, 1):
                if x + shift + dx < w:
                    px[y * w + x + shift + dx] = scaled(colour, k)
        frames.append(px)
    return Anim(name, w, h, BGR888, 10, frames)


def logo(name, w, h, n, fps, colour):
    """The start screen's mark: a dial whose hand sweeps once round while its ring fills behind it."""
    frames = []
    cx, cy, r = 7.5, h / 2 - 0.5, 6.0
    for t in range(n):
        px = canvas(w, h, a=0)
        angle = 2 * math.pi * t / n
        for y in range(h):
            for x in range(w):
                dx, dy = x - cx, y - cy
                d = math.hypot(dx, dy)
                a = (math.atan2(dx, -dy)) % (2 * math.pi)
                k = 0.0
                if abs(d - r) < 1.0:
                    k = 1.0 if a <= angle else 0.3
                elif d < r - 1 and abs(dx * math.cos(angle) + dy * math.sin(angle)) < 0.6 and (
                        dx * math.sin(angle) - dy * math.cos(angle)) > 0:
                    k = 1.0
                if 17 <= x <= 39 and y in (5, 6, 9, 10):  # two bars beside the dial, lit in turn
                    row = 0 if y < 8 else 1
                    k = max(k, 0.9 if x - 17 <= (22 * ((t / n * 2 + row * 0.5) % 1.0)) else 0.25)
                if k:
                    px[y * w + x] = scaled(colour, k)
        frames.append(px)
    return Anim(name, w, h, BGRA8888, fps, frames)


def menu_icons():
    """The start screen's two-item menu: a play sign and a slider sign, each breathing in its loop, with a
    vertical slide between them."""
    w, h = 31, 16

    def item(which, k, dy=0):
        px = canvas(w, h)
        for y in range(h):
            for x in range(w):
                yy = y - dy
                if which == 0:
                    on = 10 <= x <= 20 and abs(yy - 7.5) <= (x - 10) * -0.7 + 7 and 1 <= yy <= 14
                else:
                    on = (yy in (3, 4, 11, 12) and 6 <= x <= 24) or (
                        yy in (2, 3, 4, 5) and 10 <= x <= 13) or (yy in (10, 11, 12, 13) and 17 <= x <= 20)
                if on and 0 <= yy < h:
                    px[y * w + x] = scaled(WHITE, k)
        return px

    frames, sections = [], []
    for which in (0, 1):
        first = len(frames)
        for t in range(12):
            frames.append(item(which, 0.75 + 0.25 * math.cos(2 * math.pi * t / 12)))
        sections.append(("item-%d" % which, first, len(frames) - 1))
    for a, b, sign in ((0, 1, 1), (1, 0, -1)):
        first = len(frames)
        for t in range(1, 5):
            old, new = item(a, 1.0, -sign * 4 * t), item(b, 1.0, sign * (16 - 4 * t))
            frames.append([max(p, q) for p, q in zip(old, new)])
        sections.append(("transition-%d-to-%d" % (a, b), first, len(frames) - 1))
    return Anim("start_menu_31x16", w, h, BGR888, 24, frames, sections)


def bar_fill(name, w, h, n, fps, colour):
    """Played once at the end of a run: a bright line sweeps across and leaves the display lit, then fades."""
    frames = []
    for t in range(n):
        px = canvas(w, h)
        edge = (w + 10) * min(1.0, t / (n * 0.6))
        fade = 1.0 if t < n * 0.6 else 1.0 - (t - n * 0.6) / (n * 0.4)
        for y in range(h):
            for x in range(w):
                k = 0.0
                if x < edge:
                    k = 0.35 * fade
                k += max(0.0, 1.0 - abs(x - edge) / 4.0) * fade
                if y in (0, h - 1):
                    k *= 0.5
                px[y * w + x] = scaled(colour, k)
        frames.append(px)
    return Anim(name, w, h, BGR888, fps, frames)


def vorn_animations():
    v, s = "apps_assets/vorn/animations", "apps_assets/shared/animations"
    return [
        (v, logo("start_logo_vorn_41x16", 41, 16, 24, 12, RED)),
        (v, logo("start_logo_custom_41x16", 41, 16, 24, 12, (90, 140, 255))),
        (s, menu_icons()),
        (v, oval_reveal("transition_oval_72x16", 72, 16, 16, 24)),
        (v, add_mask("transition_skip_72x16", 72, 16, 12, 24, WHITE, "sweep")),
        (s, add_mask("transition_select_72x16", 72, 16, 26, 24, WHITE, "burst")),
        (v, add_mask("transition_select_red_72x16", 72, 16, 26, 24, RED, "burst")),
        (v, add_mask("transition_select_green_72x16", 72, 16, 26, 24, GREEN, "burst")),
        (v, add_mask("transition_done_vorn_72x16", 72, 16, 15, 24, RED, "ring")),
        (v, add_mask("transition_done_rest_72x16", 72, 16, 15, 24, GREEN, "ring")),
        (v, add_mask("transition_flash_72x16", 72, 16, 6, 24, WHITE, "flash")),
        (v, add_mask("transition_pause_72x16", 72, 16, 8, 24, (150, 150, 170), "bands")),
        (v, glow("indicator_vorn_72x16", 72, 16, 36, 12, RED, 0.7)),
        (v, glow_out("indicator_vorn_transition_72x16", 72, 16, 20, 30, RED, 0.7)),
        (v, glow("overview_72x16", 72, 16, 36, 12, (60, 70, 110), 0.5)),
        (v, particles("particles_vorn_41x16", 41, 16, 24, 12, RED, 9, seed=3)),
        (v, particles("particles_rest_41x16", 41, 16, 24, 12, GREEN, 7, rising=False, seed=5)),
        (v, progress_fill("progress_vorn_41x16", 41, 16, 12, 12, RED, False)),
        (v, progress_fill("progress_rest_41x22", 41, 22, 12, 12, GREEN, True)),
        (v, arrow("arrow_red_5x5", RED)),
        (v, arrow("arrow_green_5x5", GREEN)),
        (v, particles("ending_particles_72x16", 72, 16, 36, 24, RED, 18, size=2.0, seed=7)),
        (v, bar_fill("ending_progress_72x16", 72, 16, 24, 24, RED)),
        (v, particles("finished_confetti_72x16", 72, 16, 48, 24, None, 24, rising=False, seed=11)),
    ]


# Letters for the welcome screens: 5 x 7 capitals and 3 x 5 small capitals, '#' lit.
GLYPHS_5X7 = {
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "C": [".####", "#....", "#....", "#....", "#....", "#....", ".####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
}
GLYPHS_3X5 = {
    "P": ["##.", "#.#", "##.", "#..", "#.."], "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "E": ["###", "#..", "##.", "#..", "###"], "S": [".##", "#..", ".#.", "..#", "##."],
    "A": [".#.", "#.#", "###", "#.#", "#.#"], "N": ["#.#", "###", "###", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."], "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    " ": ["...", "...", "...", "...", "..."],
}


def text_cells(text, glyphs, scale=1, gap=1):
    """The lit cells of a text as (x, y) from its top left, and its width and height."""
    cells, x = [], 0
    for ch in text:
        rows = glyphs[ch]
        for gy, row in enumerate(rows):
            for gx, c in enumerate(row):
                if c == "#":
                    for sy in range(scale):
                        for sx in range(scale):
                            cells.append((x + gx * scale + sx, gy * scale + sy))
        x += (len(rows[0]) + gap) * scale
    return cells, x - gap * scale, len(next(iter(glyphs.values()))) * scale


def welcome(name, w, h, fmt, lines, intro, loop, fps):
    """The lines written in from the left, then bands of colour and light running through the letters for ever.
    "loop" is the running part alone, so the intro plays once."""
    placed = []
    total_h = sum(t[2] for t in lines) + 3 * (len(lines) - 1)
    y0 = (h - total_h) // 2
    for cells, tw, th, dim in lines:
        x0 = (w - tw) // 2
        placed += [(x0 + x, y0 + y, dim) for x, y in cells]
        y0 += th + 3
    frames = []
    for t in range(intro + loop):
        px = canvas(w, h)
        for x, y, dim in placed:
            if t < intro:
                k = max(0.0, min(1.0, ((t + 1) * (w + 12) / intro - x) / 12.0))
                colour = hsv(0.55, 0.5, 1.0)
            else:
                phase = (t - intro) / loop
                k = 0.75 + 0.25 * math.cos(2 * math.pi * (1.5 * x / w - phase))
                colour = hsv((0.45 + 0.35 * x / w + phase) % 1.0, 0.7, 1.0)
            if dim:
                k *= 0.55
            px[y * w + x] = scaled(colour, k)
        frames.append(px)
    return Anim(name, w, h, fmt, fps, frames, [("loop", intro, intro + loop - 1)])


def turn_off():
    """A picture switched off as an old tube does: the light folds to a line, the line to a dot, the dot fades."""
    w, h = 72, 16
    frames = []
    steps = [("fold", 6), ("shrink", 8), ("fade", 6)]
    colour = (200, 225, 255)
    for kind, n in steps:
        for t in range(n):
            px = canvas(w, h)
            for y in range(h):
                for x in range(w):
                    dy, dx = abs(y - 7.5), abs(x - 35.5)
                    if kind == "fold":
                        half = 8.0 * (1 - (t + 1) / (n + 1)) + 0.5
                        k = 0.9 if dy <= half else 0.0
                        k += max(0.0, 0.6 - abs(dy - half) / 2.0)
                    elif kind == "shrink":
                        half = 36.0 * (1 - (t + 1) / (n + 1)) + 0.5
                        k = (1.0 if dx <= half else max(0.0, 1 - (dx - half) / 2.0)) * max(0.0, 1 - dy / 1.2)
                    else:
                        d = math.hypot(dx, dy * 2)
                        k = max(0.0, 1 - d / 3.0) * (1 - t / n)
                    if k:
                        px[y * w + x] = scaled(colour, k)
            frames.append(px)
    frames.append(canvas(w, h))
    return Anim("turn_off_72x16", w, h, BGR888, 24, frames)


def gear_icon():
    """The settings menu's title icon, a gear: "enter" grows it in while it turns, "steady" turns it a tooth,
    "exit" spins it away."""
    side, teeth = 13, 8
    c = (side - 1) / 2.0

    def gear(angle, size, level):
        px = canvas(side, side)
        for y in range(side):
            for x in range(side):
                hits = 0
                for sy in range(3):
                    for sx in range(3):
                        dx, dy = x - c + (sx - 1) / 3.0, y - c + (sy - 1) / 3.0
                        d = math.hypot(dx, dy) / max(size, 0.01)
                        a = math.atan2(dy, dx) - angle
                        tooth = math.cos(a * teeth) > 0.2
                        if 2.0 <= d <= (6.3 if tooth else 4.7):
                            hits += 1
                if hits:
                    px[y * side + x] = scaled(WHITE, level * hits / 9.0)
        return px

    frames, sections = [], []
    step = 2 * math.pi / teeth
    first = len(frames)
    for t in range(12):
        k = (t + 1) / 12
        frames.append(gear(-step * 2 * (1 - k), 0.3 + 0.7 * k, k))
    sections.append(("enter", first, len(frames) - 1))
    first = len(frames)
    for t in range(8):
        frames.append(gear(step * (t + 1) / 8, 1.0, 1.0))
    sections.append(("steady", first, len(frames) - 1))
    first = len(frames)
    for t in range(10):
        k = 1 - (t + 1) / 10
        frames.append(gear(step * 3 * (1 - k), 1.0, k))
    sections.append(("exit", first, len(frames) - 1))
    return Anim("settings_front_13x13", side, side, BGR888, 24, frames, sections)


def grid_icon():
    """The apps menu's title icon, four tiles: "enter" brings them in one after another, "steady" lights each in
    turn, "exit" fades them out together."""
    side = 13
    tiles = [(1, 1), (7, 1), (1, 7), (7, 7)]

    def draw(levels):
        px = canvas(side, side)
        for (tx, ty), level in zip(tiles, levels):
            if level <= 0:
                continue
            for y in range(ty, ty + 5):
                for x in range(tx, tx + 5):
                    px[y * side + x] = scaled(WHITE, level)
        return px

    frames, sections = [], []
    first = len(frames)
    for t in range(12):
        frames.append(draw([min(1.0, max(0.0, (t + 1) / 3.0 - i * 0.75)) for i in range(4)]))
    sections.append(("enter", first, len(frames) - 1))
    first = len(frames)
    for t in range(8):
        frames.append(draw([1.0 if i == t // 2 else 0.6 for i in range(4)]))
    sections.append(("steady", first, len(frames) - 1))
    first = len(frames)
    for t in range(10):
        frames.append(draw([1 - (t + 1) / 10] * 4))
    sections.append(("exit", first, len(frames) - 1))
    return Anim("apps_menu_front_13x13", side, side, BGR888, 24, frames, sections)


def menus_animations():
    front = [text_cells("WELCOME", GLYPHS_5X7) + (False,)]
    back = [text_cells("WELCOME", GLYPHS_5X7, scale=2) + (False,),
            text_cells("PRESS ANY KEY", GLYPHS_3X5) + (True,)]
    return [
        ("apps_assets/settings/animations", gear_icon()),
        ("apps_assets/apps_menu/animations", grid_icon()),
        ("apps_assets/power_on/animations", welcome("front_power_on_72x16", 72, 16, BGR888, front, 24, 48, 24)),
        ("apps_assets/power_on/animations", welcome("back_power_on_148x80", 148, 80, GRAY4, back, 24, 48, 24)),
        ("apps_assets/soft_off/animations", turn_off()),
    ]


def tracks():
    """AnimTest's ground: a night sky with a few stars over a rail on its sleepers."""
    w, h = 72, 16
    px = canvas(w, h)
    rnd = seeded(7)
    for _ in range(9):
        x, y = int(rnd() * w), int(rnd() * 8)
        px[y * w + x] = scaled(WHITE, 0.25 + 0.3 * rnd())
    for x in range(w):
        px[14 * w + x] = scaled((180, 190, 200), 1.0)
        if x % 4 == 1:
            px[15 * w + x] = scaled((120, 72, 30), 1.0)
    # Still, but drawn again often: a new offset of the train above shows at its next frame.
    return Anim("tracks_72x16", w, h, BGR888, 30, [px])


def train():
    """AnimTest's train, wider than the display and see-through around it: four wagons behind an engine facing
    right, its wheels on the rail of the tracks below. One still frame, so that only the offset moves it; drawn
    30 times a second, so that a new offset shows at once."""
    w, h = 203, 15
    frames = []
    for t in range(1):
        px = [(0, 0, 0, 0)] * (w * h)

        def box(x0, y0, x1, y1, colour):
            for y in range(max(0, y0), min(h, y1 + 1)):
                for x in range(max(0, x0), min(w, x1 + 1)):
                    px[y * w + x] = (colour[2], colour[1], colour[0], 255)

        def wheel(cx):
            for y in range(11, 14):
                for x in range(cx - 1, cx + 2):
                    spoke = (x - cx + y - 12) % 2 == t
                    box(x, y, x, y, (90, 90, 90) if spoke else (200, 200, 200))

        x = 0
        for colour in ((40, 90, 200), (30, 160, 90), (210, 170, 30), (150, 60, 170)):
            box(x, 4, x + 36, 10, colour)
            for wx in range(x + 3, x + 34, 7):
                box(wx, 6, wx + 3, 7, (255, 230, 150))
            wheel(x + 5)
            wheel(x + 31)
            box(x + 37, 9, x + 39, 9, (120, 120, 120))
            x += 40
        # The engine: cab, boiler, chimney and a lamp at the front.
        box(x, 2, x + 10, 10, (200, 40, 40))
        box(x + 2, 4, x + 7, 6, (255, 230, 150))
        box(x + 11, 5, x + 41, 10, (170, 30, 30))
        box(x + 33, 1, x + 35, 4, (60, 60, 60))
        box(x + 41, 7, x + 42, 8, (255, 250, 200))
        for cx in (x + 4, x + 17, x + 26, x + 36):
            wheel(cx)
        frames.append(px)
    return Anim("train_203x15", w, h, BGRA8888, 30, frames)


def debug_animations():
    return [("apps_assets/anim_test/animations", tracks()), ("apps_assets/anim_test/animations", train())]


CARD = [
    ("apps_assets/shared/animations", wave_invitation()),
    ("apps_assets/desktop/animations", horizontal_mask_transition()),
    ("apps_assets/shared/animations", spinner("spinner_front_8x8", 8, 8, BGR888, 2.6, 1.0)),
    ("apps_assets/shared/animations", spinner("spinner_back_16x16", 16, 12, GRAY4, 5.8, 1.5)),
] + vorn_animations() + menus_animations() + debug_animations()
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
            f.write("/ext/%s/%s.anim: animgen.py\n" % (folder, a.name))


if __name__ == "__main__":
    main()
