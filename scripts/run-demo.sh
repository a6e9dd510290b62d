#!/usr/bin/env bash
# Installs what is missing, builds Tessvar and starts it on a demo work folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
demo=${DEMO_DIR:-$HOME/tessvar-demo}
mkdir -p "$demo/TESSVAR"
exec "$root/build/src/host/tessvar" -P "$demo"
