#!/usr/bin/env bash
# Builds the Windows programs and their tests (scripts/windows-build.sh) and runs
# the tests of the Windows build under Wine: one fresh Wine prefix in a temporary
# folder for the whole run, removed at the end. scripts/test.sh calls this after
# the Linux tests. Extra arguments go to ctest (for example -R NAME).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${WINDOWS_BUILD_DIR:-build/windows}
WINDOWS_TESTS=ON WINDOWS_BUILD_DIR=$BUILD_DIR bash scripts/windows-build.sh

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarnholt-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
started=$SECONDS
wine wineboot -i >/dev/null 2>&1 || true
wineserver -w
echo "windows-test: Wine prefix $WINEPREFIX ready in $((SECONDS - started)) s"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600 "$@"

# The window of launcher.exe under Wine on a virtual display: the GUI tests of the
# native build (LAUNCHER_HOST_BUILD, when it has them) drive it with the Windows
# programs named here. docs/window-windows.png is their screenshot
# (Tests/gui/window-windows.png in the native build).
GUI_TESTS=${LAUNCHER_HOST_BUILD:+$LAUNCHER_HOST_BUILD/Tests/gui/gui_tests}
if [[ -n $GUI_TESTS && -x $GUI_TESTS ]]; then
  programs=$(cd "$BUILD_DIR/bin" && pwd)
  LAUNCHER_WINDOWS_EXE=$programs/launcher.exe LAUNCHER_WINDOWS_GAME=$programs/marker_game.exe \
    "$GUI_TESTS" --gtest_filter='Wine/WindowsWindowTest.*'
else
  echo "windows-test: no native GUI tests in LAUNCHER_HOST_BUILD; the Windows window's tests are left out"
fi
