#!/usr/bin/env python3
"""The request road under load, against the least a request server can do, side by side.

Runs tessvar on a temporary work folder and bench/inotify_floor.c (built here with cc) on a folder
of its own, twice: as the plain floor (read and delete) and as the exclusive floor (the same with
the steps of a request taken alone: a write lease while it is read, the lease again and a second
look at the name before the delete); they take turns within each round, so that all see the same
machine. Each measurement runs ROUNDS rounds and prints the ratio ours/floor (or big/empty) of
every round as min/median/max; the writers part also prints ours/exclusive floor, which leaves
out what taking a request alone costs any server:

  writers   W writer processes (1 and 8) rename requests in: throughput (all of REQUESTS renamed
            in at once, timed until the folder is empty; target >= 0.8x the floor's) and
            turnaround (each writer renames one in and waits until it is gone, again and
            again; median, target <= 1.5x the floor's), with the CPUs idle and kept awake (one
            spinning process per CPU at the idle scheduling class)
  new file  a new MD5 result file in a folder of 10,000 files that another process changes
            between requests, against the same in an empty folder (median; target <= 1.5x)
  backlog   tessvar stopped (SIGSTOP) while BACKLOG requests are renamed in, then let go: the
            rate at which the backlog drains against the rate of REQUESTS renamed in while it
            runs (target >= 0.8x); both sets are written to disk first (sync), for deleting a
            file whose blocks are on disk costs more (a discard on a disk mounted with it), and
            on such a disk that cost sets the pace: TMPDIR=/dev/shm measures the program alone
  memory    one request of BIG_MIB MiB of K=... lines: the program's peak (VmHWM) over its
            resident size before, and what it still holds after it and 50 more requests, as
            multiples of the request's size (target: peak <= 2x, held ~0)

Usage: bench/request_load.py [path/to/tessvar] [part ...]   (parts: writers newfile backlog memory)
Environment: ROUNDS (5), REQUESTS (4000), BACKLOG (1000000), BIG_MIB (100).
"""
import multiprocessing
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from benchhost import BINARY, build_floor, end_tessvar, serving

ROUNDS = int(os.environ.get("ROUNDS", "5"))
REQUESTS = int(os.environ.get("REQUESTS", "4000"))
BACKLOG = int(os.environ.get("BACKLOG", "1000000"))
BIG_MIB = int(os.environ.get("BIG_MIB", "100"))
TURNAROUNDS = 300  # per writer and round
OTHER_FILES = 10000
NEW_FILES = 200  # per round
REQUEST = b"COMMAND=STATISTIKA\r\n"
PARTS = sys.argv[2:] or ["writers", "newfile", "backlog", "memory"]


def spread(ratios):
    return f"{min(ratios):.2f}/{statistics.median(ratios):.2f}/{max(ratios):.2f}"


def gone(path):
    while os.path.exists(path):
        pass


def stage_requests(staging, prefix, count):
    sources = []
    for i in range(count):
        path = os.path.join(staging, f"{prefix}{i}.PAR")
        with open(path, "wb") as f:
            f.write(REQUEST)
        sources.append(path)
    return sources


def holds(folder, prefix):
    """Whether a name with the prefix is left, read only up to the first one."""
    with os.scandir(folder) as entries:
        return any(e.name.startswith(prefix) for e in entries)


def wait_empty(folder, prefix):
    """Looks again after a pause that grows with the wait (at most 1/500 of it), so that a big
    folder is not read over and over while the server empties it."""
    start = time.perf_counter()
    while holds(folder, prefix):
        time.sleep(max(0.0005, (time.perf_counter() - start) / 500))


def writer_rename(args):
    """One writer of a throughput round: renames its staged requests in as fast as it can."""
    pairs, go = args
    go.wait()
    for source, target in pairs:
        os.rename(source, target)


def writer_turnaround(args):
    """One writer of a turnaround round: one request at a time, each waited for."""
    staging, requests, tag, count, go = args
    go.wait()
    times = []
    for i in range(count):
        name = f"A{tag}_{i}.PAR"
        source, target = os.path.join(staging, name), os.path.join(requests, name)
        with open(source, "wb") as f:
            f.write(REQUEST)
        start = time.perf_counter()
        os.rename(source, target)
        gone(target)
        times.append(time.perf_counter() - start)
    return times


