"""PNG writing for the asset tools' review sheets: 8-bit RGB, filter None, zlib level 9, so the bytes depend
only on the pixels."""

import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_rgb(path, width, height, rgb_rows):
    """rgb_rows: `height` bytes objects of width * 3 bytes (R, G, B)."""
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += _chunk(b"IDAT", zlib.compress(raw, 9))
    data += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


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
