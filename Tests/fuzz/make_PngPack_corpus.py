#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_PngPack: small image packs made from PNGs built
here (so every seed is of known origin). Each pack appears as plain content (the
fuzz target seals it with its digest) and as a stored, sealed resource.

Usage: make_PngPack_corpus.py [output folder]  (default: corpus/PngPack beside this file)
"""
import hashlib
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, colour_type, depth, rows, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def content(images):
    data, offsets = b"", []
    for _, image in images:
        offsets.append(len(data))
        data += image
    for (ident, image), offset in zip(images, offsets):
        data += struct.pack("<iII", ident, len(image), offset)
    return data


def seal(plain):
    digest = hashlib.sha1(plain).digest()
    return bytes(b ^ digest[i % 20] for i, b in enumerate(plain)) + digest


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "corpus", "PngPack")
    os.makedirs(out, exist_ok=True)
    rgba = png(2, 2, 6, 8, [bytes([255, 0, 0, 255, 0, 255, 0, 128])] * 2)
    rgb = png(3, 1, 2, 8, [bytes(range(9))])
    palette = png(2, 1, 3, 8, [b"\x00\x01"], chunk(b"PLTE", b"\x00\x00\x00\xff\xff\xff") + chunk(b"tRNS", b"\x00"))
    grey_alpha = png(1, 2, 4, 8, [b"\x10\x80", b"\x20\xff"])
    packs = {
        "one_image": [(-1, rgba)],
        "four_formats": [(-1, rgba), (50, rgb), (-3, palette), (51, grey_alpha)],
        "duplicate_ids": [(7, rgb), (7, rgba)],
    }
    for name, images in packs.items():
        plain = content(images)
        with open(os.path.join(out, name + ".content"), "wb") as f:
            f.write(plain)
        with open(os.path.join(out, name + ".stored"), "wb") as f:
            f.write(seal(plain))


if __name__ == "__main__":
    main()
