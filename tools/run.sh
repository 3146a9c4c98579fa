#!/usr/bin/env bash
# The main job: installs the dependencies, builds everything, installs Tavrin.vst3 into a
# temporary VST3 folder and has the console host load it from there: its description, a short
# phrase of notes rendered into a WAV file, its state round trip, and its editor opened in a
# window (under a private Xvfb when there is no display) with a screenshot saved.
# The console host's summary goes to the terminal; the plug-in's own console output (logger
# start-up and records) goes to build/tavrin-run.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"

vst3=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-vst3.XXXXXX")
trap 'rm -rf "$vst3"' EXIT
TAVRIN_VST3_DIR="$vst3" cmake --build "$build" --target install-tavrin
wav=${TAVRIN_WAV:-$build/tavrin-phrase.wav}
png=$build/tavrin-editor.png
log=$build/tavrin-run.log
display=()
[ -n "${DISPLAY:-}" ] || display=("$root/tools/xvfb-test.sh")
echo
echo "Loading $vst3/Tavrin.vst3 in the console host:"
rm -f "$png"
status=0
"${display[@]}" "$build/tools/tavrin-host" "$vst3/Tavrin.vst3" --sample-rate 48000 --block-size 256 \
  --notes 60,64,67,72 --out "$wav" --editor 1 --screenshot "$png" >"$log" 2>&1 || status=$?
# The host's own lines; the logger's lines and X's notes stay in the log.
grep -Ev '^(\[LOG\]|#|LOG |Conf file|X error|FirstCtor|Last Destructor|sounddesignmode|\(\.\./|[[:space:]]*$)' "$log" | grep -Ev '^[^a-zA-Z]' || true
echo
echo "The plug-in's console output is in $log"
if [ "$status" -ne 0 ]; then
  echo "The console host failed (status $status); the end of its output:" >&2
  tail -n 20 "$log" >&2
  exit "$status"
fi
echo "The phrase is in $wav"
[ -s "$png" ] && echo "The editor's screenshot is in $png"
echo "Built products:"
for product in "$build"/Tavrin.vst3 "$build"/updatemanager/updater "$build"/tools/tavrin-host; do
  [ -e "$product" ] && echo "  $product"
done
echo "Install into ~/.vst3/: cmake --build $build --target install-tavrin"
