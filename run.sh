#!/usr/bin/env bash
# Sets up what is missing, builds, starts zindle-cloud and runs the game: in a window when a display
# is there, else headless with screenshots in ./screenshots/.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
tools/setup/install-deps.sh
ZINDLE_TARGETS="zindle zindle-cloud zindle-replay" tools/setup/build.sh build

data_dir=${ZINDLE_DATA_DIR:-$top/out/player}
mkdir -p "$data_dir" out

cloud_pid=
if [[ -x build/tools/cloud/zindle-cloud ]]; then
  build/tools/cloud/zindle-cloud --port 48443 --data "$top/out/cloud" \
    --cert data/generated/server.pem --key data/generated/server-key.pem \
    --cdn-root build/data-cdn --cdn-public-key data/generated/cdn-public.pem \
    > out/zindle-cloud.log 2>&1 &
  cloud_pid=$!
  trap '[[ -n "$cloud_pid" ]] && kill "$cloud_pid" 2>/dev/null || true' EXIT
  echo "run: zindle-cloud on https://127.0.0.1:48443 (log: out/zindle-cloud.log)"
fi

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${ZINDLE_HEADLESS:-}" ]]; then
  build/src/zindle --data-dir "$data_dir" "$@"
else
  shots="$top/screenshots"
  mkdir -p "$shots"
  build/src/zindle --data-dir "$data_dir" --headless --screenshots "$shots" "$@"
  echo "run: no display, ran headless; screenshots are in $shots"
fi
