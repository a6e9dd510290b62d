#!/usr/bin/env python3
"""ZIP and UNZIP of the built program against Info-ZIP, side by side in one run.

Generates a folder tree of about MIB MiB (default 512): folders of files from a few KiB to some
MiB, three quarters text-like records (compressible) and one quarter random bytes. Then, taking
turns, RUNS times each:

  ZIP    the tree with RECURSE and STOREPATH, without CHECK, against  zip -r -6 -q
  UNZIP  Info-ZIP's archive of the tree with RESTOREPATH, against  unzip -q

Ours is timed from the moment the request file appears until the program has deleted it, theirs
from its start to its end; every archive and target folder is removed before each run. Prints
each pair's time and the ratio theirs / ours as min, median and max over the pairs (1.0 = as
fast; target >= 0.9). Both results must be "RESULT=OK", and the unpacked trees must equal the
source.

Usage: bench/zip_throughput.py [path/to/tessvar] [MiB]   (defaults: build/src/host/tessvar, 512)
Environment: RUNS (default 3), TMPDIR (where the tree goes; it needs about 3.5 x MiB free).
"""
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from file_commands import Host

MIB = int(sys.argv[2]) if len(sys.argv) > 2 else 512
RUNS = int(os.environ.get("RUNS", "3"))


def text_block(size, rng):
    words = ["faktura", "Šroubek", "dodávka", "Příjemka", "sklad", "účet", "DPH", "zboží", "cena", "kč"]
    lines, total = [], 0
    while total < size:
        line = "%08d;%s %s;%d,%02d;%s\r\n" % (rng.randrange(10 ** 8), rng.choice(words), rng.choice(words),
                                               rng.randrange(100000), rng.randrange(100), rng.choice(words))
        lines.append(line)
        total += len(line.encode())
    return "".join(lines).encode()[:size]


def generate(root):
    """The tree; returns its size in bytes."""
    rng = random.Random(21)
    text = text_block(8 << 20, rng)
    total, n = 0, 0
    while total < MIB << 20:
        folder = os.path.join(root, "ROK%02d" % (n % 8), "MESIC%02d" % (n % 12))
        os.makedirs(folder, exist_ok=True)
        size = min(rng.choice([4 << 10, 64 << 10, 512 << 10, 2 << 20, 6 << 20]), (MIB << 20) - total)
        if n % 4 == 3:
            data = os.urandom(size)
        else:
            start = rng.randrange(len(text) - size) if size < len(text) else 0
            data = text[start:start + size]
        with open(os.path.join(folder, "SOUBOR%05d.DAT" % n), "wb") as f:
            f.write(data)
        total += len(data)
        n += 1
    return total


def timed(command, cwd=None):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def same_tree(a, b):
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compared.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d))
                                               for d in compared.common_dirs)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.unlink(path)


def report(name, ours, theirs):
    ratios = [t / o for o, t in zip(ours, theirs)]
    print(f"{name} {MIB} MiB: ours median {statistics.median(ours):.2f} s, Info-ZIP median "
          f"{statistics.median(theirs):.2f} s; ratio min {min(ratios):.2f}, median "
          f"{statistics.median(ratios):.2f}, max {max(ratios):.2f}", flush=True)


def main():
    with tempfile.TemporaryDirectory() as root:
        source = os.path.join(root, "DATA")
        size = generate(source)
        print(f"tree: {size >> 20} MiB", flush=True)
        ours_zip, theirs_zip = os.path.join(root, "OURS.ZIP"), os.path.join(root, "THEIRS.ZIP")
        ours_out, theirs_out = os.path.join(root, "OUT1"), os.path.join(root, "OUT2")
        result = os.path.join(root, "RESULT.TXT")
        host = Host(root)

        def ours(request):
            remove(result)
            seconds = host.request(request + f"\nRESULTFILE={result}")
            if seconds is None:
                sys.exit("the request did not finish")
            with open(result, "rb") as f:
                answer = f.read()
            if answer != b"RESULT=OK\r\n":
                sys.exit(f"the request failed: {answer!r}")
            return seconds

        try:
            packing = ([], [])
            unpacking = ([], [])
            for _ in range(RUNS):
                remove(ours_zip)
                packing[0].append(ours(f"COMMAND=ZIP\nDIRECTORY={source}\nFILENAME={ours_zip}\nRECURSE=1\n"
                                       "STOREPATH=1"))
                remove(theirs_zip)
                packing[1].append(timed(["zip", "-r", "-6", "-q", theirs_zip, "."], cwd=source))
            report("ZIP", *packing)
            print(f"  archive size: ours {os.path.getsize(ours_zip) >> 20} MiB, "
                  f"Info-ZIP {os.path.getsize(theirs_zip) >> 20} MiB", flush=True)
            for _ in range(RUNS):
                remove(ours_out)
                unpacking[0].append(ours(f"COMMAND=UNZIP\nDIRECTORY={ours_out}\nFILENAME={theirs_zip}\n"
                                         "RESTOREPATH=1"))
                remove(theirs_out)
                unpacking[1].append(timed(["unzip", "-q", theirs_zip, "-d", theirs_out]))
            report("UNZIP", *unpacking)
            if not same_tree(source, ours_out) or not same_tree(source, theirs_out):
                sys.exit("an unpacked tree differs from the source")
            if subprocess.run(["unzip", "-tq", ours_zip], stdout=subprocess.DEVNULL).returncode != 0:
                sys.exit("our archive does not pass unzip -t")
        finally:
            host.stop()


if __name__ == "__main__":
    main()
