#!/usr/bin/env bash
# The download stage from the reference server on loopback, side by side:
#   launcher --headless --jobs 1      the single decoder
#   launcher --headless --jobs CORES  the parallel decoder
#   curl | bzip2 -d | tee | md5sum
#   curl | lbzip2 -d -n CORES | tee | md5sum
# for two published games: a few large files (fetched one by one) and many small
# files (fetched in batches). Times with hyperfine, peak memory (largest process,
# kB) with GNU time. Figures: Bench/README.md.
#
#   Bench/parallel-decoder.sh [LARGE_MB [SMALL_MB [RUNS]]]
#
# With BENCH_BASELINE set to another launcher executable (a build of an earlier
# commit), its parallel decoder runs in the same hyperfine run too, for a before
# and after side by side.
#
# LARGE_MB, SMALL_MB: uncompressed megabytes of each game (defaults 340 and 330,
# about 500 MB compressed together); RUNS: hyperfine runs of each command
# (default 1). Needs root for apt-get when lbzip2, hyperfine or GNU time is
# missing (installed for this comparison only). Work folder: $BENCH_WORK
# (default /tmp/tarnholt-bench), removed at the end unless BENCH_KEEP=1.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
large_mb=${1:-340}
small_mb=${2:-330}
runs=${3:-1}
work=${BENCH_WORK:-/tmp/tarnholt-bench}
cores=$(nproc)
build=$repo/build/release

# The comparison's own tools, installed here only (not by scripts/setup.sh).
missing=()
for package in lbzip2 hyperfine time; do dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package"); done
((${#missing[@]} == 0)) || DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
for tool in hyperfine curl bzip2 lbzip2 php python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 1; }
done

echo "== release build (no sanitizers) in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null
cmake --build "$build" --target launcher publish packsmith >/dev/null

server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [[ ${BENCH_KEEP:-0} == 1 ]] || rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# Game contents: base64 of pseudo-random bytes (bzip2 keeps about 76 % of it), the
# same on every machine. large: four files; small: files of 8 to 256 kB in 20
# folders.
make_game() { python3 "$repo/Bench/make-game.py" "$@"; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port

for set in large small; do
  echo "== generating and publishing the $set game"
  make_game "$work/$set/game" "$set" "$([[ $set == large ]] && echo "$large_mb" || echo "$small_mb")"
  "$build/Tools/publish" "$work/$set/game" "$work/served/$set" >/dev/null
  # The launcher of this game, configured for its folder on the server.
  launchers=(launcher)
  cp "$build/launcher" "$work/$set/launcher"
  if [[ -n ${BENCH_BASELINE:-} ]]; then cp "$BENCH_BASELINE" "$work/$set/baseline"; launchers+=(baseline); fi
  for name in "${launchers[@]}"; do
    "$build/Tools/packsmith" settings "$work/$set/$name" --news "$base/news" --server "$base/" \
      --shortcut "" --no-shortcut 1 --reserved 0 --game-exe game/tarnholt >/dev/null
  done
  # The same .bz2 files for the pipelines, in list order, as one curl call.
  (cd "$work/served/$set" && find . -name '*.bz2' | sort | sed "s|^\./|url = \"$base/|; s|$|\"|") \
    > "$work/$set/urls"
done

# The reference server serves one game at its root: started for each game below.
start_server() { # SET
  php -S "127.0.0.1:$port" -t "$work/served/$1" "$repo/Server/router.php" >"$work/server-$1.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do curl -s -o /dev/null "$base/files.xml" && return; sleep 0.1; done
  echo "$0: the reference server did not start" >&2
  exit 1
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

echo "== sizes"
for set in large small; do
  printf '%s: %s files, %s MB uncompressed, %s MB compressed\n' "$set" \
    "$(find "$work/$set/game" -type f | wc -l)" \
    "$(du -sm --apparent-size "$work/$set/game" | cut -f1)" "$(du -sm --apparent-size "$work/served/$set" | cut -f1)"
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

for set in large small; do
  start_server "$set"
  install=$work/install-$set
  mem=$work/mem-$set
  mkdir -p "$mem"
  fresh="rm -rf $install && mkdir -p $install && cp $work/$set/launcher $install/"
  timed() { echo "/usr/bin/time -f %M -o $mem/$1 sh -c '$2'"; }
  baseline=()
  if [[ -n ${BENCH_BASELINE:-} ]]; then
    baseline=(--prepare "rm -rf $install && mkdir -p $install && cp $work/$set/baseline $install/launcher"
      -n "baseline parallel decoder (--jobs $cores)" "$(timed baseline "$install/launcher --headless --jobs $cores >/dev/null")")
  fi
  hyperfine --runs "$runs" --style basic --export-markdown "$work/times-$set.md" "${baseline[@]}" \
    --prepare "$fresh" --prepare "$fresh" --prepare true --prepare true \
    -n "single decoder (--jobs 1)" "$(timed single "$install/launcher --headless --jobs 1 >/dev/null")" \
    -n "parallel decoder (--jobs $cores)" "$(timed parallel "$install/launcher --headless --jobs $cores >/dev/null")" \
    -n "pipe: curl, bzip2 -d, tee, md5sum" \
    "$(timed bzip2 "curl -s -K $work/$set/urls | bzip2 -d | tee $work/out.bin | md5sum >/dev/null")" \
    -n "pipe: curl, lbzip2 -d -n $cores, tee, md5sum" \
    "$(timed lbzip2 "curl -s -K $work/$set/urls | lbzip2 -d -n $cores | tee $work/out.bin | md5sum >/dev/null")"
  # The parallel decoder's last run must have installed the game exactly.
  (cd "$work/$set/game" && find . -type f -exec md5sum {} + | sort -k2) >"$work/expected.md5"
  (cd "$install" && md5sum -c --quiet "$work/expected.md5") || { echo "$0: $set installed wrongly" >&2; exit 1; }
  echo "-- $set: times"
  cat "$work/times-$set.md"
  echo "-- $set: peak memory of the largest process (kB, last run)"
  for name in single parallel bzip2 lbzip2 ${BENCH_BASELINE:+baseline}; do printf '%-8s %s\n' "$name" "$(cat "$mem/$name")"; done
  rm -f "$work/out.bin"
  stop_server
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
