#!/usr/bin/env bash
# Builds the programs to ship: an optimised Release build without sanitizers and
# without tests.
#
#   bash scripts/release-build.sh              Linux: build/release/launcher,
#                                              build/release/Tools/packsmith and publish
#   WINDOWS=1 bash scripts/release-build.sh    the same, then the Windows launcher.exe
#                                              and packsmith.exe in build/windows/bin
#
# Environment:
#   RELEASE_BUILD_DIR  the Linux build folder (build/release)
#   WINDOWS=1          also cross-build for Windows (scripts/windows-build.sh, which
#                      takes its build-time tools from this Release build)
# The test and development builds (build/test, build/dev) are sanitizer builds:
# slower, and they print sanitizer reports on players' machines. Never ship them.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "release-build: $*" >&2; }

BUILD_DIR=${RELEASE_BUILD_DIR:-build/release}
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The compiler the tests run with (scripts/setup.sh installs it).
COMPILER=()
command -v clang++ >/dev/null && COMPILER=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

say "building launcher, packsmith and publish (Release) in $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_SANITIZE=OFF -DLAUNCHER_FUZZ=OFF \
  -DLAUNCHER_TESTS=OFF "${COMPILER[@]}" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target launcher packsmith publish

if [[ ${WINDOWS:-0} == 1 ]]; then
  LAUNCHER_HOST_BUILD="$BUILD_DIR" bash scripts/windows-build.sh launcher packsmith
fi

say "to ship, copy and brand (docs/making-a-launcher.md):"
say "  $BUILD_DIR/launcher               the launcher for Linux players"
say "  $BUILD_DIR/Tools/packsmith        brands it; $BUILD_DIR/Tools/publish publishes the game"
if [[ ${WINDOWS:-0} == 1 ]]; then
  say "  ${WINDOWS_BUILD_DIR:-build/windows}/bin/launcher.exe  the launcher for Windows players"
  say "  ${WINDOWS_BUILD_DIR:-build/windows}/bin/packsmith.exe brands it on Windows"
fi
