#!/usr/bin/env python3
# A game folder for the download benchmarks: base64 of pseudo-random bytes (bzip2
# keeps about 76 % of it), the same on every machine, and a start script.
#   make-game.py FOLDER large|small MEGABYTES
# large: four files; small: files of 8 to 256 kB in 20 folders.
import base64, os, random, sys
root, kind, total = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1_000_000
rnd = random.Random(20261215)
def content(n):
    return base64.b64encode(rnd.randbytes(n * 3 // 4 + 3))[:n]
os.makedirs(os.path.join(root, "game"), exist_ok=True)
with open(os.path.join(root, "game", "tarnholt"), "w") as f:
    f.write("#!/bin/sh\n")
if kind == "large":
    for i in range(4):
        with open(os.path.join(root, f"pack{i}.dat"), "wb") as f:
            f.write(content(total // 4))
else:
    written, i = 0, 0
    while written < total:
        n = min(rnd.randint(8_000, 256_000), total - written)
        folder = os.path.join(root, "data", f"part{i % 20}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{i}.dat"), "wb") as f:
            f.write(content(n))
        written, i = written + n, i + 1
