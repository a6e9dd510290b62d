"""A local FTP server (pyftpdlib) with one user who may store files in a folder. With --cert and
--key it offers explicit TLS (AUTH TLS) and, with --tls-required, refuses a login that did not
come over TLS. Data connections stay plain (PROT is refused). Every login attempt is recorded: the user, whether the control connection was
under TLS and whether the password was accepted; every stored file with its name.
"""
import argparse
import json
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--user", default="zavex")
    parser.add_argument("--password", default="tajne")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls-required", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)

    def record(entry):
        with open(args.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    base = TLS_FTPHandler if args.cert else FTPHandler

    class Handler(base):
        def ftp_PASS(self, line):
            tls = bool(getattr(self, "_ssl_established", False))
            result = super().ftp_PASS(line)
            record({"event": "login", "user": self.username, "tls": tls,
                    "password": line, "accepted": self.authenticated})
            return result

        def ftp_PROT(self, line):
            # The data connections stay plain (this server's TLS on them does not work with
            # every client); what is under test is the login on the control connection.
            self.respond("536 PROT %s unsupported." % line)

        def on_file_received(self, file):
            record({"event": "stored", "path": os.path.relpath(file, args.root)})

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")
    Handler.authorizer = authorizer
    Handler.passive_ports = None
    if args.cert:
        Handler.certfile = args.cert
        Handler.keyfile = args.key
        Handler.tls_control_required = args.tls_required
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT", server.address[1], flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
