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
# Made as every Windows test's runner makes it (a crash fails its test).
bash scripts/windows-run.sh --prepare
echo "windows-test: Wine prefix $WINEPREFIX ready in $((SECONDS - started)) s"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600 "$@"

# The headless launcher.exe and its window under Wine, driven by tests of the
# native build (LAUNCHER_HOST_BUILD, when it has them) with the Windows programs
# named here: the native packsmith brands launcher.exe, the native publish and the
# reference server serve the game. docs/window-windows.png is the window tests'
# screenshot (Tests/gui/window-windows.png in the native build).
programs=$(cd "$BUILD_DIR/bin" && pwd)
E2E_TESTS=${LAUNCHER_HOST_BUILD:+$LAUNCHER_HOST_BUILD/Tests/e2e/e2e_tests}
if [[ -n $E2E_TESTS && -x $E2E_TESTS ]]; then
  started=$SECONDS
  LAUNCHER_WINDOWS_EXE=$programs/launcher.exe "$E2E_TESTS" \
    --gtest_filter='WineHeadlessTest.*:WineSetupTest.*:WindowsSigningTest.*'
  echo "windows-test: headless launcher.exe tests took $((SECONDS - started)) s"
else
  echo "windows-test: no native e2e tests in LAUNCHER_HOST_BUILD; the headless launcher.exe's tests are left out"
fi
GUI_TESTS=${LAUNCHER_HOST_BUILD:+$LAUNCHER_HOST_BUILD/Tests/gui/gui_tests}
if [[ -n $GUI_TESTS && -x $GUI_TESTS ]]; then
  LAUNCHER_WINDOWS_EXE=$programs/launcher.exe LAUNCHER_WINDOWS_GAME=$programs/marker_game.exe \
    "$GUI_TESTS" --gtest_filter='Wine/WindowsWindowTest.*'
else
  echo "windows-test: no native GUI tests in LAUNCHER_HOST_BUILD; the Windows window's tests are left out"
fi
