#!/usr/bin/env python3
"""ZIP and UNZIP of the built program against Info-ZIP, side by side in one run.

Two trees, three quarters of their files text-like records (compressible) and one quarter random
bytes:

  big    about MIB MiB (default 512) in files from a few KiB to some MiB
  small  SMALL_FILES files (default 20,000) of 128 B to 4 KiB, in 40 folders

Then for each tree, taking turns, RUNS times each:

  ZIP    the tree with RECURSE and STOREPATH, without CHECK, against  zip -r -6 -q
  UNZIP  Info-ZIP's archive of the tree with RESTOREPATH, against  unzip -q

ours once without and once with a PROGRESSFILE (Info-ZIP writes none). Ours is timed from the
moment the request file appears until the program has deleted it, theirs from its start to its
end; every archive and target folder is removed before each run. Prints the median times, the
ratio ours / Info-ZIP as min, median and max over the runs (1.0 = as fast; target <= 1.0) and the
ratio of the best times (the steadiest on a busy machine). The results must be "RESULT=OK", the
progress file must hold a line per file, and the unpacked trees must equal the source. With
TMPDIR on a tmpfs (/dev/shm) the disk's write-back stays out of the times, which leaves the
per-file costs to compare.

Usage: bench/zip_throughput.py [path/to/tessvar] [MiB]   (defaults: build/src/host/tessvar, 512)
Environment: RUNS (default 3), TREES (default "big,small"), SMALL_FILES (default 20000), TMPDIR
(where the trees go; it needs about 3.5 x MiB free).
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
TREES = os.environ.get("TREES", "big,small").split(",")
SMALL_FILES = int(os.environ.get("SMALL_FILES", "20000"))


def text_block(size, rng):
    words = ["faktura", "Šroubek", "dodávka", "Příjemka", "sklad", "účet", "DPH", "zboží", "cena", "kč"]
    lines, total = [], 0
    while total < size:
        line = "%08d;%s %s;%d,%02d;%s\r\n" % (rng.randrange(10 ** 8), rng.choice(words), rng.choice(words),
                                               rng.randrange(100000), rng.randrange(100), rng.choice(words))
        lines.append(line)
        total += len(line.encode())
    return "".join(lines).encode()[:size]


def generate(root, small):
    """The tree (small: SMALL_FILES small files); returns its size in bytes and its file count."""
    rng = random.Random(21)
    text = text_block(8 << 20, rng)
    total, n = 0, 0
    while (n < SMALL_FILES) if small else (total < MIB << 20):
        folder = os.path.join(root, "ROK%02d" % (n % 8), "MESIC%02d" % (n % (5 if small else 12)))
        os.makedirs(folder, exist_ok=True)
        if small:
            size = rng.choice([128, 512, 1 << 10, 2 << 10, 4 << 10])
        else:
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
    return total, n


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
    ratios = [o / t for o, t in zip(ours, theirs)]
    print(f"  {name}: ours median {statistics.median(ours):.2f} s, Info-ZIP median "
          f"{statistics.median(theirs):.2f} s; ours / Info-ZIP min {min(ratios):.2f}, median "
          f"{statistics.median(ratios):.2f}, max {max(ratios):.2f}; best times {min(ours):.2f} s / "
          f"{min(theirs):.2f} s = {min(ours) / min(theirs):.2f}", flush=True)


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().count(b"\r\n")


def bench_tree(host, root, small):
    source = os.path.join(root, "DATA")
    size, files = generate(source, small)
    print(f"{'small' if small else 'big'} tree: {files} files, {size >> 20} MiB", flush=True)
    ours_zip, theirs_zip = os.path.join(root, "OURS.ZIP"), os.path.join(root, "THEIRS.ZIP")
    ours_out, theirs_out = os.path.join(root, "OUT1"), os.path.join(root, "OUT2")
    result, progress = os.path.join(root, "RESULT.TXT"), os.path.join(root, "PROGRESS.TXT")

    def ours(request, with_progress):
        remove(result)
        if with_progress:
            request += f"\nPROGRESSFILE={progress}"
        seconds = host.request(request + f"\nRESULTFILE={result}")
        if seconds is None:
            sys.exit("the request did not finish")
        with open(result, "rb") as f:
            answer = f.read()
        if answer != b"RESULT=OK\r\n":
            sys.exit(f"the request failed: {answer!r}")
        if with_progress and lines_of(progress) != files:
            sys.exit(f"the progress file holds {lines_of(progress)} lines for {files} files")
        return seconds

    packing = ([], [], [])
    unpacking = ([], [], [])
    for _ in range(RUNS):
        for with_progress in (False, True):
            remove(ours_zip)
            packing[with_progress].append(ours(f"COMMAND=ZIP\nDIRECTORY={source}\nFILENAME={ours_zip}\n"
                                               "RECURSE=1\nSTOREPATH=1", with_progress))
        remove(theirs_zip)
        packing[2].append(timed(["zip", "-r", "-6", "-q", theirs_zip, "."], cwd=source))
    report("ZIP", packing[0], packing[2])
    report("ZIP with a progress file", packing[1], packing[2])
    print(f"  archive size: ours {os.path.getsize(ours_zip) >> 20} MiB, "
          f"Info-ZIP {os.path.getsize(theirs_zip) >> 20} MiB", flush=True)
    for _ in range(RUNS):
        for with_progress in (False, True):
            remove(ours_out)
            unpacking[with_progress].append(ours(f"COMMAND=UNZIP\nDIRECTORY={ours_out}\n"
                                                 f"FILENAME={theirs_zip}\nRESTOREPATH=1", with_progress))
        remove(theirs_out)
        unpacking[2].append(timed(["unzip", "-q", theirs_zip, "-d", theirs_out]))
    report("UNZIP", unpacking[0], unpacking[2])
    report("UNZIP with a progress file", unpacking[1], unpacking[2])
    if not same_tree(source, ours_out) or not same_tree(source, theirs_out):
        sys.exit("an unpacked tree differs from the source")
    if subprocess.run(["unzip", "-tq", ours_zip], stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("our archive does not pass unzip -t")
    for path in (source, ours_zip, theirs_zip, ours_out, theirs_out):
        remove(path)


def main():
    with tempfile.TemporaryDirectory() as root:
        host = Host(root)
        try:
            for tree in TREES:
                bench_tree(host, root, tree == "small")
        finally:
            host.stop()


if __name__ == "__main__":
    main()
