#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_Settings into corpus/Settings/.

The fuzz target takes its input as the plain (unscrambled) settings resource: six
fields of a 16-bit little-endian count of UTF-16 units followed by the units.
Run from anywhere: python3 Tests/fuzz/corpus/make_Settings_seeds.py
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Settings")


def field(text):
    units = text.encode("utf-16-le")
    return struct.pack("<H", len(units) // 2) + units


def fields(*texts):
    return b"".join(field(t) for t in texts)


SEEDS = {
    "defaults": fields("http://127.0.0.1:8080/news.html", "http://127.0.0.1:8080/", "Tarnholt", "1", "0",
                       "game/tarnholt"),
    "non_bmp": fields("http://n/", "http://s/", "T\u00e1rnholt \U0001F600", "0", " 0", "bin\\game.exe"),
    "long_first_field": fields("n" * 300, "http://s/", "", "", "00", "g"),
    "truncated": fields("http://n/", "http://s/", "Tarnholt")[:-3],
    "trailing_bytes": fields("a", "b/", "c", "0", "0", "d") + b"\xff\xff\x00",
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)
