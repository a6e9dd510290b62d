#!/usr/bin/python3
"""A local HTTP(S) peer for the SOAP transport tests.

Listens on 127.0.0.1 on a port the system picks and prints "PORT <n>" when it is ready. Every
request is appended to the record file as one JSON line (client port, method, path, headers, body
in Base64) before it is answered. The answers follow the script file, a JSON list of actions taken
one per request (the last one repeats):

  {"status": 200, "body": "...", "delay": 0.5, "keep": true}   answer (after the delay)
  {"silent": true}   never answer, hold the connection until the client leaves
  {"close": true}    close the connection without answering
  {"reset": true}    reset the connection without answering

--cert/--key switch TLS on; --tls13-only refuses every older protocol; --stall-handshake accepts
connections and never starts TLS (nor reads anything).
"""
import argparse
import base64
import json
import socket
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Peer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, args):
        super().__init__(("127.0.0.1", 0), Handler)
        self.args = args
        self.lock = threading.Lock()
        self.count = 0
        with open(args.script, encoding="utf-8") as f:
            self.script = json.load(f) or [{}]
        self.context = None
        if args.cert:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(args.cert, args.key)
            if args.tls13_only:
                self.context.minimum_version = ssl.TLSVersion.TLSv1_3

    def finish_request(self, request, client_address):
        if self.args.stall_handshake:
            hold(request)
            return
        if self.context:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that went away is part of the tests

    def take(self, entry):
        with self.lock:
            action = self.script[min(self.count, len(self.script) - 1)]
            self.count += 1
            with open(self.args.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
        return action


def hold(sock):
    """Waits until the client closes or resets the connection."""
    try:
        while sock.recv(4096):
            pass
    except OSError:
        pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        action = self.server.take({
            "client_port": self.client_address[1],
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": base64.b64encode(body).decode("ascii"),
        })
        time.sleep(action.get("delay", 0))
        if action.get("silent"):
            hold(self.connection)
            self.close_connection = True
            return
        if action.get("reset"):
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        if action.get("close"):
            self.close_connection = True
            return
        payload = action.get("body", "").encode("utf-8")
        self.send_response(action.get("status", 200))
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        if not action.get("keep", True):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(payload)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls13-only", action="store_true")
    parser.add_argument("--stall-handshake", action="store_true")
    peer = Peer(parser.parse_args())
    print("PORT", peer.server_address[1], flush=True)
    peer.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
