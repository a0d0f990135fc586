#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the game, which starts the player's own zindle-cloud
# itself: in a window when a display is there (the player's files in out/player), else headless,
# playing a short demo (a new account, the sensor, a session to its results, the statistics) with
# its screenshots and their index in ./screenshots/.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
tools/setup/install-deps.sh
ZINDLE_TARGETS="zindle zindle-cloud zindle-replay" tools/setup/build.sh build
mkdir -p out

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${ZINDLE_HEADLESS:-}" ]]; then
  data_dir=${ZINDLE_DATA_DIR:-$top/out/player}
  mkdir -p "$data_dir"
  exec build/src/zindle --data-dir "$data_dir" "$@"
fi

# No display: the demo, on a player folder of its own made fresh, so it always starts as a first start.
demo_dir="$top/out/demo-player"
shots="$top/screenshots"
rm -rf "$demo_dir" "$shots"
mkdir -p "$demo_dir" "$shots"
umask 077
script=$(mktemp "$top/out/demo-script.XXXXXX")
trap 'rm -f "$script"' EXIT
# A fresh demo account each time; its password lives only in this short-lived script file.
password="Demo$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')9"
sed -e "s/{EMAIL}/demo-$(date +%s)@example.com/" -e "s/{PASSWORD}/$password/" tools/demo/first-session.txt > "$script"
echo "run: no display, so zindle plays its demo headless (about a minute)"
status=0
build/src/zindle --data-dir "$demo_dir" --headless --time-scale 10 --script "$script" --screenshots "$shots" "$@" \
  > out/demo.log 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  tail -n 20 out/demo.log >&2
  echo "run: the demo stopped early (status $status); its log is out/demo.log" >&2
  exit "$status"
fi
echo "run: the demo played through; screenshots from sign-up to the statistics are in $shots"
echo "run: open $shots/index.html to see them in order (the game's log: out/demo.log)"
