#!/usr/bin/env bash
# Where the download stage's time goes: `launcher --headless --jobs JOBS` installs
# the games of Bench/parallel-decoder.sh from the reference server on loopback
# under perf: cycles sampled per thread and per function, which the other
# programs on the machine do not change (they only stretch the wall time).
# Callgrind is no use here: slowed fifty times, the launcher reads so slowly that
# the transfer fails. Figures: Bench/README.md.
#
#   Bench/profile-download.sh [LAUNCHER [LARGE_MB [SMALL_MB [JOBS]]]]
#
# LAUNCHER: the launcher executable to profile (default build/release/launcher,
# built by this script). Output in $BENCH_WORK (default /tmp/tarnholt-profile),
# kept: perf-<set>.data, threads-<set>.txt (share of the cycles per thread) and
# perf-<set>.txt (per thread and function).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
launcher=${1:-}
large_mb=${2:-48}
small_mb=${3:-48}
jobs=${4:-2}
work=${BENCH_WORK:-/tmp/tarnholt-profile}
build=$repo/build/release

for tool in perf php curl python3; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2; exit 1; }
done
if [[ -z $launcher || ! -x $build/Tools/publish ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null
  cmake --build "$build" --target launcher publish packsmith >/dev/null
fi
[[ -n $launcher ]] || launcher=$build/launcher

server_pid=
cleanup() { [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; true; }
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base=http://127.0.0.1:$port

for set in large small; do
  python3 "$repo/Bench/make-game.py" "$work/$set/game" "$set" "$([[ $set == large ]] && echo "$large_mb" || echo "$small_mb")"
  "$build/Tools/publish" "$work/$set/game" "$work/served/$set" >/dev/null 2>&1
  cp "$launcher" "$work/$set/launcher"
  "$build/Tools/packsmith" settings "$work/$set/launcher" --news "$base/news" --server "$base/" \
    --shortcut "" --no-shortcut 1 --reserved 0 --game-exe game/tarnholt >/dev/null
  php -S "127.0.0.1:$port" -t "$work/served/$set" "$repo/Server/router.php" >"$work/server-$set.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do curl -s -o /dev/null "$base/files.xml" && break; sleep 0.1; done
  install=$work/install-$set
  rm -rf "$install" && mkdir -p "$install" && cp "$work/$set/launcher" "$install/"
  perf record -q -s -o "$work/perf-$set.data" "$install/launcher" --headless --jobs "$jobs" >/dev/null
  perf report -i "$work/perf-$set.data" -s pid --stdio 2>/dev/null | grep -v '^#' | grep . >"$work/threads-$set.txt"
  perf report -i "$work/perf-$set.data" -s pid,dso,sym --percent-limit 0.2 --stdio 2>/dev/null |
    grep -v '^#' | grep . >"$work/perf-$set.txt"
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  echo "== $set: share of the cycles per thread, then per thread and function"
  cat "$work/threads-$set.txt" "$work/perf-$set.txt"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
