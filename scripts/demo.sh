#!/usr/bin/env bash
# The launcher's main job against a local update server, from nothing:
#   1. installs what is needed and builds the launcher and the maker's tools;
#   2. generates a sample game (a few hundred files: subfolders, files over 9 MiB,
#      names with spaces and non-ASCII letters) and publishes it with `publish` as a
#      signed release (a demo key made once with `publish keygen`);
#   3. starts the reference update server (PHP's built-in server with
#      Server/router.php) on 127.0.0.1;
#   4. writes the server's address and the demo key's public half into a copy of
#      the launcher with `packsmith`, so that it accepts only lists signed by it,
#      and places the news page (scripts/demo-news, served beside the game) in
#      the window;
#   5. runs that launcher in a fresh installation folder, which it brings up to
#      date, and once more, which finds everything current.
# Everything lives under build/demo; a second call reuses the installation, so
# the launcher finds it up to date at once. DEMO_FRESH=1 starts afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

build=build/demo/build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

work=$root/build/demo
[[ ${DEMO_FRESH:-0} == 1 ]] && rm -rf "$work/game" "$work/served" "$work/install" "$work/keys"
if [[ ! -d $work/game ]]; then
  echo "demo: generating the sample game in $work/game"
  bash scripts/make-sample-game.sh "$work/game"
fi
if [[ ! -e $work/keys/demo.key ]]; then
  mkdir -p "$work/keys"
  echo "demo: making the demo's signing key in $work/keys"
  "$build/Tools/publish" keygen "$work/keys/demo.key"
fi
echo "demo: publishing it to $work/served, signed"
"$build/Tools/publish" "$work/game" "$work/served" --critical game/tarnholt --sign "$work/keys/demo.key"
# The news page the window shows, with its style sheet and image.
cp scripts/demo-news/news.html scripts/demo-news/news.css scripts/demo-news/news.png "$work/served/"

# A free port on 127.0.0.1, then the server; it stops with this script.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
  echo 8765)
php -S "127.0.0.1:$port" -t "$work/served" Server/router.php >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "demo: update server on http://127.0.0.1:$port/ (requests in $work/server.log)"

mkdir -p "$work/install"
cp "$build/launcher" "$work/install/launcher.tmp"
"$build/Tools/packsmith" settings "$work/install/launcher.tmp" --news "http://127.0.0.1:$port/news.html" \
  --server "http://127.0.0.1:$port/" --shortcut Tarnholt --no-shortcut 1 --reserved 0 --game-exe game/tarnholt
"$build/Tools/packsmith" keys "$work/install/launcher.tmp" "$work/keys/demo.key.pub"
# The news beside the panel, below the castle (by default it lies outside the window).
"$build/Tools/packsmith" branding "$work/install/launcher.tmp" --news-place 842,424,263,160
# Replaced only when it changed, so that a second demo keeps the installed launcher.
if ! cmp -s "$work/install/launcher.tmp" "$work/install/launcher"; then
  mv -f "$work/install/launcher.tmp" "$work/install/launcher"
else
  rm -f "$work/install/launcher.tmp"
fi

status=0
# With a display the demo opens the launcher's window (DEMO_HEADLESS=1 keeps it
# headless): the window brings the installation up to date and enables Play, which
# starts the sample game and closes the launcher. A second demo shows the
# installation up to date at once, with Play enabled.
if [[ ${DEMO_HEADLESS:-0} != 1 ]] && { [[ -n ${WAYLAND_DISPLAY:-} ]] || xdpyinfo >/dev/null 2>&1; }; then
  echo
  echo "demo: opening the launcher's window in $work/install (Play starts the sample game)"
  rm -f "$work/install/game/ran.marker"
  "$work/install/launcher" || status=$?
  echo "demo: the launcher exited with status $status"
  # The game runs on its own after the launcher has closed; give it a moment.
  for _ in $(seq 30); do [[ -e $work/install/game/ran.marker ]] && break; sleep 0.1; done
  if [[ -e $work/install/game/ran.marker ]]; then
    echo "demo: the game ran: $(cat "$work/install/game/ran.marker")"
  fi
  exit "$status"
fi

echo
echo "demo: running the launcher in $work/install"
"$work/install/launcher" --headless || status=$?
echo "demo: the launcher exited with status $status"
if ((status == 0)); then
  echo
  echo "demo: and once more: the installation is up to date"
  "$work/install/launcher" --headless || status=$?
  echo "demo: the launcher exited with status $status"
  echo "demo: the game is installed: $work/install/game/tarnholt"
fi
exit "$status"
