#!/usr/bin/env python3
"""Processor time of the built program while a card payment waits for the terminal.

Starts tessvar on a temporary work folder with COM1 on a pseudo-terminal, plays the terminal's
side of a payment up to the card (handshake, payment request acknowledged), and then leaves the
line silent for the wait. Over that wait it measures the program's processor time, and, in the
same window, that of two outside references: `sleep` and a `cat` reading a silent pseudo-terminal.
Then it ends the payment with an accepted result and checks the result file.

Usage: bench/payment_wait.py [path/to/tessvar] [seconds]
Target: under 1 % of one core while the payment waits.
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import tty

from benchhost import BINARY, end_tessvar

SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
STX, ETX, ENQ, ACK = b"\x02", b"\x03", b"\x05", b"\x06"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def frame(message):
    body = message + ETX
    lrc = 0
    for b in body:
        lrc ^= b
    return STX + body + bytes([lrc])


def read_until(fd, done, timeout=30):
    got = b""
    deadline = time.monotonic() + timeout
    while not done(got):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            sys.exit(f"the terminal waited in vain; it got {got!r}")
        got += os.read(fd, 4096)
    return got


def pty_pair():
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave, os.ttyname(slave)


def reference(command):
    """Starts an outside command for the wait; returns a function that ends it and gives its
    processor seconds."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL)

    def finish():
        process.terminate()
        _, _, usage = os.wait4(process.pid, 0)
        return usage.ru_utime + usage.ru_stime

    return finish


def serve(work, env):
    program = subprocess.Popen([BINARY, "-P" + work], env=env)
    probe = os.path.join(work, "TESSVAR", "probe.PAR")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and program.poll() is None:
        if os.path.isdir(os.path.dirname(probe)):
            if not os.path.exists(probe):
                with open(probe + ".tmp", "wb") as f:
                    f.write(b"COMMAND=STATISTIKA\r\n")
                os.rename(probe + ".tmp", probe)
            time.sleep(0.2)
            if not os.path.exists(probe):
                return program
        time.sleep(0.05)
    sys.exit("tessvar does not serve its request folder")


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as root:
        work, runtime = os.path.join(root, "work"), os.path.join(root, "runtime")
        os.makedirs(work)
        os.makedirs(runtime, mode=0o700)
        master, slave, device = pty_pair()
        quiet_master, quiet_slave, quiet_device = pty_pair()
        result = os.path.join(work, "TESSVAR", "VYSL.TXT")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, TESSVAR_COM1=device,
                   TESSVAR_MSGBOX_LOG=os.path.join(root, "msgbox.log"))
        program = serve(work, env)
        try:
            request = os.path.join(work, "TESSVAR", "PAY.PAR")
            with open(request + ".tmp", "wb") as f:
                f.write(b"COMMAND=PLATTERMCSPOR\r\nCASTKA=12345\r\nRESULTFILE=" + result.encode() + b"\r\n")
            os.rename(request + ".tmp", request)
            read_until(master, lambda got: got.endswith(b"B1D\r"))
            os.write(master, ENQ)
            read_until(master, lambda got: ETX in got and not got.endswith(ETX))
            os.write(master, ACK)

            time.sleep(1)  # the dialog is up and the attempt waits for the card
            sleeper = reference(["sleep", str(SECONDS + 5)])
            reader = reference(["cat", quiet_device])
            before = cpu_seconds(program.pid)
            time.sleep(SECONDS)
            ours = cpu_seconds(program.pid) - before
            theirs = {"sleep": sleeper(), "cat on a pseudo-terminal": reader()}

            os.write(master, frame(b"RSC00TERM0001xxxxx00yyyyyyA1B2C32026121217150000"))
            read_until(master, lambda got: got.endswith(b"\x10\x04"))
            deadline = time.monotonic() + 30
            while os.path.exists(request) and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(result, "rb") as f:
                if not f.read().startswith(b"RESULT=OK\r\n"):
                    sys.exit("the payment did not end as accepted")

            print(f"processor time while a payment waits {SECONDS:.0f} s for the terminal:")
            print(f"  tessvar: {ours:.3f} s = {100 * ours / SECONDS:.3f} % of one core (target < 1 %)")
            for name, used in theirs.items():
                ratio = f"{ours / used:.1f}x" if used > 0 else "n/a (it used none)"
                print(f"  {name}: {used:.3f} s = {100 * used / SECONDS:.3f} % of one core; tessvar/{name}: {ratio}")
            if ours / SECONDS >= 0.01:
                sys.exit("over the target")
        finally:
            end_tessvar(program, work, env)
            for fd in (master, slave, quiet_master, quiet_slave):
                os.close(fd)


if __name__ == "__main__":
    main()
