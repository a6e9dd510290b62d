#!/usr/bin/env bash
# Prepares the demo work folder: the request folder, the example requests in DEMO (C:\DEMO inside
# DOSBox) and, for DOSBox, DOSBOX/dosbox.cfg with C: on the folder and a line on how to drop a
# request. Usage: scripts/demo/prepare.sh folder
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
demo=${1:?usage: prepare.sh folder}
mkdir -p "$demo/TESSVAR" "$demo/DEMO" "$demo/DOSBOX"
cp "$here"/*.PAR "$demo/DEMO/"
# opengl scales the window to windowresolution; surface would keep DOSBox's own 640x400.
cat >"$demo/DOSBOX/dosbox.cfg" <<CFG
[sdl]
windowresolution=1024x768
output=opengl
[autoexec]
mount c "$demo"
c:
@echo To drop a request: COPY C:\\DEMO\\DISKY.PAR C:\\TESSVAR  (examples in C:\\DEMO)
CFG