class Servers:
    def __init__(self, root):
        self.root = root
        self.work = os.path.join(root, "work")
        self.staging = os.path.join(root, "staging")
        floor_dir = os.path.join(root, "floor")
        exclusive_dir = os.path.join(root, "exclusive")
        runtime = os.path.join(root, "runtime")
        for d in (self.work, self.staging, floor_dir, exclusive_dir):
            os.makedirs(d)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                        TESSVAR_MSGBOX_LOG=os.path.join(root, "msgbox.log"), TESSVAR_REPORT_AUTOCLOSE="1")
        self.ours = subprocess.Popen([BINARY, "-P" + self.work], env=self.env)
        floor = build_floor(root)
        self.floor = subprocess.Popen([floor, floor_dir], stdout=subprocess.PIPE)
        self.exclusive = subprocess.Popen([floor, exclusive_dir, "exclusive"], stdout=subprocess.PIPE)
        self.folders = {"tessvar": os.path.join(self.work, "TESSVAR"), "floor": floor_dir,
                        "exclusive": exclusive_dir}
        self.floor.stdout.readline()
        self.exclusive.stdout.readline()
        serving(self.folders["tessvar"], self.staging, REQUEST, lambda: self.ours.poll() is None)

    def close(self):
        for floor in (self.floor, self.exclusive):
            floor.kill()
            floor.wait()
        end_tessvar(self.ours, self.work, self.env)


def throughput(servers, pool, name, writers):
    requests = servers.folders[name]
    sources = stage_requests(servers.staging, "T", REQUESTS)
    pairs = [(s, os.path.join(requests, os.path.basename(s))) for s in sources]
    go = servers.go
    go.clear()
    jobs = pool.map_async(writer_rename, [(pairs[w::writers], go) for w in range(writers)])
    time.sleep(0.05)  # every writer waits at the start
    start = time.perf_counter()
    go.set()
    jobs.get()
    wait_empty(requests, "T")
    return REQUESTS / (time.perf_counter() - start)


def turnaround(servers, pool, name, writers):
    go = servers.go
    go.clear()
    jobs = pool.map_async(writer_turnaround, [(servers.staging, servers.folders[name], w, TURNAROUNDS, go)
                                              for w in range(writers)])
    time.sleep(0.05)
    go.set()
    return statistics.median(t for times in jobs.get() for t in times)


def spinners():
    """One process per CPU that keeps it awake at the idle scheduling class."""
    procs = []
    for _ in range(os.cpu_count()):
        procs.append(subprocess.Popen([sys.executable, "-c",
                                       "import os\nos.sched_setscheduler(0, os.SCHED_IDLE, os.sched_param(0))\n"
                                       "while True: pass\n"]))
    return procs


def writers_part(servers):
    for awake in (False, True):
        spin = spinners() if awake else []
        try:
            for writers in (1, 8):
                with multiprocessing.Pool(writers) as pool:
                    rates, medians, floor_us = [], [], []
                    rates_x, medians_x = [], []
                    for _ in range(ROUNDS):
                        ours = throughput(servers, pool, "tessvar", writers)
                        floor = throughput(servers, pool, "floor", writers)
                        exclusive = throughput(servers, pool, "exclusive", writers)
                        rates.append(ours / floor)
                        rates_x.append(ours / exclusive)
                        ours_t = turnaround(servers, pool, "tessvar", writers)
                        floor_t = turnaround(servers, pool, "floor", writers)
                        exclusive_t = turnaround(servers, pool, "exclusive", writers)
                        medians.append(ours_t / floor_t)
                        medians_x.append(ours_t / exclusive_t)
                        floor_us.append(floor_t * 1e6)
                    label = f"{writers} writer(s), CPUs {'awake' if awake else 'idle '}"
                    print(f"{label}: throughput vs floor {spread(rates)} (target >= 0.8)   turnaround median "
                          f"vs floor {spread(medians)} (target <= 1.5; floor's median "
                          f"{statistics.median(floor_us):.0f} us)\n{' ' * len(label)}  vs the exclusive floor: "
                          f"throughput {spread(rates_x)}, turnaround median {spread(medians_x)}", flush=True)
        finally:
            for p in spin:
                p.kill()
                p.wait()


