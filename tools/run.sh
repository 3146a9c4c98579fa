#!/usr/bin/env bash
# The main job: installs the dependencies, builds everything, installs Tavrin.vst3 into a
# temporary VST3 folder and has the console host load it from there: its description, a short
# phrase of notes rendered into a WAV file, and its state round trip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"

vst3=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-vst3.XXXXXX")
trap 'rm -rf "$vst3"' EXIT
TAVRIN_VST3_DIR="$vst3" cmake --build "$build" --target install-tavrin
wav=${TAVRIN_WAV:-$build/tavrin-phrase.wav}
echo
echo "Loading $vst3/Tavrin.vst3 in the console host:"
"$build/tools/tavrin-host" "$vst3/Tavrin.vst3" --sample-rate 48000 --block-size 256 \
  --notes 60,64,67,72 --out "$wav"
echo
echo "The phrase is in $wav"
echo "Built products:"
for product in "$build"/Tavrin.vst3 "$build"/updatemanager/updater "$build"/tools/tavrin-host; do
  [ -e "$product" ] && echo "  $product"
done
echo "Install into ~/.vst3/: cmake --build $build --target install-tavrin"
