"""A local web server for the download and post commands: files of a folder with and without an
announced size, any status line, an answer cut short, a slow answer and a record of every request.

  /files/NAME           the file, with Content-Length
  /chunked/NAME         the file in chunks, no size announced
  /status/CODE/REASON   "HTTP/1.1 CODE REASON" (REASON may be empty) with a short body
  /continue/NAME        an interim "100 Continue" before the file
  /cut                  announces 100000 bytes, sends 5000 and closes
  /slow                 announces 4 MB, sends 4 KiB every 50 ms (about 50 s in all, each pause
                        far within the client's 30 s connect and 60 s stall limits)
  /endless              no size announced, 64 KiB pieces without end until the client goes
  /silent               (GET or POST) takes the request and never answers
  POST anything else    recorded with its body (latin-1), answered "OK"
"""
import argparse
import os
import time
import urllib.parse

from peerserver import PeerHandler, PeerServer

BODY = b"not this body\r\n"


class Handler(PeerHandler):
    def note(self, body=b""):
        self.server.record({"method": self.command, "path": self.path,
                            "headers": {k.lower(): v for k, v in self.headers.items()},
                            "body": body.decode("latin-1")})

    def file(self, name):
        with open(os.path.join(self.server.root, urllib.parse.unquote(name)), "rb") as f:
            return f.read()

    def plain(self, data, status=200, reason=None, headers=()):
        self.send_response(status, reason)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.note()
        parts = self.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if kind == "files":
            self.plain(self.file(rest))
        elif kind == "chunked":
            data = self.file(rest)
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 65536):
                piece = data[i:i + 65536]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif kind == "status":
            code, _, reason = rest.partition("/")
            reason = urllib.parse.unquote(reason)
            headers = [("Location", "/files/a.bin")] if code.startswith("3") else []
            # send_response would put a standard phrase in place of an empty one.
            self.log_request(int(code))
            self.send_response_only(int(code), reason if reason else "")
            self.send_header("Content-Length", str(len(BODY)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(BODY)
        elif kind == "continue":
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.plain(self.file(rest))
        elif kind == "cut":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 5000)
            self.wfile.flush()
            self.close_connection = True
        elif kind == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(4000000))
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"s" * 4096)
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
            self.close_connection = True
        elif kind == "endless":
            self.send_response(200)
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"e" * 65536)
            except OSError:
                pass
            self.close_connection = True
        elif kind == "silent":
            self.silent()
        else:
            self.plain(b"missing\r\n", 404)

    def silent(self):
        """Holds the connection open without a byte until the client goes (or ten minutes)."""
        self.connection.settimeout(600)
        try:
            self.connection.recv(1)
        except OSError:
            pass
        self.close_connection = True

    def do_POST(self):
        self.note(self.read_body())
        if self.path.startswith("/silent"):
            self.silent()
        else:
            self.plain(b"thanks")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = PeerServer(Handler, args.record, args.cert, args.key)
    server.root = args.root
    server.serve()


if __name__ == "__main__":
    main()
