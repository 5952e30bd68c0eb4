#!/usr/bin/env python3
"""Writes the factory card's certification declarations for the co-processor's Matter stack: small DER
documents of the project's own (a SEQUENCE of the declaration's kind, a format version and the product's name),
which the simulated co-processor checks only for presence and length."""

import os
import sys


def der(tag, body):
    n = len(body)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + body


def declaration(kind):
    text = lambda s: der(0x0C, s.encode())
    return der(0x30, text(kind) + der(0x02, b"\x01") + text("Kestrin desk status device"))


def main():
    out = os.path.join(sys.argv[1], "ext", "apps_assets", "matter")
    os.makedirs(out, exist_ok=True)
    for kind in ("production", "dev"):
        with open(os.path.join(out, "cd-%s.der" % kind), "wb") as f:
            f.write(declaration(kind))


if __name__ == "__main__":
    main()
