#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_Bzip2Block: the blocks of small bzip2 streams made
here with Python's bz2 module, in the target's input form (a level byte, a flags
byte, the block's bits after its magic). Each block appears as it is and with the
flag that rewrites its CRC.

Usage: make_Bzip2Block_corpus.py [output folder]  (default: corpus/Bzip2Block beside this file)
"""
import bz2
import os
import random
import sys

BLOCK_MAGIC = 0x314159265359
END_MAGIC = 0x177245385090


def bits_of(data):
    return "".join(format(byte, "08b") for byte in data)


def blocks(stream):
    """The blocks of a one-stream bzip2 file, as strings of bits after their magic."""
    bits = bits_of(stream)[32:]  # after "BZh" and the level digit
    starts, at = [], 0
    block, end = format(BLOCK_MAGIC, "048b"), format(END_MAGIC, "048b")
    while True:
        next_block, next_end = bits.find(block, at), bits.find(end, at)
        if next_block == -1 or (next_end != -1 and next_end < next_block):
            starts.append(next_end)
            break
        starts.append(next_block)
        at = next_block + 48
    return [bits[starts[i] + 48:starts[i + 1]] for i in range(len(starts) - 1)]


def entry(level, flags, bits):
    drop = (8 - len(bits) % 8) % 8
    bits += "0" * drop
    body = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return bytes([level - 1, flags | (drop << 1)]) + body


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "Bzip2Block")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(16)
    contents = {
        "byte": b"x",
        "text": b"the quick brown fox jumps over the lazy dog " * 20,
        "runs": b"".join(bytes([65 + n % 26]) * n for n in (1, 3, 4, 5, 259, 260, 600)),
        "bytes": bytes(range(256)) * 2,
        "random": bytes(rng.randrange(256) for _ in range(1500)),
    }
    for name, content in contents.items():
        for level in (1, 9):
            for number, bits in enumerate(blocks(bz2.compress(content, level))):
                for flags in (0, 1):
                    path = os.path.join(folder, f"{name}-{level}-{number}-{flags}")
                    with open(path, "wb") as out:
                        out.write(entry(level, flags, bits))


if __name__ == "__main__":
    main()
