#!/usr/bin/env bash
# The Windows launcher.exe under Wine beside the native launcher, each pair measured
# side by side in one hyperfine run against the reference server (php -S on
# 127.0.0.1), the same data and the same options:
#   1. a full check (every file hashed) of 256 MiB in 512 files of 512 KiB, warm
#      page cache, nothing fetched;
#   2. the download stage: a fresh install of 48 MiB in 48 files that bzip2 cannot
#      shrink, the installation emptied before each run.
# Programs: a native release build without sanitizers (build/bench-release: launcher,
# packsmith, publish) and the Windows build's launcher.exe (WINDOWS_BUILD_DIR,
# default build/windows; scripts/windows-build.sh makes it). Wine runs in a fresh
# prefix in a temporary folder whose wineserver stays up for the whole script, as it
# does while a player's desktop session runs. Data goes to $BENCH_DIR (default
# /tmp/tarnholt-wine-bench), removed afterwards unless KEEP=1. Results:
# Bench/README.md, "Under Wine".
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BENCH_DIR:-/tmp/tarnholt-wine-bench}
windows_build=${WINDOWS_BUILD_DIR:-build/windows}
runs=${RUNS:-5}

command -v hyperfine >/dev/null || { echo "wine_bench: hyperfine is missing: run 'bash scripts/setup.sh'" >&2; exit 1; }
[[ -f $windows_build/bin/launcher.exe ]] || {
  echo "wine_bench: no $windows_build/bin/launcher.exe: run 'bash scripts/windows-build.sh' first" >&2
  exit 1
}
build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target launcher packsmith publish >/dev/null

rm -rf "$dir"
mkdir -p "$dir"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarnholt-wine-bench-prefix.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$dir"
}
trap cleanup EXIT
wine wineboot -i >/dev/null 2>&1 || true
wineserver -w
wineserver -p  # stays up between the runs

start_server() { # SERVED
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  php -S "127.0.0.1:$port" -t "$1" Server/router.php >"$dir/server.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
}

# Both launchers in FOLDER, pointed at the server.
install_launchers() { # FOLDER
  cp "$build/launcher" "$1/launcher"
  cp "$windows_build/bin/launcher.exe" "$1/launcher.exe"
  for program in launcher launcher.exe; do
    "$build/Tools/packsmith" settings "$1/$program" --news "http://127.0.0.1:$port/news" \
      --server "http://127.0.0.1:$port/" --shortcut Tarnholt --no-shortcut 1 --reserved 0 --game-exe game.exe >/dev/null
  done
}

echo "== 1. full check of 256 MiB in 512 files"
mkdir -p "$dir/game/data"
for i in $(seq 0 511); do head -c 524288 /dev/urandom >"$dir/game/data/file$i.pak"; done
"$build/Tools/publish" "$dir/game" "$dir/served" >/dev/null 2>&1
start_server "$dir/served"
mkdir -p "$dir/full"
cp -r "$dir/game/data" "$dir/full/"
install_launchers "$dir/full"
"$dir/full/launcher" --headless >/dev/null  # records the run: every later check finds the files current
cat "$dir/full"/data/* >/dev/null  # warm page cache
hyperfine --warmup 1 --runs "$runs" --export-markdown "$dir/full.md" \
  -n "native launcher --headless --full-check" "'$dir/full/launcher' --headless --full-check >/dev/null" \
  -n "wine launcher.exe --headless --full-check" "wine '$dir/full/launcher.exe' --headless --full-check >/dev/null"
kill "$server"; server=
rm -rf "$dir/full" "$dir/game" "$dir/served"

echo "== 2. download stage: a fresh install of 48 MiB in 48 files"
mkdir -p "$dir/game/data"
for i in $(seq 0 47); do head -c 1048576 /dev/urandom >"$dir/game/data/file$i.pak"; done
"$build/Tools/publish" "$dir/game" "$dir/served" >/dev/null 2>&1
start_server "$dir/served"
mkdir -p "$dir/fresh"
install_launchers "$dir/fresh"
hyperfine --warmup 1 --runs "$runs" --export-markdown "$dir/download.md" \
  --prepare "rm -rf '$dir/fresh/data' '$dir/fresh/data.dat'" \
  -n "native launcher --headless (fresh install)" "'$dir/fresh/launcher' --headless >/dev/null" \
  -n "wine launcher.exe --headless (fresh install)" "wine '$dir/fresh/launcher.exe' --headless >/dev/null"
echo "compressed: $(du -sb "$dir/served" | cut -f1) bytes served"
# A Wine program that does nothing: what starting one costs.
hyperfine --warmup 1 --runs "$runs" --export-markdown "$dir/start.md" \
  -n "native launcher --version" "'$dir/fresh/launcher' --version >/dev/null" \
  -n "wine launcher.exe --version" "wine '$dir/fresh/launcher.exe' --version >/dev/null"

cat "$dir/full.md" "$dir/download.md" "$dir/start.md"
