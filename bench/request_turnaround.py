#!/usr/bin/env python3
"""Request turnaround of the built program.

Starts tessvar on a temporary work folder, then for each of N requests writes a request file
under a temporary name, renames it into the request folder and times until the program has
deleted it. The command is STATISTIKA, which does nothing but the deletion. Prints the median,
the 99th percentile and requests per second, then the program's CPU use over 10 s of idleness.

Usage: bench/request_turnaround.py [path/to/tessvar] [count]
Targets: median <= 2 ms, >= 500 requests/s, 0% CPU when idle.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "src", "host", "tessvar")
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
IDLE_SECONDS = 10
REQUEST = b"COMMAND=STATISTIKA\r\n"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def turnaround(work, name):
    staging = os.path.join(work, name + ".tmp")
    target = os.path.join(work, "TESSVAR", name)
    with open(staging, "wb") as f:
        f.write(REQUEST)
    start = time.perf_counter()
    os.rename(staging, target)
    while os.path.exists(target):
        pass
    return time.perf_counter() - start


def wait_serving(work, program):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and program.poll() is None:
        if os.path.isdir(os.path.join(work, "TESSVAR")):
            staging = os.path.join(work, "probe.tmp")
            with open(staging, "wb") as f:
                f.write(REQUEST)
            os.rename(staging, os.path.join(work, "TESSVAR", "probe.PAR"))
            for _ in range(100):
                if not os.path.exists(os.path.join(work, "TESSVAR", "probe.PAR")):
                    return
                time.sleep(0.002)
        time.sleep(0.05)
    sys.exit("tessvar does not serve its request folder")


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as root:
        work = os.path.join(root, "work")
        runtime = os.path.join(root, "runtime")
        os.makedirs(work)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        program = subprocess.Popen([BINARY, "-P" + work], env=env)
        try:
            wait_serving(work, program)
            began = time.perf_counter()
            times = [turnaround(work, f"B{i}.PAR") for i in range(COUNT)]
            wall = time.perf_counter() - began
            times.sort()
            median = statistics.median(times) * 1000
            p99 = times[min(len(times) - 1, int(len(times) * 0.99))] * 1000
            print(f"requests: {COUNT}")
            print(f"median: {median:.3f} ms   99th percentile: {p99:.3f} ms   "
                  f"requests/s: {COUNT / wall:.0f}")
            time.sleep(1)  # let the last pass settle
            before = cpu_seconds(program.pid)
            time.sleep(IDLE_SECONDS)
            used = cpu_seconds(program.pid) - before
            print(f"idle CPU over {IDLE_SECONDS} s: {100 * used / IDLE_SECONDS:.2f}% ({used:.2f} s)")
        finally:
            subprocess.run([BINARY, "-Q", "-P" + work], env=env, timeout=30)
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()


if __name__ == "__main__":
    main()
