"""What the local test peers share: a threaded HTTP(S) server on 127.0.0.1 on a port the system
picks, TLS with a test certificate (optionally TLS 1.3 only), requests recorded as JSON lines, and
the "PORT <n>" line that tells the test where to connect.
"""
import json
import socket
import ssl
import struct
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class PeerServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, handler, record, cert=None, key=None, tls13_only=False):
        super().__init__(("127.0.0.1", 0), handler)
        self.record_file = record
        self.lock = threading.RLock()  # a peer may hold it around record() to keep its own state in step
        self.context = None
        if cert:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(cert, key)
            if tls13_only:
                self.context.minimum_version = ssl.TLSVersion.TLSv1_3

    def finish_request(self, request, client_address):
        # The answer's head and body go out in separate writes: without this the body would wait
        # for the client's delayed acknowledgement.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.context:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # a client that went away is part of the tests

    def record(self, entry):
        """Appends the entry to the record file as one JSON line."""
        with self.lock, open(self.record_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def serve(self):
        print("PORT", self.server_address[1], flush=True)
        self.serve_forever()


class PeerHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def reset(self):
        """Resets the connection instead of answering."""
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def send_xml(self, status, payload, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(payload)

    def send_trickle(self, status, payload, interval):
        """Answers with the whole length announced and then one byte of the body per interval."""
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        try:
            for i in range(len(payload)):
                self.wfile.write(payload[i:i + 1])
                self.wfile.flush()
                time.sleep(interval)
        except OSError:
            pass
        self.close_connection = True

    def send_endless(self, status, head):
        """Answers head and then chunks of blanks without end, until the client leaves."""
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b" " * 65536
        try:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(head), head))
            while True:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
        except OSError:
            pass
        self.close_connection = True
