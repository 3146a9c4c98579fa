#!/usr/bin/env bash
# The main job: installs the dependencies, builds everything and shows the products.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"
echo
echo "Built products:"
found=0
for product in "$build"/Tavrin.vst3 "$build"/updatemanager/updater "$build"/tools/tavrin-host; do
  if [ -e "$product" ]; then
    echo "  $product"
    found=1
  fi
done
[ $found -eq 1 ] || echo "  (none yet: libraries only)"
echo "Libraries:"
find "$build" -maxdepth 2 -name 'lib*.a' -printf '  %p\n' | sort
