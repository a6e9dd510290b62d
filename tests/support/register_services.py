#!/usr/bin/python3
"""The three register services on 127.0.0.1 over TLS, for the register check tests.

  register_services.py DIR [--names SAN]

DIR holds the test CA (made with openssl on first use: ca.pem, ca.key, server.pem, server.key;
the server certificate names SAN, by default IP:127.0.0.1,DNS:localhost), the optional script
DIR/script.json, and DIR/received.jsonl, where every request is recorded as one JSON line
(path, SOAPAction, body, the milliseconds this server spent on it, and the client's port) before it is answered.
Prints "PORT <n>" when it listens. Paths: /vies, /dph, /isir.

script.json, read again for every request:
  "vies": {"<country><number>": {"valid": true, "name": "...", "address": "..."}
                                 | {"fault": "INVALID_INPUT"}}     unknown numbers are invalid
  "dph":  {"payers": {"<number>": {"status": "NE"|"ANO"|"NENALEZEN"|..., "date": "YYYY-MM-DD",
                                   "accounts": [{"predcisli", "cislo", "kodBanky", "ended"},
                                                {"nestandardni": "..."}]}},
           "statusCode": 0, "drop": 0, "extra": 0, "dic": {"<asked>": "<answered>"}}
                                                                 unknown numbers: NENALEZEN
  "isir": {"<identifier>": {"pocet": n, "data": [{"druhStavKonkursu", "nazevOrganizace"}],
                            "kodChyby": "WS2", "textChyby": "..."}}  unknown: pocetVysledku 0
  "queue": {"vies"|"dph"|"isir": [action, ...]}: the first requests of a service get these
           instead: {"reset": true} (closed without an answer), {"status": n, "body": "..."},
           {"fault": "text", "status": 500}, {"empty": true} (200 and no body), {"delay": seconds}
           (then the normal answer), {"endless": true} (a start of an answer, then blanks without
           end), {"trickle": seconds} (the normal answer, one byte per that many seconds).
           A changed script starts its queues again.
"""
import json
import os
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

from peerserver import PeerHandler, PeerServer

ENV = "http://schemas.xmlsoap.org/soap/envelope/"
VIES = "urn:ec.europa.eu:taxud:vies:services:checkVat:types"
DPH = "http://adis.mfcr.cz/rozhraniCRPDPH/"
ISIR = "http://isirws.cca.cz/types/"


def make_ca(folder, names):
    if os.path.exists(os.path.join(folder, "server.pem")):
        return

    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
        "-days", "2", "-subj", "/CN=Tessvar Test CA")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/CN=register services")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=" + names + "\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


def esc(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?><S:Envelope xmlns:S="%s"><S:Body>%s'
            '</S:Body></S:Envelope>' % (ENV, body)).encode("utf-8")


def fault(text):
    return envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>%s</faultstring>"
                    "</S:Fault>" % esc(text))


def vies_answer(request, script):
    country = request.findtext(".//{%s}countryCode" % VIES) or ""
    number = request.findtext(".//{%s}vatNumber" % VIES) or ""
    entry = script.get("vies", {}).get(country + number, {})
    if "fault" in entry:
        return 500, fault(entry["fault"])
    parts = ["<ns2:countryCode>%s</ns2:countryCode>" % esc(country),
             "<ns2:vatNumber>%s</ns2:vatNumber>" % esc(number),
             "<ns2:requestDate>2026-12-12+01:00</ns2:requestDate>",
             "<ns2:valid>%s</ns2:valid>" % ("true" if entry.get("valid") else "false")]
    for field in ("name", "address"):
        if field in entry:
            parts.append("<ns2:%s>%s</ns2:%s>" % (field, esc(entry[field]), field))
    return 200, envelope('<ns2:checkVatResponse xmlns:ns2="%s">%s</ns2:checkVatResponse>'
                         % (VIES, "".join(parts)))


def dph_account(account):
    attributes = ' datumZverejneni="2013-04-01"'
    if "ended" in account:
        attributes += ' datumZverejneniUkonceni="%s"' % esc(account["ended"])
    inner = ""
    if "cislo" in account:
        prefix = ' predcisli="%s"' % esc(account["predcisli"]) if "predcisli" in account else ""
        inner += '<standardniUcet%s cislo="%s" kodBanky="%s"/>' % (
            prefix, esc(account["cislo"]), esc(account["kodBanky"]))
    if "nestandardni" in account:
        inner += '<nestandardniUcet cislo="%s"/>' % esc(account["nestandardni"])
    return "<ucet%s>%s</ucet>" % (attributes, inner)


