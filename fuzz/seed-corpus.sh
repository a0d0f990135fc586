#!/usr/bin/env bash
# Seeds one corpus folder per fuzz target inside the fuzz build directory (never in the source
# tree) from the game's data: seed-corpus.sh BUILD_DIR. libFuzzer adds what it finds to them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
corpus=$(cd "$1" && pwd)/corpus
mkdir -p "$corpus"/{level_readers,catalogue,pack_installer,plist_reader,cloud_responses,localised_texts,string_files}
copy() { local into=$1; shift; for f in "$@"; do [[ -f $f ]] && cp "$f" "$corpus/$into/$(basename "$f")"; done; return 0; }
copy level_readers "$top"/data/levels/*.json "$top"/data/levels/*/*.json
copy catalogue "$top"/data/catalogue/*.json
copy string_files "$top"/data/appLocalisation/appStrings.json "$top"/data/kivConnection/*.json \
  "$top"/data/localisation/*.json "$top"/data/medable/res/*.json
copy localised_texts "$top"/data/appLocalisation/textFiles/*.json "$top"/data/medable/res/countries.json
# Packs: small archives made from the level folders, the way the asset build zips them.
for pack in "$top"/data/levels/*/; do
  name=$(basename "$pack")
  (cd "$pack/.." && zip -q -r -X "$corpus/pack_installer/$name.zip" "$name" -x '*.png' -x '*.ogg' -x '*.mp3')
done
find "$corpus/.." -path "$corpus" -prune -o -name '*.plist' -print 2>/dev/null | head -20 | while read -r f; do
  cp "$f" "$corpus/plist_reader/"; done
printf '%s' '{"object":"fault","code":"kInvalidCredentials","faults":[{"code":"kRequired"}]}' > "$corpus/cloud_responses/fault.json"
printf '%s' '{"object":"list","data":[{"_id":"a","start":1700000000}],"hasMore":false}' > "$corpus/cloud_responses/list.json"
# Deep nesting, which short random inputs never reach.
for target in level_readers catalogue cloud_responses localised_texts string_files; do
  python3 -c "import sys; sys.stdout.write('{\"items\":' + '[' * 20000 + ']' * 20000 + '}')" > "$corpus/$target/deep-array.json"
  python3 -c "import sys; sys.stdout.write('{\"a\":' * 20000 + '1' + '}' * 20000)" > "$corpus/$target/deep-object.json"
done
echo "$corpus"
