#!/usr/bin/env bash
# Sets up what is missing, builds and runs the whole test suite through CTest.
#   ./test.sh            the normal build (build/)
#   ./test.sh --asan     under AddressSanitizer, LeakSanitizer and UBSan (build-asan/)
#   ./test.sh --tsan     under ThreadSanitizer (build-tsan/)
# Extra arguments after the preset go to ctest (for example -R Storage).
# The end-to-end journey, the short soak and the install tests run too (label e2e); the 200-session
# soak (label e2e-long, registered by -DZINDLE_LONG_SOAK=ON) only when asked: ./test.sh -L e2e-long.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
dir=build
options=()
case "${1:-}" in
  --asan) dir=build-asan; options=(-DZINDLE_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug -DZINDLE_BENCH=OFF); shift ;;
  --tsan) dir=build-tsan; options=(-DZINDLE_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug -DZINDLE_BENCH=OFF); shift ;;
esac
tools/setup/install-deps.sh
tools/setup/build.sh "$dir" "${options[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
select=()
if [[ " $* " != *" -L "* && " $* " != *" -R "* ]]; then select=(-LE 'e2e-long'); fi
ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${select[@]}" "$@"
