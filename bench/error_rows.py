#!/usr/bin/env python3
"""Error-list rows after a huge one.

Starts tessvar on a temporary work folder and times unknown-command requests, each of which adds
a row to the error list: first COUNT of them in an empty list, then one whose command is about
10 MB long, then COUNT more. Prints the median turnaround of both series and their ratio.

Usage: bench/error_rows.py [path/to/tessvar] [count]
Target: ratio (after the huge row / before it) <= 2.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from benchhost import BINARY, end_tessvar

COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 50
HUGE = 10_000_000
TIMEOUT = 120


def turnaround(work, name, request):
    staging = os.path.join(work, name + ".tmp")
    target = os.path.join(work, "TESSVAR", name)
    with open(staging, "wb") as f:
        f.write(request)
    start = time.perf_counter()
    os.rename(staging, target)
    while os.path.exists(target):
        if time.perf_counter() - start > TIMEOUT:
            sys.exit(f"{name} was not served within {TIMEOUT} s")
        time.sleep(0.0005)
    return time.perf_counter() - start


def series(work, prefix):
    return [turnaround(work, f"{prefix}{i}.PAR", b"COMMAND=NEZNAMY%d\r\n" % i) for i in range(COUNT)]


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as root:
        work = os.path.join(root, "work")
        runtime = os.path.join(root, "runtime")
        os.makedirs(work)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        program = subprocess.Popen([BINARY, "-P" + work], env=env, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 30
            while not os.path.isdir(os.path.join(work, "TESSVAR")) and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.5)  # the watch is armed right after the folder is made
            before = statistics.median(series(work, "A"))
            huge = turnaround(work, "HUGE.PAR", b"COMMAND=" + b"X" * HUGE + b"\r\n")
            after = statistics.median(series(work, "B"))
            print(f"rows: {COUNT} before and {COUNT} after one of {HUGE // 1_000_000} MB")
            print(f"median before: {before * 1000:.2f} ms   the huge row: {huge * 1000:.0f} ms   "
                  f"median after: {after * 1000:.2f} ms")
            print(f"ratio after/before: {after / before:.2f}")
        finally:
            end_tessvar(program, work, env)


if __name__ == "__main__":
    main()
