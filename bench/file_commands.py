#!/usr/bin/env python3
"""File commands of the built program against the outside tools, side by side in one run.

Starts tessvar on a temporary work folder and times requests from the moment the request file
appears until the program has deleted it; the outside tool is timed from its start to its end.
Ours and theirs take turns, and the best of RUNS counts. Prints each pair and the ratio
theirs / ours (1.0 = as fast; above 1 ours is faster):

  FILECOPY       new target and over an existing one, against cp followed by sync of the
                 file (target >= 0.9)
  CONVUTFTO1250  Czech text with CR LF line ends, against iconv -f UTF-8 -t CP1250 (target
                 >= 0.9); the program's peak memory (VmHWM) is printed for two sizes, and
                 must not grow with the size
  FILETOBASE     1 MiB, against base64 -w0 (target: ours <= 2x theirs, so a ratio >= 0.5)
  NEW FILE       a new result file (MD5) in a folder of 10,000 files, against the same in an
                 empty folder (target: ratio of times <= 2)

Usage: bench/file_commands.py [path/to/tessvar] [MiB]   (defaults: build/src/host/tessvar, 256)
Environment: RUNS (default 5).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from benchhost import BINARY, end_tessvar

MIB = int(sys.argv[2]) if len(sys.argv) > 2 else 256
RUNS = int(os.environ.get("RUNS", "5"))
BIG_FOLDER = 10000
NEW_FILE_REQUESTS = 300


class Host:
    """The running program and its request folder."""

    def __init__(self, root):
        self.work = os.path.join(root, "work")
        self.requests = os.path.join(self.work, "TESSVAR")
        runtime = os.path.join(root, "runtime")
        os.makedirs(self.requests)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                        TESSVAR_MSGBOX_LOG=os.path.join(root, "msgbox.log"), TESSVAR_REPORT_AUTOCLOSE="1")
        self.program = subprocess.Popen([BINARY, "-P" + self.work], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.count = 0
        deadline = time.monotonic() + 60
        served = 0
        while time.monotonic() < deadline and served < 3:  # a request right after start may wait
            served = served + 1 if self.request("COMMAND=STATISTIKA", timeout=1) is not None else 0
        if served < 3:
            sys.exit("tessvar does not serve its request folder")

    def request(self, text, timeout=600.0):
        """Seconds from the request's appearance to its deletion; None on a time-out."""
        self.count += 1
        name = f"R{self.count}.PAR"
        staging = os.path.join(self.work, name)
        with open(staging, "wb") as f:
            f.write(text.replace("\n", "\r\n").encode() + b"\r\n")
        target = os.path.join(self.requests, name)
        start = time.perf_counter()
        os.rename(staging, target)
        deadline = start + timeout
        while os.path.exists(target):
            if time.perf_counter() > deadline:
                os.unlink(target)
                return None
        return time.perf_counter() - start

    def peak_kib(self):
        with open(f"/proc/{self.program.pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

    def reset_peak(self):
        with open(f"/proc/{self.program.pid}/clear_refs", "w") as f:
            f.write("5")

    def stop(self):
        end_tessvar(self.program, self.work, self.env)


def tool(*commands):
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, check=True, shell=isinstance(command, str))
    return time.perf_counter() - start


def best_of_turns(ours, theirs, prepare_ours=lambda: None, prepare_theirs=lambda: None):
    best_ours = best_theirs = float("inf")
    for _ in range(RUNS):
        prepare_ours()
        subprocess.run(["sync"])
        best_ours = min(best_ours, ours())
        prepare_theirs()
        subprocess.run(["sync"])
        best_theirs = min(best_theirs, theirs())
    return best_ours, best_theirs


def report(what, ours, other, theirs):
    print(f"{what:<24} ours {ours * 1000:9.2f} ms   {other:<22} {theirs * 1000:9.2f} ms   "
          f"ratio {theirs / ours:.2f}")


