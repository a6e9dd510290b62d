#!/usr/bin/env bash
# Installs what is missing, builds Tessvar and starts it on a demo work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
demo=${DEMO_DIR:-$HOME/tessvar-demo}
bash "$root/scripts/demo/prepare.sh" "$demo"
args=("-P$demo")
# With DOSBox installed, Tessvar starts it (C: is the demo folder) and ends with it.
if command -v dosbox >/dev/null; then
  args+=("-Sdosbox -conf \"$demo/DOSBOX/dosbox.cfg\"")
else
  echo "No DOSBox: drop a request by copying one of $demo/DEMO/*.PAR into $demo/TESSVAR."
fi
exec "$root/build/src/host/tessvar" "${args[@]}"
