#!/usr/bin/env bash
# Memory of the launcher without a window, side by side in one run:
#   1. the resident set of a launcher that does nothing (`--version`): what the
#      executable and the libraries it maps cost before any work;
#   2. the peak resident set (maximum RSS, /usr/bin/time -v) of a headless run over
#      a 100,000-entry list (an 11 MB files.xml, every entry current: the list is
#      fetched and read, 100,000 files are looked at, nothing is fetched);
#   3. the shared libraries each maps at start (ldd).
# Each launcher given (default: a release build of this tree in build/bench-release)
# is measured RUNS times (default 5), the launchers alternating, and the median
# reported. Give an older launcher as a further argument to compare, e.g. one built
# from an earlier commit:
#   bash Bench/headless_memory.sh build/bench-release/launcher /tmp/old/launcher
# Uses the reference server under `php -S` on 127.0.0.1. Data goes to $BENCH_DIR
# (default /tmp/tarnholt-memory) and is removed afterwards unless KEEP=1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BENCH_DIR:-/tmp/tarnholt-memory}
runs=${RUNS:-5}
cores=$(nproc)

[[ -x /usr/bin/time ]] || DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null
build=${BUILD:-build/bench-release}
if [[ $# -eq 0 ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$cores" --target launcher packsmith >/dev/null
  set -- "$build/launcher"
fi
packsmith=${PACKSMITH:-$build/Tools/packsmith}

rm -rf "$dir"
mkdir -p "$dir/served"
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
}
trap cleanup EXIT

# 100,000 empty files in 100 folders, each listed as current by its timestamp.
mkdir -p "$dir/files"
(cd "$dir/files" && for d in $(seq 0 99); do mkdir -p "d$d"; (cd "d$d" && touch $(seq -f "f%g.dat" 0 999)); done)
(cd "$dir/files" && find . -type f -printf '%P\n' | sort) |
  awk 'BEGIN { print "<files>" }
       { path = $0; gsub(/\//, "\\", path);
         printf "  <normal path=\"%s\" size=\"1\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" timestamp=\"3FF0000000000000\" />\n", path }
       END { print "</files>" }' >"$dir/served/files.xml"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
php -S "127.0.0.1:$port" -t "$dir/served" Server/router.php >"$dir/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

# One installation per launcher: the same files (hard links), the launcher branded
# for the server, a stored time (2.0) that vouches for every listed timestamp.
n=0
for launcher in "$@"; do
  install="$dir/install$n"
  cp -al "$dir/files" "$install"
  cp "$launcher" "$install/launcher"
  "$packsmith" settings "$install/launcher" --news "http://127.0.0.1:$port/news" \
    --server "http://127.0.0.1:$port/" --shortcut Tarnholt --no-shortcut 1 --reserved 0 --game-exe game.exe >/dev/null
  printf '\x00\x00\x00\x00\x00\x00\x00\x40' >"$install/data.dat"
  n=$((n + 1))
done

peak_kb() { # COMMAND...
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg) ($cores cores, shared)"
echo "list: $(stat -c %s "$dir/served/files.xml") bytes, 100,000 entries"
for ((i = 0; i < n; i++)); do : >"$dir/idle$i" >"$dir/run$i"; done
for ((r = 0; r < runs; r++)); do
  for ((i = 0; i < n; i++)); do
    peak_kb "$dir/install$i/launcher" --version >>"$dir/idle$i"
    status=0
    /usr/bin/time -f '%M %e' "$dir/install$i/launcher" --headless 2>"$dir/time.txt" >/dev/null || status=$?
    [[ $status -eq 0 ]] || { echo "launcher $i ended with status $status" >&2; cat "$dir/time.txt" >&2; exit 1; }
    tail -n 1 "$dir/time.txt" >>"$dir/run$i"
  done
done
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '| launcher | libraries mapped at start | resident, doing nothing (--version) | peak of the 100,000-entry headless run | run time (median) |\n|---|---|---|---|---|\n'
i=0
for launcher in "$@"; do
  libraries=$(ldd "$launcher" | wc -l)
  idle=$(median <"$dir/idle$i")
  peak=$(cut -d ' ' -f 1 "$dir/run$i" | median)
  seconds=$(cut -d ' ' -f 2 "$dir/run$i" | median)
  printf '| %s | %s | %.1f MB | %.1f MB | %s s |\n' "$launcher" "$libraries" "$(echo "$idle / 1000" | bc -l)" \
    "$(echo "$peak / 1000" | bc -l)" "$seconds"
  i=$((i + 1))
done