def same(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                sys.exit(f"{a} and {b} differ: the timings mean nothing")
            if not x:
                return


def file_copy(host, tmp):
    source = os.path.join(tmp, "data.bin")
    with open(source, "wb") as f:
        for _ in range(MIB):
            f.write(os.urandom(1 << 20))
    ours_path, theirs_path = os.path.join(tmp, "ours.bin"), os.path.join(tmp, "theirs.bin")

    def remover(path):
        return lambda: os.path.exists(path) and os.unlink(path)

    copy = f"COMMAND=FILECOPY\nFROM={source}\nTO={ours_path}"
    for what, new in (("FILECOPY new target", True), ("FILECOPY over a file", False)):
        ours, theirs = best_of_turns(lambda: host.request(copy),
                                     lambda: tool(["cp", source, theirs_path], ["sync", theirs_path]),
                                     remover(ours_path) if new else lambda: None,
                                     remover(theirs_path) if new else lambda: None)
        same(ours_path, source)
        same(theirs_path, source)
        report(f"{what} {MIB} MiB", ours, "cp + sync FILE", theirs)


CZECH = "Příliš žluťoučký kůň úpěl ďábelské ódy; Účetní doklad č. 2024/0815 – částka 1 234,50 Kč\r\n"


def conversion(host, tmp):
    peaks = []
    for mib in (max(1, MIB // 8), MIB):
        source = os.path.join(tmp, f"utf8-{mib}.txt")
        line = CZECH.encode()
        with open(source, "wb") as f:
            block = line * ((1 << 20) // len(line))
            for _ in range(mib):
                f.write(block)
        ours_path, theirs_path = os.path.join(tmp, "ours.txt"), os.path.join(tmp, "theirs.txt")
        convert = f"COMMAND=CONVUTFTO1250\nFROM={source}\nTO={ours_path}"
        host.reset_peak()
        ours, theirs = best_of_turns(lambda: host.request(convert),
                                     lambda: tool(f"iconv -f UTF-8 -t CP1250 '{source}' > '{theirs_path}'"))
        peaks.append((mib, host.peak_kib()))
        same(ours_path, theirs_path)
        report(f"CONVUTFTO1250 {mib} MiB", ours, "iconv", theirs)
        os.unlink(source)
    print("CONVUTFTO1250 peak memory of the program: " +
          ", ".join(f"{kib / 1024:.1f} MiB after {mib} MiB" for mib, kib in peaks))


def base64(host, tmp):
    source = os.path.join(tmp, "one.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(1 << 20))
    ours_path, theirs_path = os.path.join(tmp, "ours.b64"), os.path.join(tmp, "theirs.b64")
    encode = f"COMMAND=FILETOBASE\nSOURCEFILE={source}\nTARGETFILE={ours_path}"
    ours = statistics.median(host.request(encode) for _ in range(RUNS * 10))
    theirs = statistics.median(tool(f"base64 -w0 '{source}' > '{theirs_path}'") for _ in range(RUNS * 10))
    same(ours_path, theirs_path)
    report("FILETOBASE 1 MiB", ours, "base64 -w0", theirs)


def new_file(host, tmp):
    small = os.path.join(tmp, "small.txt")
    with open(small, "wb") as f:
        f.write(b"x")
    times = {}
    for label, count in (("empty", 0), ("big", BIG_FOLDER)):
        folder = os.path.join(tmp, label)
        os.makedirs(folder)
        for i in range(count):
            with open(os.path.join(folder, f"Vysledek dokladu {i:05}.txt"), "wb"):
                pass
        times[label] = statistics.median(
            host.request(f"COMMAND=MD5\nFILE={small}\nRESULT={folder}/NOVY{i:04}.TXT")
            for i in range(NEW_FILE_REQUESTS))
    print(f"{'NEW FILE (MD5 result)':<24} folder of {BIG_FOLDER} {times['big'] * 1000:.3f} ms   "
          f"empty folder {times['empty'] * 1000:.3f} ms   ratio {times['big'] / times['empty']:.2f}")


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as tmp:
        host = Host(tmp)
        try:
            file_copy(host, tmp)
            conversion(host, tmp)
            base64(host, tmp)
            new_file(host, tmp)
        finally:
            host.stop()


if __name__ == "__main__":
    main()
