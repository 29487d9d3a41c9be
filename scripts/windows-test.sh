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