def dph_answer(request, script):
    config = script.get("dph", {})
    numbers = [e.text or "" for e in request.iter("{%s}dic" % DPH)]
    items = []
    answered = numbers[:len(numbers) - config.get("drop", 0)] + ["9%07d" % i for i in range(config.get("extra", 0))]
    for number in answered:
        payer = config.get("payers", {}).get(number, {"status": "NENALEZEN"})
        attributes = ' dic="%s" nespolehlivyPlatce="%s"' % (
            esc(config.get("dic", {}).get(number, number)), esc(payer.get("status", "NE")))
        if "date" in payer:
            attributes += ' datumZverejneniNespolehlivosti="%s"' % esc(payer["date"])
        accounts = payer.get("accounts")
        inner = ("<zverejneneUcty>%s</zverejneneUcty>" % "".join(map(dph_account, accounts))
                 if accounts is not None else "")
        items.append("<statusPlatceDPH%s>%s</statusPlatceDPH>" % (attributes, inner))
    code = config.get("statusCode", 0)
    status = '<status odpovedGenerovana="2026-12-12" statusCode="%d" statusText="%s"/>' % (
        code, "OK" if code == 0 else "CHYBA")
    return 200, envelope('<StatusNespolehlivyPlatceResponse xmlns="%s">%s%s'
                         '</StatusNespolehlivyPlatceResponse>' % (DPH, status, "".join(items)))


def isir_answer(request, script):
    asked = request.find(".//{%s}getIsirWsCuzkDataRequest" % ISIR)
    ident = ""
    if asked is not None:
        ident = asked.findtext("ic") or asked.findtext("rc") or ""
    entry = script.get("isir", {}).get(ident, {})
    data = "".join(
        "<data><cisloSenatu>1</cisloSenatu><druhVec>INS</druhVec><bcVec>1</bcVec>"
        "<rocnik>2026</rocnik>%s</data>" % "".join(
            "<%s>%s</%s>" % (k, esc(v), k) for k, v in item.items())
        for item in entry.get("data", []))
    stav = "<pocetVysledku>%d</pocetVysledku>" % entry.get("pocet", 0)
    for field in ("kodChyby", "textChyby"):
        if field in entry:
            stav += "<%s>%s</%s>" % (field, esc(entry[field]), field)
    return 200, envelope('<ns2:getIsirWsCuzkDataResponse xmlns:ns2="%s">%s<stav>%s</stav>'
                         '</ns2:getIsirWsCuzkDataResponse>' % (ISIR, data, stav))


ANSWERS = {"/vies": vies_answer, "/dph": dph_answer, "/isir": isir_answer}


class State:
    lock = threading.Lock()
    script_text = None
    consumed = {}


def next_action(folder, service):
    try:
        with open(os.path.join(folder, "script.json"), encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        text = "{}"
    with State.lock:
        if text != State.script_text:
            State.script_text, State.consumed = text, {}
        script = json.loads(text)
        queue = script.get("queue", {}).get(service, [])
        index = State.consumed.get(service, 0)
        State.consumed[service] = index + 1
    return script, (queue[index] if index < len(queue) else None)


class Handler(PeerHandler):
    def do_POST(self):
        started = time.perf_counter()
        body = self.read_body()
        script, action = next_action(self.server.folder, self.path.strip("/"))
        if action and action.get("reset"):
            self.record(body, started)
            self.reset()
            return
        if action and "delay" in action:
            time.sleep(action["delay"])
            action = None
        if action and action.get("endless"):
            self.record(body, started)
            self.send_endless(200, envelope("")[:60])
            return
        if not action or "trickle" in action:
            status, answer = ANSWERS[self.path](ET.fromstring(body), script)
        elif "fault" in action:
            status, answer = action.get("status", 500), fault(action["fault"])
        elif action.get("empty"):
            status, answer = 200, b""
        else:
            status, answer = action["status"], action.get("body", "").encode("utf-8")
        self.record(body, started)
        if action and "trickle" in action:
            self.send_trickle(status, answer, action["trickle"])
        else:
            self.send_xml(status, answer)

    def record(self, body, started):
        self.server.record({"path": self.path, "action": self.headers.get("SOAPAction", ""),
                            "body": body.decode("utf-8"),
                            "ms": (time.perf_counter() - started) * 1000.0,
                            "peer": self.client_address[1]})


def main():
    folder = sys.argv[1]
    names = sys.argv[sys.argv.index("--names") + 1] if "--names" in sys.argv else \
        "IP:127.0.0.1,DNS:localhost"
    os.makedirs(folder, exist_ok=True)
    make_ca(folder, names)
    server = PeerServer(Handler, os.path.join(folder, "received.jsonl"),
                        os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server.folder = folder
    server.serve()


if __name__ == "__main__":
    main()