def new_file_part(servers, tmp):
    small = os.path.join(tmp, "small.txt")
    with open(small, "wb") as f:
        f.write(b"x")
    empty, big = os.path.join(tmp, "empty"), os.path.join(tmp, "big")
    os.makedirs(empty)
    os.makedirs(big)
    for i in range(OTHER_FILES):
        with open(os.path.join(big, f"Vysledek dokladu {i:05}.txt"), "wb"):
            pass
    requests = servers.folders["tessvar"]
    count = [0]

    def md5(folder, changed):
        count[0] += 1
        if changed:  # another process (this one) changes the folder between requests
            with open(os.path.join(folder, f"cizi{count[0]}.txt"), "wb"):
                pass
        name = f"N{count[0]}.PAR"
        source, target = os.path.join(servers.staging, name), os.path.join(requests, name)
        with open(source, "wb") as f:
            f.write(f"COMMAND=MD5\r\nFILE={small}\r\nRESULT={folder}/NOVY{count[0]:06}.TXT\r\n".encode())
        start = time.perf_counter()
        os.rename(source, target)
        gone(target)
        return time.perf_counter() - start

    ratios, times = [], []
    for _ in range(ROUNDS):
        e = statistics.median(md5(empty, False) for _ in range(NEW_FILES))
        b = statistics.median(md5(big, True) for _ in range(NEW_FILES))
        ratios.append(b / e)
        times.append((e * 1000, b * 1000))
    print(f"new result file, folder of {OTHER_FILES} changed by another process vs empty folder: "
          f"{spread(ratios)} (target <= 1.5; medians {statistics.median(t[1] for t in times):.2f} ms vs "
          f"{statistics.median(t[0] for t in times):.2f} ms)", flush=True)


def backlog_part(servers):
    requests = servers.folders["tessvar"]
    ratios = []
    for _ in range(max(1, ROUNDS // 2)):
        sources = stage_requests(servers.staging, "T", REQUESTS)
        os.sync()  # on disk like the backlog's, so that deleting each costs the file system alike
        start = time.perf_counter()
        for s in sources:
            os.rename(s, os.path.join(requests, os.path.basename(s)))
        wait_empty(requests, "T")
        normal = REQUESTS / (time.perf_counter() - start)
        sources = stage_requests(servers.staging, "B", BACKLOG)
        os.sync()
        os.kill(servers.ours.pid, signal.SIGSTOP)
        try:
            for s in sources:
                os.rename(s, os.path.join(requests, os.path.basename(s)))
        finally:
            start = time.perf_counter()
            os.kill(servers.ours.pid, signal.SIGCONT)
        wait_empty(requests, "B")
        drained = BACKLOG / (time.perf_counter() - start)
        ratios.append(drained / normal)
        print(f"  backlog of {BACKLOG}: {drained:.0f}/s, normal {normal:.0f}/s", flush=True)
    print(f"backlog drain rate vs normal: {spread(ratios)} (target >= 0.8)", flush=True)


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))


def memory_part(servers):
    pid = servers.ours.pid
    requests = servers.folders["tessvar"]
    line = b"K=" + b"k" * 90 + b"\r\n"
    size = BIG_MIB << 20
    source = os.path.join(servers.staging, "BIG.PAR")
    with open(source, "wb") as f:
        f.write(b"COMMAND=STATISTIKA\r\n")
        f.write(line * (size // len(line)))
    before = status_kib(pid, "VmRSS")
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")  # the peak starts again from here
    target = os.path.join(requests, "BIG.PAR")
    os.rename(source, target)
    gone(target)
    peak = status_kib(pid, "VmHWM")
    for i in range(50):
        with open(os.path.join(servers.staging, f"M{i}.PAR"), "wb") as f:
            f.write(REQUEST)
        os.rename(os.path.join(servers.staging, f"M{i}.PAR"), os.path.join(requests, f"M{i}.PAR"))
        gone(os.path.join(requests, f"M{i}.PAR"))
    after = status_kib(pid, "VmRSS")
    mib = size / (1 << 20)
    print(f"request of {BIG_MIB} MiB: peak {(peak - before) / 1024 / mib:.2f}x its size (target <= 2), "
          f"held after it and 50 more {(after - before) / 1024 / mib:.2f}x (resident {before / 1024:.0f} MiB "
          f"before, {after / 1024:.0f} MiB after)", flush=True)


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as tmp:
        servers = Servers(tmp)
        try:
            with multiprocessing.Manager() as manager:
                servers.go = manager.Event()
                if "writers" in PARTS:
                    writers_part(servers)
            if "newfile" in PARTS:
                new_file_part(servers, tmp)
            if "backlog" in PARTS:
                backlog_part(servers)
            if "memory" in PARTS:
                memory_part(servers)
        finally:
            servers.close()


if __name__ == "__main__":
    main()
