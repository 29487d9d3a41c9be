#!/usr/bin/env bash
# Bounded load test of the reference update server (Server/) on 127.0.0.1: PHP's
# built-in server with several workers (PHP_CLI_SERVER_WORKERS) serving a published
# sample game; concurrent batch POSTs to download.php and large GETs at a few
# levels, every reply checked byte for byte (Bench/load_test.py). Results:
# Bench/README.md.
#   Bench/load-test.sh [LEVEL...]        default levels: 1 4 16
# Needs a built publish (build/test or build/dev), php-cli, php-bz2, python3.
# Data goes to $BENCH_DIR (default /tmp/tarnholt-load) and is removed afterwards
# unless KEEP=1. WORKERS (default 8) sets the server's worker count; FILES and
# LARGE the sample game's small and large file counts (default 2000 and 4).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${BENCH_DIR:-/tmp/tarnholt-load}
workers=${WORKERS:-8}
levels=("$@")
((${#levels[@]})) || levels=(1 4 16)

publish=
for candidate in build/bench-release/Tools/publish build/dev/Tools/publish build/test/Tools/publish; do
  [[ -x $candidate ]] && { publish=$candidate; break; }
done
[[ -n $publish ]] || { echo "$0: build publish first (README: Building by hand)" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$dir"
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
}
trap cleanup EXIT

# FILES small files (batches; default 2,000) and LARGE ones (GETs over 9 MiB; default 4).
bash scripts/make-sample-game.sh "$dir/game" "${FILES:-2000}" "${LARGE:-4}" >/dev/null
"$publish" "$dir/game" "$dir/served" >/dev/null
port=$((20000 + RANDOM % 20000))
PHP_CLI_SERVER_WORKERS=$workers php -S "127.0.0.1:$port" -t "$dir/served" "$root/Server/router.php" \
  >"$dir/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  curl -fs -o /dev/null "http://127.0.0.1:$port/files.xml" && break
  sleep 0.1
done
echo "php -S with $workers workers, $(find "$dir/served" -name '*.bz2' | wc -l) files," \
  "$(du -sm "$dir/served" | cut -f1) MB served"
python3 Bench/load_test.py "http://127.0.0.1:$port/" "$dir/served" "$server" "${levels[@]}"
