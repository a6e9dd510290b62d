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
  {"trickle": 0.2, "body": "..."}   the body one byte per 0.2 s, its length announced
  {"endless": true, "body": "..."}   the body and then blanks without end, chunked

--cert/--key switch TLS on; --tls13-only refuses every older protocol; --stall-handshake accepts
connections and never starts TLS (nor reads anything).
"""
import argparse
import base64
import json
import sys
import time

from peerserver import PeerHandler, PeerServer


class Peer(PeerServer):
    def __init__(self, args):
        super().__init__(Handler, args.record, args.cert, args.key, args.tls13_only)
        self.stall_handshake = args.stall_handshake
        self.count = 0
        with open(args.script, encoding="utf-8") as f:
            self.script = json.load(f) or [{}]

    def finish_request(self, request, client_address):
        if self.stall_handshake:
            hold(request)
            return
        super().finish_request(request, client_address)

    def take(self, entry):
        """Records the request and gives the script's action for it."""
        with self.lock:
            self.record(entry)
            action = self.script[min(self.count, len(self.script) - 1)]
            self.count += 1
        return action


def hold(sock):
    """Waits until the client closes or resets the connection."""
    try:
        while sock.recv(4096):
            pass
    except OSError:
        pass


class Handler(PeerHandler):
    def do_POST(self):
        body = self.read_body()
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
            self.reset()
            return
        if action.get("close"):
            self.close_connection = True
            return
        if "trickle" in action:
            self.send_trickle(action.get("status", 200), action.get("body", "").encode("utf-8"),
                              action["trickle"])
            return
        if action.get("endless"):
            self.send_endless(action.get("status", 200), action.get("body", "").encode("utf-8"))
            return
        headers = []
        if not action.get("keep", True):
            headers.append(("Connection", "close"))
            self.close_connection = True
        self.send_xml(action.get("status", 200), action.get("body", "").encode("utf-8"), headers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls13-only", action="store_true")
    parser.add_argument("--stall-handshake", action="store_true")
    Peer(parser.parse_args()).serve()


if __name__ == "__main__":
    sys.exit(main())
