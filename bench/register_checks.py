#!/usr/bin/env python3
"""CHECKVAT of a 1000-line list through the built program against local register services.

Starts the register services of tests/support (TLS with their test CA, answering at once) and
tessvar on a temporary work folder, then runs one CHECKVAT of 1000 lines, Czech and EU numbers
alternating, so that every line is one service call (500 to VIES, 500 to the Czech register).
Then the outside reference: curl sends the very envelopes that tessvar sent, over one kept
connection per service, in the same run. Prints lines per second, the total time beside the
services' own time, and the overhead per call of each.

Usage: bench/register_checks.py [path/to/tessvar] [lines]
Target: our overhead <= 1 ms per service call.
"""
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time

from benchhost import BINARY, ROOT

LINES = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
SERVICES = os.path.join(ROOT, "tests", "support", "register_services.py")


@contextlib.contextmanager
def register_services(tmp):
    """The register services with their folder in tmp, while the block runs: (folder, base address)."""
    folder = os.path.join(tmp, "services")
    services = subprocess.Popen(["/usr/bin/python3", SERVICES, folder], stdout=subprocess.PIPE)
    try:
        line = services.stdout.readline().decode()
        if not line.startswith("PORT "):
            sys.exit("the register services did not start")
        yield folder, "https://127.0.0.1:%d" % int(line.split()[1])
    finally:
        services.terminate()
        services.wait()


def drop_request(work, name, text):
    staging = os.path.join(work, name + ".tmp")
    with open(staging, "wb") as f:
        f.write(text)
    target = os.path.join(work, "TESSVAR", name)
    os.rename(staging, target)
    return target


def wait_gone(path, seconds):
    deadline = time.monotonic() + seconds
    while os.path.exists(path):
        if time.monotonic() > deadline:
            sys.exit("tessvar did not finish " + os.path.basename(path))
        time.sleep(0.001)


def wait_serving(work, program):
    """Drops probes until one is executed: the program clears old requests when it starts."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and program.poll() is None:
        if os.path.isdir(os.path.join(work, "TESSVAR")):
            probe = drop_request(work, "probe.PAR", b"COMMAND=STATISTIKA\r\n")
            for _ in range(100):
                if not os.path.exists(probe):
                    return
                time.sleep(0.002)
        time.sleep(0.05)
    sys.exit("tessvar does not serve its request folder")


def received(folder):
    with open(os.path.join(folder, "received.jsonl"), encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def start_tessvar(tmp, folder, base, **extra):
    """tessvar on a work folder in tmp, asking the services at base, once it serves: (program, work)."""
    work = os.path.join(tmp, "work")
    runtime = os.path.join(tmp, "runtime")
    os.makedirs(work)
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
               TESSVAR_VIES_URL=base + "/vies", TESSVAR_DPH_URL=base + "/dph",
               TESSVAR_ISIR_URL=base + "/isir", SSL_CERT_FILE=os.path.join(folder, "ca.pem"),
               TESSVAR_MSGBOX_LOG=os.path.join(tmp, "msgbox.log"), TESSVAR_REPORT_AUTOCLOSE="1", **extra)
    program = subprocess.Popen([BINARY, "-P" + work], env=env)
    try:
        wait_serving(work, program)
    except BaseException:
        program.terminate()
        program.wait()
        raise
    return program, work


def run_tessvar(tmp, folder, base):
    program, work = start_tessvar(tmp, folder, base)
    try:
        lines = b"".join((b"CZ%08d\x07Firma %d\r\n" % (10000000 + i, i)) if i % 2 == 0 else
                         (b"DE%09d\x07Firma %d\r\n" % (100000000 + i, i)) for i in range(LINES))
        with open(os.path.join(work, "TESSVAR", "LIST.TXT"), "wb") as f:
            f.write(lines)
        start = time.perf_counter()
        wait_gone(drop_request(work, "CHECK.PAR", b"COMMAND=CHECKVAT\r\nFILE=LIST.TXT\r\n"), 120)
        elapsed = time.perf_counter() - start
        with open(os.path.join(work, "TESSVAR", "LIST.TXT"), "rb") as f:
            done = f.read().count(b"#RESULT:")
        if done != LINES:
            sys.exit("CHECKVAT annotated %d of %d lines" % (done, LINES))
        return elapsed
    finally:
        program.terminate()
        program.wait()


def run_curl(tmp, folder, base, calls):
    """The same envelopes with curl: one process per service, one connection each."""
    total = 0.0
    for service in ("vies", "dph"):
        config = os.path.join(tmp, service + ".curl")
        with open(config, "w") as f:
            first = True
            for i, call in enumerate(c for c in calls if c["path"] == "/" + service):
                body = os.path.join(tmp, "%s%d.xml" % (service, i))
                with open(body, "w", encoding="utf-8") as b:
                    b.write(call["body"])
                if not first:
                    f.write("next\n")
                first = False
                f.write('url = "%s/%s"\ncacert = "%s"\nheader = "Content-Type: text/xml; charset=utf-8"\n'
                        'header = "SOAPAction: %s"\ndata-binary = "@%s"\noutput = "/dev/null"\n'
                        % (base, service, os.path.join(folder, "ca.pem"),
                           call["action"].replace('"', '\\"'), body))
        start = time.perf_counter()
        subprocess.run(["curl", "-sS", "--fail", "-K", config], check=True)
        total += time.perf_counter() - start
    return total


def main():
    with tempfile.TemporaryDirectory() as tmp, register_services(tmp) as (folder, base):
        ours = run_tessvar(tmp, folder, base)
        calls = received(folder)
        ours_service = sum(c["ms"] for c in calls) / 1000.0
        os.remove(os.path.join(folder, "received.jsonl"))
        theirs = run_curl(tmp, folder, base, calls)
        theirs_service = sum(c["ms"] for c in received(folder)) / 1000.0
    n = len(calls)
    ours_overhead = (ours - ours_service) / n * 1000.0
    theirs_overhead = (theirs - theirs_service) / n * 1000.0
    print("CHECKVAT, %d lines, %d service calls" % (LINES, n))
    print("  tessvar: %.3f s total, services' own time %.3f s, %.0f lines/s, %.3f ms per call beyond the services"
          % (ours, ours_service, LINES / ours, ours_overhead))
    print("  curl:    %.3f s total, services' own time %.3f s, %.3f ms per call beyond the services"
          % (theirs, theirs_service, theirs_overhead))
    print("  ratio tessvar/curl total time: %.2f (target: our overhead <= 1 ms per call: %s)"
          % (ours / theirs, "met" if ours_overhead <= 1.0 else "NOT met"))


if __name__ == "__main__":
    main()
