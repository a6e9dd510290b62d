#!/usr/bin/env python3
"""Downloads of the built program against curl, side by side in one run, from a local nginx.

Starts nginx on 127.0.0.1 serving a temporary folder and tessvar on a temporary work folder;
requests are timed from the moment the request file appears until the program has deleted it,
the outside tool from its start to its end. Ours and theirs take turns, and the best of RUNS
counts. Prints each pair and the ratio theirs / ours (1.0 = as fast; target >= 0.9):

  FTPGET      256 MiB of random bytes, against curl -o
  FTPRECEIVE  64 MiB of Czech UTF-8 text, against curl | iconv -f UTF-8 -t CP1250

Usage: bench/transfer_commands.py [path/to/tessvar]   (default: build/src/host/tessvar)
Environment: RUNS (default 5).
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from file_commands import CZECH, Host, best_of_turns, report, same, tool


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nginx(root, folder):
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    for _ in range(5):
        port = free_port()
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off; master_process off; worker_processes 1;
pid {folder}/nginx.pid; error_log {folder}/error.log;
events {{ worker_connections 64; }}
http {{ access_log off; client_body_temp_path {folder}; proxy_temp_path {folder};
 fastcgi_temp_path {folder}; uwsgi_temp_path {folder}; scgi_temp_path {folder};
 default_type application/octet-stream; sendfile on;
 server {{ listen 127.0.0.1:{port}; root {root}; }} }}
""")
        server = subprocess.Popen([nginx, "-p", folder, "-c", conf, "-e", os.path.join(folder, "error.log")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                return server, port
            except OSError:
                time.sleep(0.05)
        server.kill()
        server.wait()
    sys.exit("nginx does not start")


def remover(path):
    return lambda: os.path.exists(path) and os.unlink(path)


def download(host, tmp, port):
    source = os.path.join(tmp, "site", "data.bin")
    with open(source, "wb") as f:
        for _ in range(256):
            f.write(os.urandom(1 << 20))
    url = f"http://127.0.0.1:{port}/data.bin"
    ours_path, theirs_path = os.path.join(tmp, "ours.bin"), os.path.join(tmp, "theirs.bin")
    # Each run writes a new file: replacing an existing one would add a sync that curl does not do.
    ours, theirs = best_of_turns(lambda: host.request(f"COMMAND=FTPGET\nHTTP={url}\nFILE={ours_path}"),
                                 lambda: tool(["curl", "-s", "-o", theirs_path, url]),
                                 remover(ours_path), remover(theirs_path))
    same(ours_path, source)
    same(theirs_path, source)
    report("FTPGET 256 MiB", ours, "curl -o", theirs)
    for path in (source, ours_path, theirs_path):
        os.unlink(path)


def receive(host, tmp, port):
    source = os.path.join(tmp, "site", "text.txt")
    line = CZECH.replace("\r\n", "\n").encode()
    with open(source, "wb") as f:
        block = line * ((1 << 20) // len(line))
        for _ in range(64):
            f.write(block)
    url = f"http://127.0.0.1:{port}/text.txt"
    ours_path, theirs_path = os.path.join(tmp, "ours.txt"), os.path.join(tmp, "theirs.txt")
    ours, theirs = best_of_turns(
        lambda: host.request(f"COMMAND=FTPRECEIVE\nHTTP={url}\nFILE={ours_path}"),
        lambda: tool(f"curl -s '{url}' | iconv -f UTF-8 -t CP1250 > '{theirs_path}'"),
        remover(ours_path), remover(theirs_path))
    expected = CZECH.encode("cp1250")
    with open(ours_path, "rb") as f:
        start = f.read(len(expected))
    if start != expected or os.path.getsize(ours_path) != os.path.getsize(source) // len(line) * len(expected):
        sys.exit("FTPRECEIVE wrote something else than CP1250 lines: the timings mean nothing")
    report("FTPRECEIVE 64 MiB", ours, "curl | iconv", theirs)


def main():
    with tempfile.TemporaryDirectory(prefix="tessvar-bench-") as tmp:
        os.makedirs(os.path.join(tmp, "site"))
        os.makedirs(os.path.join(tmp, "nginx"))
        server, port = start_nginx(os.path.join(tmp, "site"), os.path.join(tmp, "nginx"))
        os.environ["TESSVAR_ANSI_CODEPAGE"] = "1250"
        os.environ["no_proxy"] = os.environ["NO_PROXY"] = "127.0.0.1"
        host = Host(tmp)
        try:
            download(host, tmp, port)
            receive(host, tmp, port)
        finally:
            host.stop()
            server.kill()
            server.wait()


if __name__ == "__main__":
    main()
