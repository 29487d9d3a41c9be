#!/usr/bin/env bash
# Installs what is needed, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer with clang (so the libFuzzer targets build too),
# and runs every test: unit, integration (real HTTP servers on 127.0.0.1),
# end-to-end and the short fuzz runs. Then builds the programs and the unit and
# integration tests again with GCC under ThreadSanitizer and runs those that start
# threads.
# Then cross-builds the Windows programs and runs their tests under Wine
# (scripts/windows-test.sh; WINDOWS=0 leaves it out). Every build treats compiler
# warnings as errors. The builds are the CMake presets "test" and "tsan".
set -euo pipefail
cd "$(dirname "$0")/.."

# Each part says how long it took, so a slow run shows where its time went.
part_start=$SECONDS
part_done() {
  echo "test.sh: $1 took $((SECONDS - part_start)) s (${SECONDS} s in all)" >&2
  part_start=$SECONDS
}

bash scripts/setup.sh
part_done "set-up"

BUILD_DIR=${BUILD_DIR:-build/test}
cmake --preset test -B "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$(nproc)"
part_done "the sanitizer build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
part_done "the tests under the sanitizers"

# GCC's warnings over the programs and the unit and integration tests, and the
# threads of the engine under ThreadSanitizer: every unit test, and the
# integration suites that drive the receiving, decoding and writing threads (the
# whole-run suites repeat those threads at many times the cost).
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan}
cmake --preset tsan -B "$TSAN_BUILD_DIR"
cmake --build "$TSAN_BUILD_DIR" -j "$(nproc)" --target launcher packsmith publish unit_tests integration_tests
part_done "the ThreadSanitizer build"
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}
ctest --test-dir "$TSAN_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600 -L '^unit$'
ctest --test-dir "$TSAN_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600 -L '^integration$' \
  -R 'ReceivingThread|ParallelDecoder|StreamingTransfer|UpdateStages|ReceivedChunks|BadStreams'
part_done "the tests under ThreadSanitizer"

if [[ ${WINDOWS:-1} != 0 ]]; then
  # The Linux build's rescomp and skinpaint serve as the Windows build's tools.
  LAUNCHER_HOST_BUILD=$BUILD_DIR bash scripts/windows-test.sh
  part_done "the Windows build and its tests under Wine"
fi
