#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_ParallelDecoder: replies of real bzip2 streams made
here with Python's bz2 module, in the target's input form (a control byte, then the
reply). The control byte picks the chunk size (bits 0-2) and the number of listed
entries minus one (bits 3-4); each seed lists as many entries as its reply holds
streams, so that the target checks the whole stage against libbz2.

Contents: an empty file, a single byte, text, long runs (bzip2's run-length steps),
every byte value, incompressible bytes, and text of several blocks at level 1;
replies of one stream and of several streams back to back.

Usage: make_ParallelDecoder_corpus.py [output folder]  (default: corpus/ParallelDecoder beside this file)
"""
import bz2
import os
import random
import sys


def control(chunk_choice, streams):
    return bytes([(chunk_choice & 7) | ((streams - 1) << 3)])


def several_blocks(rng):
    """About 230 kB of varied text: three blocks at level 1, a small stream."""
    words = ["entry", "state", "of", "the", "log", "value", "level", "block"]
    lines = []
    size = 0
    while size < 230_000:
        line = " ".join(rng.choice(words) for _ in range(6)) + f" {rng.randrange(100_000)}\n"
        lines.append(line)
        size += len(line)
    return "".join(lines).encode()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "ParallelDecoder")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(28)
    contents = {
        "empty": (b"", 9),
        "byte": (b"x", 9),
        "text": (b"the quick brown fox jumps over the lazy dog\n" * 40, 9),
        "runs": (b"".join(bytes([65 + n % 26]) * n for n in (1, 3, 4, 5, 251, 259, 260, 600, 5000)), 1),
        "bytes": (bytes(range(256)) * 4, 9),
        "random": (bytes(rng.randrange(256) for _ in range(3000)), 5),
        "blocks": (several_blocks(rng), 1),
    }
    streams = {name: bz2.compress(content, level) for name, (content, level) in contents.items()}
    # One stream per seed, whole and in small chunks.
    for name, stream in streams.items():
        for chunk_choice in (7, 3):
            with open(os.path.join(folder, f"{name}-{chunk_choice}"), "wb") as out:
                out.write(control(chunk_choice, 1) + stream)
    # Several streams back to back, as a reply of several entries.
    chains = {
        "empty-byte-text": ["empty", "byte", "text"],
        "blocks-runs": ["blocks", "runs"],
        "text-empty-bytes-random": ["text", "empty", "bytes", "random"],
    }
    for name, parts in chains.items():
        with open(os.path.join(folder, f"chain-{name}"), "wb") as out:
            out.write(control(4, len(parts)) + b"".join(streams[part] for part in parts))


if __name__ == "__main__":
    main()
