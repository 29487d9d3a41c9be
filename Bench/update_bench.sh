#!/usr/bin/env bash
# Whole-program benchmarks of the update run, each measured side by side in one run:
#   1. a full check (every file hashed) of 1 GiB in 2,048 files, warm page cache,
#      against `xargs -P <cores> md5sum` over the same files;
#   2. a timestamp-mode check of 100,000 current files (nothing read but their
#      status), the whole headless run;
#   3. the peak memory (maximum resident set) of that run with a 100,000-entry list.
# Uses a release build without sanitizers (build/bench-release), the reference
# server under `php -S` on 127.0.0.1, hyperfine and /usr/bin/time (installed here
# if missing). Data goes to $BENCH_DIR (default /tmp/tarnholt-bench) and is removed
# afterwards unless KEEP=1. Results: Bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${BENCH_DIR:-/tmp/tarnholt-bench}
cores=$(nproc)

command -v hyperfine >/dev/null && [[ -x /usr/bin/time ]] || {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q hyperfine time >/dev/null
}
build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null
cmake --build "$build" -j "$cores" >/dev/null

rm -rf "$dir"
mkdir -p "$dir"
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
}
trap cleanup EXIT

# files.xml for the files below $1 (relative paths, "\" separated), each listed as
# current: its real MD5, a size of 1 (only planning reads it) and timestamp 1.0.
write_list() { # FOLDER OUT
  (cd "$1" && find . -type f ! -name data.dat ! -name launcher -printf '%P\0' | sort -z | xargs -0 -P "$cores" -n 256 md5sum) |
    awk 'BEGIN { print "<files>" }
         { hash = $1; $1 = ""; path = substr($0, 2); gsub(/\//, "\\", path);
           gsub(/&/, "\\&amp;", path); gsub(/"/, "\\&quot;", path); gsub(/</, "\\&lt;", path);
           printf "  <normal path=\"%s\" size=\"1\" hash=\"%s\" timestamp=\"3FF0000000000000\" />\n", path, hash }
         END { print "</files>" }' >"$2"
}

start_server() { # SERVED
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  php -S "127.0.0.1:$port" -t "$1" Server/router.php >"$dir/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
}

install_launcher() { # FOLDER
  cp "$build/launcher" "$1/launcher"
  "$build/Tools/packsmith" settings "$1/launcher" --news "http://127.0.0.1:$port/news" \
    --server "http://127.0.0.1:$port/" --shortcut Tarnholt --no-shortcut 1 --reserved 0 --game-exe game.exe >/dev/null
}

echo "== 1. full check of 1 GiB in 2,048 files"
mkdir -p "$dir/full/install" "$dir/full/served"
for i in $(seq 0 2047); do
  sub=$(printf 'data/%02d' $((i % 32)))
  mkdir -p "$dir/full/install/$sub"
  head -c 524288 /dev/urandom >"$dir/full/install/$sub/file$i.pak"
done
write_list "$dir/full/install" "$dir/full/served/files.xml"
start_server "$dir/full/served"
install_launcher "$dir/full/install"
cat "$dir/full/install"/data/*/* >/dev/null  # warm page cache
hyperfine --warmup 1 --runs 5 --export-markdown "$dir/full.md" \
  -n "launcher --headless --full-check" "$dir/full/install/launcher --headless --full-check >/dev/null" \
  -n "xargs -P $cores md5sum" "cd $dir/full/install && find data -type f -print0 | xargs -0 -P $cores -n 64 md5sum >/dev/null"
kill "$server"; server=
rm -rf "$dir/full"

echo "== 2. timestamp-mode check of 100,000 current files"
mkdir -p "$dir/many/install" "$dir/many/served"
(cd "$dir/many/install" && for d in $(seq 0 99); do mkdir -p "d$d"; (cd "d$d" && touch $(seq -f "f%g.dat" 0 999)); done)
write_list "$dir/many/install" "$dir/many/served/files.xml"
start_server "$dir/many/served"
install_launcher "$dir/many/install"
# The stored time vouches for every listed timestamp (1.0): timestamp mode.
printf '\x00\x00\x00\x00\x00\x00\x00\x40' >"$dir/many/install/data.dat"  # 2.0
hyperfine --warmup 1 --runs 5 --export-markdown "$dir/many.md" \
  -n "launcher --headless (100,000 current files)" "$dir/many/install/launcher --headless >/dev/null" \
  -n "stat of the same files (find -printf)" "cd $dir/many/install && find . -type f -printf '%s\n' >/dev/null"

echo "== 3. peak memory of that run"
/usr/bin/time -v "$dir/many/install/launcher" --headless 2>"$dir/time.txt" >/dev/null
grep -E "Maximum resident set size|Elapsed" "$dir/time.txt"
echo "list size: $(stat -c %s "$dir/many/served/files.xml") bytes"

cat "$dir/full.md" "$dir/many.md"
