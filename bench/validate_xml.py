#!/usr/bin/env python3
"""VALIDATEXML of the built program against xmllint --noout --schema, side by side in one run.

Generates a document of about MIB MiB (default 50) for the test schema tests/data/xml/order.xsd,
times the request from the moment the request file appears until the program has deleted it, and
xmllint from its start to its end. Ours and theirs take turns, the best of RUNS counts. Prints
each time and the ratio theirs / ours (1.0 = as fast; target >= 0.9), and the program's peak
resident memory during the runs. Both verdicts must be "valid".

Usage: bench/validate_xml.py [path/to/tessvar] [MiB]   (defaults: build/src/host/tessvar, 50)
Environment: RUNS (default 5).
"""
import os
import subprocess
import sys
import tempfile

from benchhost import ROOT
from file_commands import Host, tool

MIB = int(sys.argv[2]) if len(sys.argv) > 2 else 50
RUNS = int(os.environ.get("RUNS", "5"))
SCHEMA = os.path.join(ROOT, "tests", "data", "xml", "order.xsd")


def generate(path):
    item = "  <Item>Šroubek č. %07d</Item>\n"  # 17 characters: ItemName allows 20
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Order xmlns="urn:tessvar:test:order">\n')
        size, n = 0, 0
        while size < MIB << 20:
            line = item % n
            f.write(line)
            size += len(line.encode())
            n += 1
        f.write("  <Count>%d</Count>\n</Order>\n" % n)


def main():
    with tempfile.TemporaryDirectory() as root:
        document = os.path.join(root, "big.xml")
        generate(document)
        response = os.path.join(root, "out.txt")
        host = Host(root)
        try:
            ours, theirs = [], []
            host.reset_peak()
            for _ in range(RUNS):
                seconds = host.request(f"COMMAND=VALIDATEXML\nXMLFILE={document}\nXSD={SCHEMA}\n"
                                       f"RESPONSE={response}")
                if seconds is None:
                    sys.exit("VALIDATEXML did not finish")
                with open(response, "rb") as f:
                    if f.read() != b"VALIDACE=OK\r\n":
                        sys.exit("VALIDATEXML did not find the document valid")
                ours.append(seconds)
                theirs.append(tool(["sh", "-c", f"xmllint --noout --schema {SCHEMA} {document} 2>/dev/null"]))
            print(f"VALIDATEXML {MIB} MiB: ours {min(ours):.3f} s, xmllint {min(theirs):.3f} s, "
                  f"ratio {min(theirs) / min(ours):.2f}, peak {host.peak_kib() // 1024} MiB")
        finally:
            host.stop()


if __name__ == "__main__":
    main()
