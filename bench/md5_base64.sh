#!/usr/bin/env bash
# MD5 and FILETOBASE of a 256 MiB file through the built program, against md5sum and base64 -w0
# on the same file in the same run. Prints the times and our throughput as a ratio of theirs
# (1.0 = as fast; the target is 0.9 or more).
#
# Usage: bench/md5_base64.sh [tessvar binary] [MiB]   (default: build/src/host/tessvar, 256)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/src/host/tessvar}
mib=${2:-256}
runs=${RUNS:-5}

tmp=$(mktemp -d)
work=$tmp/work
requests=$work/TESSVAR
mkdir -p "$requests" "$tmp/runtime"
chmod 700 "$tmp/runtime"
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

now() { date +%s.%N; }

# Drops a request and returns when the program has executed it (the file is gone).
request() {
    printf '%b' "$2" > "$tmp/$1"
    mv "$tmp/$1" "$requests/$1"
    while [ -e "$requests/$1" ]; do sleep 0.001; done
}

# Seconds that a command takes, with the disk's earlier writes flushed first.
timed() {
    local start end
    sync
    start=$(now); "$@"; end=$(now)
    echo "$end - $start" | bc -l
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

echo "Writing a $mib MiB test file ..."
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$tmp/data.bin"
cat "$tmp/data.bin" > /dev/null # into the page cache, for both sides alike

QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/runtime TESSVAR_MSGBOX_LOG=$tmp/msgbox.log \
    TESSVAR_REPORT_AUTOCLOSE=1 "$binary" "-P$work" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do # until the program serves its request folder
    printf 'COMMAND=STATISTIKA\r\n' > "$requests/probe.PAR"
    sleep 0.05
    [ -e "$requests/probe.PAR" ] || break
done
[ ! -e "$requests/probe.PAR" ] || { echo "the program does not serve $requests" >&2; exit 1; }

md5_ours() { request md5.PAR "COMMAND=MD5\r\nFILE=$tmp/data.bin\r\nRESULT=$tmp/md5.txt\r\n"; }
md5_tool() { md5sum "$tmp/data.bin" > "$tmp/md5sum.txt"; }
b64_ours() { request b64.PAR "COMMAND=FILETOBASE\r\nSOURCEFILE=$tmp/data.bin\r\nTARGETFILE=$tmp/ours.b64\r\n"; }
b64_tool() { base64 -w0 "$tmp/data.bin" > "$tmp/tool.b64"; }

# Ours and theirs take turns, so that both meet the machine in the same state; the best run counts.
md5_ours_t= md5_tool_t= b64_ours_t= b64_tool_t=
for _ in $(seq "$runs"); do
    md5_ours_t=$(min "$md5_ours_t" "$(timed md5_ours)")
    md5_tool_t=$(min "$md5_tool_t" "$(timed md5_tool)")
    b64_ours_t=$(min "$b64_ours_t" "$(timed b64_ours)")
    b64_tool_t=$(min "$b64_tool_t" "$(timed b64_tool)")
done

# The outputs must agree, or the timings mean nothing.
[ "$(tr -d '\r\n' < "$tmp/md5.txt")" = "$(cut -d' ' -f1 "$tmp/md5sum.txt" | tr a-f A-F)" ] ||
    { echo "MD5 differs from md5sum" >&2; exit 1; }
cmp -s "$tmp/ours.b64" "$tmp/tool.b64" || { echo "FILETOBASE differs from base64 -w0" >&2; exit 1; }

report() {
    printf '%-11s ours %6.3f s  %-11s %6.3f s  ratio %.2f (%.0f vs %.0f MiB/s)\n' "$1" "$2" "$3" "$4" \
        "$(echo "$4 / $2" | bc -l)" "$(echo "$mib / $2" | bc -l)" "$(echo "$mib / $4" | bc -l)"
}
report MD5 "$md5_ours_t" md5sum "$md5_tool_t"
report FILETOBASE "$b64_ours_t" "base64 -w0" "$b64_tool_t"
