#!/usr/bin/env bash
# Runs the headless program on a request without any display and checks what it links.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'COMMAND=STATISTIKA\r\n' >"$dir/A.PAR"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$dir/A.PAR")
[ "$out" = "STATISTIKA" ] || { echo "unexpected output: $out"; exit 1; }
[ ! -e "$dir/A.PAR" ] || { echo "the request was not deleted"; exit 1; }
if ldd "$program" | grep -E 'libQt6(Gui|Widgets|PrintSupport)|libX11|libxcb|libcups'; then
  echo "the Qt-Core libraries link a GUI library (above)"
  exit 1
fi
echo "headless: ok"
