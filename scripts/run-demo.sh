#!/usr/bin/env bash
# Installs what is missing, builds Tessvar and starts it on a demo work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
demo=${DEMO_DIR:-$HOME/tessvar-demo}
mkdir -p "$demo/TESSVAR"
args=("-P$demo")
# With DOSBox installed, Tessvar starts it (C: is the demo folder) and ends with it.
if command -v dosbox >/dev/null; then
  cfg="$demo/DOSBOX/dosbox.cfg"
  if [ ! -f "$cfg" ]; then
    mkdir -p "$demo/DOSBOX"
    printf '[sdl]\nwindowresolution=1024x768\noutput=surface\n[autoexec]\nmount c "%s"\nc:\n' "$demo" >"$cfg"
  fi
  args+=("-Sdosbox -conf \"$cfg\"")
fi
exec "$root/build/src/host/tessvar" "${args[@]}"
