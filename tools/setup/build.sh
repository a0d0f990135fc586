#!/usr/bin/env bash
# Configures and builds one build directory: build.sh BUILD_DIR [cmake options...].
# ZINDLE_TARGETS="a b" builds only those targets (and what they need); the default is everything.
# The development certificates and keys are made first (once), as zindle-cloud and the tests need them.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$1; shift
if [[ -x "$top/tools/cloud/make-dev-certs.sh" ]]; then
  "$top/tools/cloud/make-dev-certs.sh" "$top/data/generated" >/dev/null
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S "$top" -B "$dir" "${generator[@]}" -DZINDLE_WERROR=ON "$@" >/dev/null
elif [[ $# -gt 0 ]]; then
  cmake "$dir" "$@" >/dev/null
fi
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
targets=()
for target in ${ZINDLE_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" -j"$jobs" "${targets[@]}"
