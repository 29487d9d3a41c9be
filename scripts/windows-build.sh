#!/usr/bin/env bash
# Cross-builds the Windows launcher.exe and packsmith.exe (x86-64, static: they
# import only Windows' own DLLs) with Debian's mingw-w64.
#
#   bash scripts/windows-build.sh [TARGET...]      (default: launcher packsmith)
#
# Steps: the static libraries (scripts/windows-libs.sh, reused while their pinned
# versions are unchanged); the build-time tools rescomp and skinpaint from a native
# build; then the Windows build into build/windows, whose programs land in
# build/windows/bin. Environment:
#   WINDOWS_BUILD_DIR      the Windows build folder (build/windows)
#   LAUNCHER_WINDOWS_LIBS  the libraries' prefix (build/windows-libs/<key>)
#   LAUNCHER_HOST_BUILD    a native build folder to take the tools from; when unset,
#                          a small release build in build/host-tools makes them
#   WINDOWS_TESTS=ON       also configure and build the tests for Windows
#   LAUNCHER_WERROR=ON     compiler warnings are errors (scripts/windows-test.sh sets it)
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "windows-build: $*" >&2; }

BUILD_DIR=${WINDOWS_BUILD_DIR:-build/windows}
TESTS=${WINDOWS_TESTS:-OFF}
TARGETS=("$@")
((${#TARGETS[@]})) || { [[ $TESTS == ON ]] && TARGETS=(all) || TARGETS=(launcher packsmith); }
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Build-time tools, from the build machine.
HOST_BUILD=${LAUNCHER_HOST_BUILD:-}
if [[ -z $HOST_BUILD ]]; then
  HOST_BUILD=build/host-tools
  say "building the build-time tools natively in $HOST_BUILD"
  cmake -S . -B "$HOST_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
fi
cmake --build "$HOST_BUILD" --target rescomp skinpaint
HOST_BUILD=$(cd "$HOST_BUILD" && pwd)

say "preparing the static Windows libraries"
PREFIX=$(bash scripts/windows-libs.sh ${LAUNCHER_WINDOWS_LIBS:+"$LAUNCHER_WINDOWS_LIBS"} | tail -n1)

say "building ${TARGETS[*]} for Windows in $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DLAUNCHER_WINDOWS_LIBS="$PREFIX" -DLAUNCHER_HOST_BUILD="$HOST_BUILD" \
  -DLAUNCHER_TESTS="$TESTS" -DLAUNCHER_WERROR="${LAUNCHER_WERROR:-OFF}" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${TARGETS[@]}"

for program in launcher packsmith; do
  if [[ -f $BUILD_DIR/bin/$program.exe ]]; then say "built $BUILD_DIR/bin/$program.exe"; fi
done
