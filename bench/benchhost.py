"""What the benchmarks share: the built program (first argument, else build/src/host/tessvar) and
how a running one is ended."""
import os
import subprocess
import sys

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
