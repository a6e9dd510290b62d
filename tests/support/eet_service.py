#!/usr/bin/python3
"""A local EET service for the tests.

Listens with TLS on 127.0.0.1 on a port the system picks and prints "PORT <n>" when ready. Each
posted sale is judged as the service would: the WS-Security signature is verified with xmlsec1
against the certificate the message carries (the body found by its xml:id, digested in exclusive
canonical form). A message whose signature does not verify gets the service's error 4. Otherwise
the answer follows --mode:

  ok          confirmation with a FIK for the request's uuid
  error       error 3 (the service's own text)
  warnings    confirmation with two warnings
  foreign     confirmation for another uuid
  test        the verification-mode answer (error 0 marked as a test)
  fault       HTTP 500 with a SOAP fault
  http500     HTTP 500 with a plain text body
  silent      never answer
  inject      error 3 whose text carries a line break and a line of its own ("FIK=FAKE")
  entities    an answer with a DTD whose entity is used in the error text
  trickle     the ok answer, one byte per 50 ms
  endless     the ok answer's start and then blanks without end

--no-verify skips the signature check (the benchmark measures the transport alone).
--hold FILE keeps each answer back, once the request is recorded, until FILE exists.

Every request is appended to the record file as one JSON line: the SOAPAction, whether the
signature verified, xmlsec1's output and the body in Base64.
"""
import argparse
import base64
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from peerserver import PeerHandler, PeerServer

EET_NS = "http://fs.mfcr.cz/eet/schema/v3"
SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
FIK = "b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"
WHEN = "2017-03-15T14:05:10+01:00"


def verify_signature(body):
    """True and xmlsec1's output when the signature verifies with the enclosed certificate."""
    token = re.search(rb"<wsse:BinarySecurityToken[^>]*>([^<]*)</wsse:BinarySecurityToken>", body)
    if not token:
        return False, "no BinarySecurityToken"
    der = base64.b64decode(token.group(1))
    pem = "-----BEGIN CERTIFICATE-----\n%s\n-----END CERTIFICATE-----\n" % base64.encodebytes(der).decode().strip()
    with tempfile.TemporaryDirectory() as folder:
        cert, message = os.path.join(folder, "cert.pem"), os.path.join(folder, "message.xml")
        with open(cert, "w", encoding="ascii") as f:
            f.write(pem)
        with open(message, "wb") as f:
            f.write(body)
        run = subprocess.run(["xmlsec1", "--verify", "--pubkey-cert-pem", cert, message],
                             capture_output=True, text=True, check=False)
    return run.returncode == 0, run.stdout + run.stderr


def envelope(inner):
    return ('<soapenv:Envelope xmlns:soapenv="%s"><soapenv:Body>%s</soapenv:Body></soapenv:Envelope>'
            % (SOAP_NS, inner))


def answer(mode, uuid, bkp, test, signature_ok):
    odpoved = '<eet:Odpoved xmlns:eet="%s">%s</eet:Odpoved>'
    test_attr = ' test="true"' if test else ""
    if not signature_ok:
        return envelope(odpoved % (EET_NS, '<eet:Hlavicka dat_odmit="%s"/><eet:Chyba kod="4"%s>'
                                   'Neplatny podpis SOAP zpravy</eet:Chyba>' % (WHEN, test_attr)))
    if mode == "error":
        return envelope(odpoved % (EET_NS, '<eet:Hlavicka dat_odmit="%s"/><eet:Chyba kod="3"%s>'
                                   'Datova zprava evidovane trzby nebyla zpracovana</eet:Chyba>' % (WHEN, test_attr)))
    if mode == "inject":
        return envelope(odpoved % (EET_NS, '<eet:Hlavicka dat_odmit="%s"/><eet:Chyba kod="3"%s>'
                                   'A&#13;&#10;FIK=FAKE&#10;&#9;x</eet:Chyba>' % (WHEN, test_attr)))
    if mode == "entities":
        return ('<!DOCTYPE x [<!ENTITY e "%s">]>' % ("x" * 100000)) + envelope(
            odpoved % (EET_NS, '<eet:Hlavicka dat_odmit="%s"/><eet:Chyba kod="3">%s</eet:Chyba>'
                       % (WHEN, "&e;" * 20000)))
    if mode == "test":
        return envelope(odpoved % (EET_NS, '<eet:Hlavicka dat_odmit="%s"/><eet:Chyba kod="0" test="true">'
                                   'Datovou zpravu evidovane trzby v overovacim modu se podarilo zpracovat'
                                   '</eet:Chyba>' % WHEN))
    if mode == "foreign":
        uuid = "00000000-0000-4000-8000-000000000000"
    warnings = ""
    if mode == "warnings":
        warnings = ('<eet:Varovani kod_varov="1">DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu'
                    '</eet:Varovani><eet:Varovani kod_varov="5">Datum a cas prijeti trzby je vyrazne v minulosti'
                    '</eet:Varovani>')
    return envelope(odpoved % (EET_NS, '<eet:Hlavicka uuid_zpravy="%s" bkp="%s" dat_prij="%s"/>'
                               '<eet:Potvrzeni fik="%s"%s/>%s' % (uuid, bkp, WHEN, FIK, test_attr, warnings)))


class Handler(PeerHandler):
    def do_POST(self):
        body = self.read_body()
        signature_ok, report = True, "not verified"
        if not self.server.args.no_verify:
            signature_ok, report = verify_signature(body)
        self.server.record({"soapaction": self.headers.get("SOAPAction", ""), "signature_ok": signature_ok,
                            "xmlsec": report, "body": base64.b64encode(body).decode("ascii")})
        mode = self.server.args.mode
        while self.server.args.hold and not os.path.exists(self.server.args.hold):
            time.sleep(0.01)
        if mode == "silent":
            time.sleep(3600)
            return
        status, payload = 200, b""
        if mode == "fault":
            status = 500
            payload = envelope('<soapenv:Fault><faultcode>soapenv:Server</faultcode>'
                               '<faultstring>Interni chyba sluzby</faultstring></soapenv:Fault>').encode()
        elif mode == "http500":
            status, payload = 500, b"Internal Server Error"
        else:
            root = ET.fromstring(body)
            header = root.find(".//{%s}Hlavicka" % EET_NS)
            codes = root.find(".//{%s}bkp" % EET_NS)
            payload = answer(mode, header.get("uuid_zpravy"), codes.text if codes is not None else "",
                             header.get("overeni") == "true", signature_ok).encode()
        if mode == "trickle":
            self.send_trickle(status, payload, 0.05)
        elif mode == "endless":
            self.send_endless(status, payload[:200])
        else:
            self.send_xml(status, payload)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--mode", default="ok")
    parser.add_argument("--tls13-only", action="store_true")
    parser.add_argument("--no-verify", action="store_true")
    parser.add_argument("--hold")
    args = parser.parse_args()
    service = PeerServer(Handler, args.record, args.cert, args.key, args.tls13_only)
    service.args = args
    service.serve()


if __name__ == "__main__":
    sys.exit(main())
