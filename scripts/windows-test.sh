#!/usr/bin/env bash
# Builds the Windows programs and their tests (scripts/windows-build.sh) and runs
# the tests of the Windows build under Wine: one fresh Wine prefix in a temporary
# folder for the whole run, removed at the end. scripts/test.sh calls this after
# the Linux tests. Extra arguments go to ctest (for example -R NAME).
#
# In CI (CI set, as .ci/run sets it) or with WINE_TESTS=required, a Wine suite
# that cannot run (its native test program missing, no test run, a test skipped)
# fails this script; elsewhere it is reported and left out. WINDOWS=0 given to
# scripts/test.sh is the explicit way to leave the whole Windows half out.
set -euo pipefail
cd "$(dirname "$0")/.."

REQUIRED=
if [[ ${WINE_TESTS:-} == required ]]; then
  REQUIRED=1
elif [[ -z ${WINE_TESTS:-} ]]; then
  case ${CI:-} in "" | 0 | false | no) ;; *) REQUIRED=1 ;; esac
fi
# A suite that did not run: an error when the suites are required, a note otherwise.
left_out() {
  if [[ -n $REQUIRED ]]; then
    echo "windows-test: $1: the Wine tests are required here (CI or WINE_TESTS=required)" >&2
    exit 1
  fi
  echo "windows-test: $1; left out"
}
# Runs a gtest program's Wine suite; it must pass, and run every test it selects.
run_suite() {
  local name=$1 output status
  shift
  output=$(mktemp)
  set +e
  "$@" 2>&1 | tee "$output"
  status=${PIPESTATUS[0]}
  set -e
  if ((status != 0)); then rm -f "$output"; exit "$status"; fi
  if ! grep -q '^\[       OK \]' "$output"; then rm -f "$output"; left_out "$name ran no test"; return; fi
  if grep -q '^\[  SKIPPED \]' "$output"; then rm -f "$output"; left_out "$name skipped tests"; return; fi
  rm -f "$output"
}

BUILD_DIR=${WINDOWS_BUILD_DIR:-build/windows}
LAUNCHER_WERROR=ON WINDOWS_TESTS=ON WINDOWS_BUILD_DIR=$BUILD_DIR bash scripts/windows-build.sh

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

ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600 "$@"

# The headless launcher.exe and its window under Wine, driven by tests of the
# native build (LAUNCHER_HOST_BUILD, when it has them) with the Windows programs
# named here: the native packsmith brands launcher.exe, the native publish and the
# reference server serve the game. docs/window-windows.png is the window tests'
# screenshot (Tests/gui/window-windows.png in the native build).
programs=$(cd "$BUILD_DIR/bin" && pwd)
E2E_TESTS=${LAUNCHER_HOST_BUILD:+$LAUNCHER_HOST_BUILD/Tests/e2e/e2e_tests}
if [[ -n $E2E_TESTS && -x $E2E_TESTS ]]; then
  started=$SECONDS
  # The suites wait on Wine far more than they compute: they run side by
  # side in the one prefix (each test works in folders of its own), each into its
  # own log, shown whole when all are done.
  suites=(WineHeadlessTest WineSetupTest WindowsSigningTest WindowsResourcesTest)
  logs=$(mktemp -d)
  pids=()
  for suite in "${suites[@]}"; do
    ( run_suite "$suite (launcher.exe under Wine)" \
        env LAUNCHER_WINDOWS_EXE="$programs/launcher.exe" "$E2E_TESTS" --gtest_filter="$suite.*" ) \
      >"$logs/$suite.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!suites[@]}"; do
    wait "${pids[$i]}" || failed=$?
    cat "${logs}/${suites[$i]}.log"
  done
  rm -rf "$logs"
  ((failed == 0)) || exit "$failed"
  echo "windows-test: headless launcher.exe tests took $((SECONDS - started)) s"
else
  left_out "no native e2e tests in LAUNCHER_HOST_BUILD for the headless launcher.exe"
fi
GUI_TESTS=${LAUNCHER_HOST_BUILD:+$LAUNCHER_HOST_BUILD/Tests/gui/gui_tests}
if [[ -n $GUI_TESTS && -x $GUI_TESTS ]]; then
  run_suite "the Windows window's tests" \
    env LAUNCHER_WINDOWS_EXE="$programs/launcher.exe" LAUNCHER_WINDOWS_GAME="$programs/marker_game.exe" \
    "$GUI_TESTS" --gtest_filter='Wine/WindowsWindowTest.*:Wine/WindowsScaleTest.*'
else
  left_out "no native GUI tests in LAUNCHER_HOST_BUILD for the Windows window"
fi
