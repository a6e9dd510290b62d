#!/usr/bin/env python3
"""Peak memory of CHECKVAT and CHECKPLATCE beside the length of the list, through the built program.

Starts the register services of tests/support (TLS with their test CA) and, for each command and
each list length, a fresh tessvar on a temporary work folder; writes a list of Czech partners in
code page 1250 (a number, a name and an address per line), drops the request and waits until it
is done. Prints the list's lines and size, the program's peak resident memory (VmHWM) while
serving the request, its resident memory when idle before it, the time taken and the lines of the
result file. The outside reference is the idle program itself: a peak that stays near it, whatever
the length, is memory independent of the list.

Usage: bench/list_memory.py [path/to/tessvar] [lines ...]   (default: 10000 100000 1000000)
Target: the peak beyond the idle program does not grow with the list.
"""
import os
import shutil
import sys
import tempfile
import time

from register_checks import drop_request, register_services, start_tessvar, wait_gone

SIZES = [int(a) for a in sys.argv[2:]] or [10000, 100000, 1000000]
COMMANDS = (("CHECKVAT", b"COMMAND=CHECKVAT\r\nFILE=LIST.TXT\r\nTYPE=BU\r\n", "LIST.TXT"),
            ("CHECKPLATCE", b"COMMAND=CHECKPLATCE\r\nFILE=LIST.TXT\r\n", "LIST.DIC"))


def status_kb(pid, field):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def partner_list(lines):
    return b"".join(b"CZ%08d\x07Firma %d s.r.o.\x07D\xe1vkov\xe1 %d, \x8atramberk\r\n"
                    % (10000000 + i, i, i % 1000) for i in range(lines))


def run_one(tmp, folder, base, command, lines):
    """One command on a list of that many lines in a fresh program: (list bytes, idle kB, peak kB, s, results)."""
    _, request, result = command
    run = tempfile.mkdtemp(dir=tmp)
    program, work = start_tessvar(run, folder, base, TESSVAR_ANSI_CODEPAGE="1250")
    try:
        listed = partner_list(lines)
        with open(os.path.join(work, "TESSVAR", "LIST.TXT"), "wb") as f:
            f.write(listed)
        idle = status_kb(program.pid, "VmRSS")
        start = time.perf_counter()
        wait_gone(drop_request(work, "CHECK.PAR", request), 3600)
        elapsed = time.perf_counter() - start
        peak = status_kb(program.pid, "VmHWM")
        path = os.path.join(work, "TESSVAR", result)
        done = 0
        if os.path.exists(path):
            with open(path, "rb") as f:
                done = f.read().count(b"#RESULT:")
        return len(listed), idle, peak, elapsed, done
    finally:
        program.terminate()
        program.wait()
        shutil.rmtree(run, ignore_errors=True)


def main():
    with tempfile.TemporaryDirectory() as tmp, register_services(tmp) as (folder, base):
        print("%-12s %9s %9s %10s %10s %10s %9s %9s" % ("command", "lines", "list MB", "idle MB", "peak MB",
                                                        "beyond MB", "seconds", "results"))
        for command in COMMANDS:
            for lines in SIZES:
                size, idle, peak, elapsed, done = run_one(tmp, folder, base, command, lines)
                print("%-12s %9d %9.1f %10.1f %10.1f %10.1f %9.1f %9d" % (
                    command[0], lines, size / 1e6, idle / 1024, peak / 1024, (peak - idle) / 1024, elapsed,
                    done), flush=True)
                if os.path.exists(os.path.join(folder, "received.jsonl")):
                    os.remove(os.path.join(folder, "received.jsonl"))


if __name__ == "__main__":
    main()
