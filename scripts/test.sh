#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Usage: scripts/test.sh [build-dir] [cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${1:-$root/build}
shift || true
bash "$root/scripts/build.sh" "$build" "$@"
cd "$build"
# X11 tests get a virtual display of their own; everything else runs offscreen.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" --timeout 300
