"""PNG writing for the asset tools: 8-bit RGB (review sheets) or RGBA (pictures that travel as PNG), filter None,
zlib level 9, so the bytes depend only on the pixels."""

import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def _encode(width, height, rows, colour_type):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += _chunk(b"IDAT", zlib.compress(raw, 9))
    data += _chunk(b"IEND", b"")
    return data


def _write(path, width, height, rows, colour_type):
    with open(path, "wb") as f:
        f.write(_encode(width, height, rows, colour_type))


def write_rgb(path, width, height, rgb_rows):
    """rgb_rows: `height` bytes objects of width * 3 bytes (R, G, B)."""
    _write(path, width, height, rgb_rows, 2)


def encode_rgba(width, height, rgba_rows):
    """The PNG file's bytes; rgba_rows: `height` bytes objects of width * 4 bytes (R, G, B, A)."""
    return _encode(width, height, rgba_rows, 6)


class Sheet:
    """A canvas of RGB pixels on which pictures are pasted side by side, scaled up, over a checker that shows
    their transparency."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[(24, 24, 24)] * width for _ in range(height)]

    def paste(self, x0, y0, w, h, bgra, scale):
        """bgra: w * h tuples (b, g, r, a)."""
        for y in range(h):
            for x in range(w):
                b, g, r, a = bgra[y * w + x]
                for dy in range(scale):
                    for dx in range(scale):
                        X, Y = x0 + x * scale + dx, y0 + y * scale + dy
                        if X >= self.width or Y >= self.height:
                            continue
                        check = 96 if ((X // 4) + (Y // 4)) % 2 else 64
                        self.px[Y][X] = tuple((c * a + check * (255 - a)) // 255 for c in (r, g, b))

    def write(self, path):
        rows = [bytes(v for p in row for v in p) for row in self.px]
        write_rgb(path, self.width, self.height, rows)
