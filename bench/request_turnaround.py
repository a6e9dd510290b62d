#!/usr/bin/env python3
"""Request turnaround of the built program against the least a request server can do.

Runs tessvar on a temporary work folder and, side by side in the same run, bench/inotify_floor.c
(built here with cc): a minimal inotify program that reads and deletes the same request files.
For each, and each with an empty request folder and with 10,000 other files in it:
- latency: N times, a STATISTIKA request is written under a temporary name, renamed into the
  request folder and timed until the server has deleted it (median, 99th percentile); the two
  servers take turns request by request, so that both see the same load of the machine;
- throughput: N requests are renamed in at once and timed until all are gone (the best of three
  rounds, taken in turns), and the server's CPU time per request over those rounds.
Then tessvar's idleness over 10 s: CPU time and wake-ups (context switches of all its threads).

Usage: bench/request_turnaround.py [path/to/tessvar] [count]
Targets: median <= 3x and throughput >= 0.5x the floor's; with 10,000 other files the median
<= 2x that of the empty folder; no wake-ups when idle.
"""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

from benchhost import BINARY, build_floor, end_tessvar, serving

COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
OTHER_FILES = 10000
IDLE_SECONDS = 10
REQUEST = b"COMMAND=STATISTIKA\r\n"


def task_counters(pid):
    """CPU seconds and context switches of all threads of a process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        with open(status) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
    return cpu, switches


def stage(staging, name):
    path = os.path.join(staging, name)
    with open(path, "wb") as f:
        f.write(REQUEST)
    return path


def turnaround(staging, requests, name):
    source = stage(staging, name)
    target = os.path.join(requests, name)
    start = time.perf_counter()
    os.rename(source, target)
    while os.path.exists(target):
        pass
    return time.perf_counter() - start


def latencies(staging, servers, count):
    """Median and 99th percentile in ms of each server, taking turns request by request so that
    both see the same load of the machine."""
    times = {name: [] for name in servers}
    for i in range(count):
        for name, requests in servers.items():
            times[name].append(turnaround(staging, requests, f"L{i}.PAR"))
    out = {}
    for name, t in times.items():
        t.sort()
        out[name] = (statistics.median(t) * 1000, t[min(len(t) - 1, int(len(t) * 0.99))] * 1000)
    return out


def throughput(staging, requests, count):
    sources = [stage(staging, f"T{i}.PAR") for i in range(count)]
    last = os.path.join(requests, f"T{count - 1}.PAR")
    start = time.perf_counter()
    for i, source in enumerate(sources):
        os.rename(source, os.path.join(requests, f"T{i}.PAR"))
    while True:
        if not os.path.exists(last) and not any(n.startswith("T") for n in os.listdir(requests)):
            break
        time.sleep(0.0005)
    return count / (time.perf_counter() - start)


def throughputs(staging, servers, pids, count, rounds=3):
    """Requests per second of each server (the best of a few rounds, taken in turns) and its CPU
    time per request over all rounds, which the machine's other load disturbs less."""
    best = {name: 0.0 for name in servers}
    cpu = {name: 0.0 for name in servers}
    for _ in range(rounds):
        for name, requests in servers.items():
            before = task_counters(pids[name])[0]
            best[name] = max(best[name], throughput(staging, requests, count))
            cpu[name] += task_counters(pids[name])[0] - before
    return best, {name: cpu[name] / (rounds * count) * 1e6 for name in servers}


def fill(requests, count):
    for i in range(count):
        with open(os.path.join(requests, f"OTHER{i:05}.TXT"), "wb") as f:
            f.write(b"x")


def measure(label, staging, servers, pids):
    lat = latencies(staging, servers, COUNT)
    rate, cpu = throughputs(staging, servers, pids, COUNT)
    for name in servers:
        print(f"{name + ', ' + label:30} median {lat[name][0]:7.3f} ms   99th percentile {lat[name][1]:7.3f} ms"
              f"   {rate[name]:8.0f} requests/s   CPU {cpu[name]:5.1f} us/request")
    return {name: (lat[name][0], rate[name], cpu[name]) for name in servers}


def idleness(pid):
    time.sleep(1)  # let the last pass settle
    cpu0, switches0 = task_counters(pid)
    time.sleep(IDLE_SECONDS)
    cpu1, switches1 = task_counters(pid)
    print(f"tessvar idle over {IDLE_SECONDS} s: CPU {100 * (cpu1 - cpu0) / IDLE_SECONDS:.2f}%, "
          f"{switches1 - switches0} wake-ups")


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as root:
        work, runtime, staging, floor_dir = (os.path.join(root, d) for d in ("work", "runtime", "staging", "floor"))
        for d in (work, staging, floor_dir):
            os.makedirs(d)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        ours = subprocess.Popen([BINARY, "-P" + work], env=env)
        floor = subprocess.Popen([build_floor(root), floor_dir], stdout=subprocess.PIPE)
        servers = {"tessvar": os.path.join(work, "TESSVAR"), "floor": floor_dir}
        pids = {"tessvar": ours.pid, "floor": floor.pid}
        try:
            floor.stdout.readline()
            serving(servers["tessvar"], staging, REQUEST, lambda: ours.poll() is None)
            serving(servers["floor"], staging, REQUEST, lambda: floor.poll() is None)
            print(f"requests per measurement: {COUNT}")
            empty = measure("empty folder", staging, servers, pids)
            for requests in servers.values():
                fill(requests, OTHER_FILES)
            full = measure(f"{OTHER_FILES} other files", staging, servers, pids)
            idleness(ours.pid)
        finally:
            floor.kill()
            floor.wait()
            end_tessvar(ours, work, env)
        (ours_median, ours_rate, ours_cpu), (floor_median, floor_rate, floor_cpu) = empty["tessvar"], empty["floor"]
        print(f"median vs floor: {ours_median / floor_median:.2f}x (target <= 3)   "
              f"throughput vs floor: {ours_rate / floor_rate:.2f}x (target >= 0.5)   "
              f"CPU per request vs floor: {ours_cpu / floor_cpu:.2f}x")
        print(f"{OTHER_FILES} other files vs empty folder: median {full['tessvar'][0] / ours_median:.2f}x "
              f"(target <= 2), throughput {full['tessvar'][1] / ours_rate:.2f}x")


if __name__ == "__main__":
    main()
