#!/usr/bin/env python3
"""imagegen: the device's pictures, drawn as text in pictures.txt, into binary image files (the 12-byte header:
magic 0x19, colour format, flags, width, height, stride, reserved, each field but the first two 16-bit
little-endian, then the pixels; I1 pictures carry their two colours first) and the built-in pictures as C.

    imagegen.py PICTURES OUT_DIR CARD_DIR

writes CARD_DIR/ext/FOLDER/NAME.image, OUT_DIR/builtin_images.c and .h, OUT_DIR/images_sheet.png and
OUT_DIR/LICENSES.txt; the same text gives the same bytes on every run.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assetlib"))
import pngwrite  # noqa: E402

FORMATS = {"I1": 0x07, "ARGB8888": 0x10}
DEFAULT_COLOURS = {".": (0, 0, 0, 0), "#": (255, 255, 255, 255), "+": (0xAA, 0xAA, 0xAA, 255),
                   "o": (0x55, 0x55, 0x55, 255)}


class Picture:
    def __init__(self, name, fmt, destination):
        self.name, self.fmt, self.destination = name, fmt, destination
        self.colours = {}
        self.rows = []

    def size(self):
        return len(self.rows[0]), len(self.rows)

    def rgba(self, ch):
        colours = self.colours or DEFAULT_COLOURS
        if ch not in colours:
            sys.exit("imagegen: %s: no colour for %r" % (self.name, ch))
        return colours[ch]

    def bgra(self):
        return [(b, g, r, a) for row in self.rows for (r, g, b, a) in (self.rgba(c) for c in row)]

    def pixel_bytes(self):
        w, h = self.size()
        if self.fmt == "ARGB8888":
            return bytes(v for p in self.bgra() for v in p)
        keys = sorted(self.colours or {".": 0, "#": 0})
        if keys != ["#", "."]:
            sys.exit("imagegen: %s: an I1 picture has the colours '.' and '#'" % self.name)
        out = bytearray()
        for ch in (".", "#"):
            r, g, b, a = self.rgba(ch)
            out += bytes((b, g, r, a))
        stride = (w + 7) // 8
        for row in self.rows:
            line = bytearray(stride)
            for x, c in enumerate(row):
                if c == "#":
                    line[x // 8] |= 0x80 >> (x % 8)
            out += line
        return bytes(out)

    def header(self):
        w, h = self.size()
        stride = w * 4 if self.fmt == "ARGB8888" else (w + 7) // 8
        return struct.pack("<BBHHHHH", 0x19, FORMATS[self.fmt], 0, w, h, stride, 0), stride


def parse(path):
    pictures = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#") and not pictures:
                continue
            if not line.strip():
                continue
            words = line.split()
            if words[0] == "picture":
                name, fmt, dest = words[1], words[2], words[3]
                if fmt not in FORMATS:
                    sys.exit("imagegen: line %d: unknown format %s" % (number, fmt))
                pictures.append(Picture(name, fmt, dest))
            elif words[0] == "colour" and len(words) == 3 and len(words[1]) == 1:
                v = int(words[2], 16)
                pictures[-1].colours[words[1]] = (v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255)
            else:
                pictures[-1].rows.append(line)
    for p in pictures:
        w, h = p.size()
        if any(len(r) != w for r in p.rows):
            sys.exit("imagegen: %s: rows of different lengths" % p.name)
        if not p.name.endswith("_%dx%d" % (w, h)):
            sys.exit("imagegen: %s is %d x %d" % (p.name, w, h))
    return pictures


def write_c(out, builtins):
    with open(os.path.join(out, "builtin_images.h"), "w") as f:
        f.write("#pragma once\n\n// Pictures compiled into the firmware, made by tools/imagegen from pictures.txt.\n\n")
        f.write("#include <lvgl.h>\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n")
        for p in builtins:
            f.write("extern const lv_image_dsc_t %s;\n" % p.name)
        f.write("\n#ifdef __cplusplus\n}\n#endif\n")
    with open(os.path.join(out, "builtin_images.c"), "w") as f:
        f.write("// Made by tools/imagegen from pictures.txt.\n\n#include \"builtin_images.h\"\n")
        for p in builtins:
            w, h = p.size()
            _, stride = p.header()
            data = p.pixel_bytes()
            f.write("\nstatic const uint8_t %s_data[] = {\n" % p.name)
            for i in range(0, len(data), 12):
                f.write("    " + ", ".join("0x%02x" % b for b in data[i:i + 12]) + ",\n")
            f.write("};\n")
            f.write("const lv_image_dsc_t %s = {\n" % p.name)
            f.write("    {LV_IMAGE_HEADER_MAGIC, 0x%02x, 0, %d, %d, %d, 0},\n" % (FORMATS[p.fmt], w, h, stride))
            f.write("    sizeof(%s_data),\n    %s_data,\n};\n" % (p.name, p.name))


def main():
    pictures = parse(sys.argv[1])
    out, card = sys.argv[2], sys.argv[3]
    builtins = [p for p in pictures if p.destination == "builtin"]
    for p in pictures:
        if p.destination == "builtin":
            continue
        folder = os.path.join(card, "ext", p.destination)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, p.name + ".image"), "wb") as f:
            f.write(p.header()[0] + p.pixel_bytes())
    write_c(out, builtins)
    # The review sheet: every picture four times its size, side by side in rows of 160 pixels.
    scale, gap, limit = 4, 4, 640
    x, y, row_h, places = gap, gap, 0, []
    for p in pictures:
        w, h = p.size()
        if x + w * scale > limit:
            x, y, row_h = gap, y + row_h + gap, 0
        places.append((p, x, y))
        x += w * scale + gap
        row_h = max(row_h, h * scale)
    sheet = pngwrite.Sheet(limit, y + row_h + gap)
    for p, px, py in places:
        w, h = p.size()
        sheet.paste(px, py, w, h, p.bgra(), scale)
    sheet.write(os.path.join(out, "images_sheet.png"))
    with open(os.path.join(out, "LICENSES.txt"), "w") as f:
        f.write("Pictures made by tools/imagegen/imagegen.py\n\n")
        f.write("Every picture is drawn character by character in tools/imagegen/pictures.txt, which belongs to this\n")
        f.write("project and carries its licence. No picture or other work from outside the project is used.\n\n")
        for p in pictures:
            where = "built into the firmware" if p.destination == "builtin" else "/ext/%s/%s.image" % (
                p.destination, p.name)
            f.write("%s: pictures.txt, %s\n" % (where, p.name))


if __name__ == "__main__":
    main()
