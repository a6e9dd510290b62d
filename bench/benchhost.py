"""What the benchmarks share: the built program (first argument, else build/src/host/tessvar),
how a running one is known to serve and is ended, and the inotify floor program."""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BINARY = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "src", "host", "tessvar")


def end_tessvar(program, work, env):
    """Asks the instance of the work folder to end (-Q) and waits for it; kills it if it stays."""
    subprocess.run([BINARY, "-Q", "-P" + work], env=env, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()


def serving(requests, staging, request, alive):
    """Waits until a probe request is taken: from then on the folder is watched."""
    deadline = time.monotonic() + 30
    probe = os.path.join(requests, "probe.PAR")
    staged = os.path.join(staging, "probe.PAR")
    while time.monotonic() < deadline and alive():
        if os.path.isdir(requests):
            with open(staged, "wb") as f:
                f.write(request)
            os.rename(staged, probe)
            for _ in range(200):
                if not os.path.exists(probe):
                    return
                time.sleep(0.002)
        time.sleep(0.05)
    sys.exit(f"nothing serves {requests}")


def build_floor(root):
    """bench/inotify_floor.c built into root: the least a request server can do."""
    floor = os.path.join(root, "inotify_floor")
    subprocess.run(["cc", "-O2", "-o", floor, os.path.join(ROOT, "bench", "inotify_floor.c")], check=True)
    return floor
