#!/usr/bin/env bash
# Seeds one corpus folder per fuzz target inside the fuzz build directory (never in the source
# tree) from the game's data: seed-corpus.sh BUILD_DIR. libFuzzer adds what it finds to them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
corpus=$(cd "$1" && pwd)/corpus
mkdir -p "$corpus"/{level_readers,catalogue,pack_installer,plist_reader,cloud_responses,localised_texts,string_files,sensor_recordings,settings_file,webview_messages}
copy() { local into=$1; shift; for f in "$@"; do [[ -f $f ]] && cp "$f" "$corpus/$into/$(basename "$f")"; done; return 0; }
copy level_readers "$top"/data/levels/*.json "$top"/data/levels/*/*.json
copy catalogue "$top"/data/catalogue/*.json
copy string_files "$top"/data/appLocalisation/appStrings.json "$top"/data/kivConnection/*.json \
  "$top"/data/localisation/*.json "$top"/data/medable/res/*.json
copy localised_texts "$top"/data/appLocalisation/textFiles/*.json "$top"/data/medable/res/countries.json
# Packs: small archives made from the level folders, the way the asset build zips them, under the
# name the target installs them as ("forest"), so that the seeds install and the fuzzer starts
# from whole packs; the packs the asset build made for the CDN too, when there.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pack in "$top"/data/levels/*/; do
  name=$(basename "$pack")
  rm -rf "$work/forest"
  cp -r "$pack" "$work/forest"
  mv "$work/forest/${name}Triggers.json" "$work/forest/forestTriggers.json"
  (cd "$work" && zip -q -r -X "$corpus/pack_installer/$name.zip" forest -x '*.png' -x '*.ogg' -x '*.mp3')
done
for zip in "$corpus"/../data-cdn/TheZindle/zips/v1/*.zip; do
  [[ -f $zip ]] || continue
  name=$(basename "$zip" .zip)
  rm -rf "$work/unpacked" && mkdir -p "$work/unpacked" && (cd "$work/unpacked" && unzip -q "$zip")
  [[ -d "$work/unpacked/$name" ]] || continue
  mv "$work/unpacked/$name" "$work/unpacked/forest"
  mv "$work/unpacked/forest/${name}Triggers.json" "$work/unpacked/forest/forestTriggers.json"
  (cd "$work/unpacked" && zip -q -r -X "$corpus/pack_installer/cdn-$name.zip" forest)
done
copy sensor_recordings "$top"/data/recordings/*
printf '812\n830\n# a comment\n\n795\n' > "$corpus/sensor_recordings/intervals.rr"
printf 'time,rr\n0.81,812\n1.64,830\n2.44,795\n' > "$corpus/sensor_recordings/intervals.csv"
copy settings_file "$top"/data/config/*.json
printf '%s' '{"kiv":{"bridge":"simulated","profile":"calm","sensors":[{"kivID":7,"name":"Kiv Blue"}]}}' > "$corpus/settings_file/kiv.json"
printf '%s' '{"ev":"ask","tag":1,"id":7,"url":"https://127.0.0.1/next"}' > "$corpus/webview_messages/ask.json"
printf '%s' '{"op":"rect","tag":1,"x":10,"y":20,"w":300,"h":200,"parent":4194305}' > "$corpus/webview_messages/rect.json"
printf '%s' '{"op":"cookie","tag":1,"name":"md.sid","value":"v","host":"127.0.0.1:8443"}' > "$corpus/webview_messages/cookie.json"
printf '%s' '{"ev":"snapshot","tag":2,"path":"/tmp/s.png","ok":true}' > "$corpus/webview_messages/snapshot.json"
find "$corpus/.." -path "$corpus" -prune -o -name '*.plist' -print 2>/dev/null | head -20 | while read -r f; do
  cp "$f" "$corpus/plist_reader/"; done
printf '%s' '{"object":"fault","code":"kInvalidCredentials","faults":[{"code":"kRequired"}]}' > "$corpus/cloud_responses/fault.json"
printf '%s' '{"object":"list","data":[{"_id":"a","start":1700000000}],"hasMore":false}' > "$corpus/cloud_responses/list.json"
# Deep nesting, which short random inputs never reach.
for target in level_readers catalogue cloud_responses localised_texts string_files settings_file webview_messages; do
  python3 -c "import sys; sys.stdout.write('{\"items\":' + '[' * 20000 + ']' * 20000 + '}')" > "$corpus/$target/deep-array.json"
  python3 -c "import sys; sys.stdout.write('{\"a\":' * 20000 + '1' + '}' * 20000)" > "$corpus/$target/deep-object.json"
done
echo "$corpus"
