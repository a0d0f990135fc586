#!/usr/bin/env bash
# Runs fuzz targets on their corpora (seed them first with seed-corpus.sh), four at a time:
#   fuzz/run.sh BUILD_DIR [RUNS] [TARGET...]     every target when none is named; 1,000,000 runs
# Each target's log is BUILD_DIR/logs/TARGET.log; its last line is "EXIT 0" when it ran clean.
# The pack installer's scratch folders go to /dev/shm when there, which is many times faster.
set -euo pipefail
dir=$(cd "$1" && pwd); shift
runs=${1:-1000000}; [[ $# -gt 0 ]] && shift
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for exe in "$dir"/fuzz/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$dir/logs"
[[ -d /dev/shm ]] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run() {
  local t=$1
  (cd "$DIR" && ./fuzz/fuzz_"$t" -runs="$RUNS" -print_final_stats=1 -timeout=30 -rss_limit_mb=4096 corpus/"$t" \
     > logs/"$t".log 2>&1; echo "EXIT $?" >> logs/"$t".log)
  echo "$t: $(grep -a -E '^#[0-9]+' "$DIR/logs/$t.log" | tail -n 1 | awk '{print $1, $3, $4, $5, $6}') $(tail -n 1 "$DIR/logs/$t.log")"
}
export -f run
export DIR=$dir RUNS=$runs
printf '%s\n' "${targets[@]}" | xargs -P 4 -I{} bash -c 'run {}'
