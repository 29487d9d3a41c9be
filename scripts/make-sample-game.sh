#!/usr/bin/env bash
# Generates a sample game installation for trying publish, the reference server
# and the launcher:
#   scripts/make-sample-game.sh OUT_DIR [FILES [LARGE]]
# FILES small files (default 300) in nested folders, text and binary, some with
# spaces and non-ASCII letters in their names; LARGE files over 9 MiB (default 3),
# fetched one by one by the launcher; and the game itself, game/tarnholt, a shell
# script that writes game/ran.marker (with its arguments) when it runs.
# Contents are deterministic: the same call gives the same bytes, so a republish
# after changing some files changes only those. Needs bash, coreutils, openssl.
set -euo pipefail

if (($# < 1 || $# > 3)); then
  echo "usage: $0 OUT_DIR [FILES [LARGE]]" >&2
  exit 2
fi
out=$1
files=${2:-300}
large=${3:-3}
[[ $files =~ ^[0-9]+$ && $large =~ ^[0-9]+$ ]] || { echo "$0: FILES and LARGE are counts" >&2; exit 2; }

# Pseudo-random bytes from a seed: AES-128-CTR over zeros with a key made of the
# seed, the same bytes on every machine.
random_bytes() { # SEED COUNT
  local key
  key=$(printf '%s' "$1" | sha256sum | cut -c1-32)
  head -c "$2" /dev/zero | openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000
}

# Compressible text: numbered lines naming the seed.
text_bytes() { # SEED COUNT
  # head ends the stream early, which stops seq and sed with SIGPIPE: no failure here.
  (set +o pipefail; seq 1 $(($2 / 8 + 1)) | sed "s/^/$1 line /" | head -c "$2")
}

mkdir -p "$out/game" "$out/data/maps" "$out/data/sounds" "$out/Ünïcode dir" "$out/docs/with space"

folders=("data" "data/maps" "data/sounds" "Ünïcode dir" "docs/with space" "docs")
names=("ñame" "level" "Ärger" "voice over" "tile" "straße")
for ((i = 0; i < files; i++)); do
  folder=${folders[i % ${#folders[@]}]}
  name=${names[i % ${#names[@]}]}
  size=$(((i * 7919) % 60000 + 1))
  if ((i % 2 == 0)); then
    text_bytes "file$i" "$size" >"$out/$folder/$name $i.txt"
  else
    random_bytes "file$i" "$size" >"$out/$folder/$name $i.dat"
  fi
done
[[ -e "$out/Ünïcode dir/ñame.dat" ]] || random_bytes "ñame" 4096 >"$out/Ünïcode dir/ñame.dat"

for ((i = 0; i < large; i++)); do
  # 9 MiB and a little more: half random, half text, so bzip2 keeps it above 9 MiB
  # only because of its random half.
  random_bytes "large$i" $((9 * 1024 * 1024 + 4096 * (i + 1))) >"$out/data/large $i.pak"
  text_bytes "large$i" 1048576 >>"$out/data/large $i.pak"
done

cat >"$out/game/tarnholt" <<'GAME'
#!/bin/sh
# The sample game: records that it ran, and with which arguments.
cd "$(dirname "$0")" && echo "tarnholt ran $*" >ran.marker
GAME
chmod 755 "$out/game/tarnholt"

echo "sample game: $(find "$out" -type f | wc -l) files in $out"
