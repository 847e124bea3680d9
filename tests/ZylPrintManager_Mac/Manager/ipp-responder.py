#!/usr/bin/env python3
"""A small IPP printer for the print tests, for answers a real one gives and
ippeveprinter does not: a job taken with attributes ignored
(successful-ok-ignored-or-substituted-attributes), a job made and then
refused.

    ipp-responder.py SPOOL [--ignore NAME]... [--create-status HEX]
                           [--document-status HEX]

Listens on 127.0.0.1 at a free port, which it prints on its first line of
output. Each job request is logged to SPOOL/requests.log as one line,
"<operation> job=<id> status=<0xhhhh>" then the request's job attributes as
" name=value"; each document taken is kept as SPOOL/job-<id>.pdf.

--ignore NAME       a job attribute it does not support: a Create-Job that
                    holds one is taken, answered ok-ignored-or-substituted
                    with the attribute in its unsupported-attributes group
--create-status     Create-Job makes the job (a job id in the answer) but
                    answers this status
--document-status   Send-Document answers this status
"""
import argparse
import os
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Group delimiters.
OPERATION, JOB, END, PRINTER, UNSUPPORTED = 0x01, 0x02, 0x03, 0x04, 0x05
# Value tags.
INTEGER, BOOLEAN, ENUM = 0x21, 0x22, 0x23
RANGE, BEGIN_COLLECTION, END_COLLECTION = 0x33, 0x34, 0x37
UNSUPPORTED_VALUE = 0x10
TEXT, NAME, KEYWORD, URI, CHARSET, LANGUAGE, MIME = 0x41, 0x42, 0x44, 0x45, 0x47, 0x48, 0x49
MEMBER_NAME = 0x4A

CREATE_JOB, SEND_DOCUMENT, CANCEL_JOB, GET_PRINTER_ATTRIBUTES = 0x05, 0x06, 0x08, 0x0B
OPERATION_NAMES = {CREATE_JOB: "Create-Job", SEND_DOCUMENT: "Send-Document", CANCEL_JOB: "Cancel-Job"}

OK, OK_IGNORED = 0x0000, 0x0001
NOT_FOUND, NOT_POSSIBLE, OPERATION_NOT_SUPPORTED = 0x0406, 0x0404, 0x0501


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("request cut short")
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def short(self):
        return struct.unpack(">H", self.take(2))[0]

    def entry(self):
        """One (tag, name, value bytes); the tag alone for a delimiter."""
        tag = self.take(1)[0]
        if tag < 0x10:
            return tag, None, None
        name = self.take(self.short()).decode("utf-8", "replace")
        return tag, name, self.take(self.short())


def decode(tag, raw, reader):
    if tag in (INTEGER, ENUM):
        return struct.unpack(">i", raw)[0]
    if tag == BOOLEAN:
        return "true" if raw[:1] == b"\x01" else "false"
    if tag == RANGE:
        return "%d-%d" % struct.unpack(">ii", raw)
    if tag == BEGIN_COLLECTION:
        members, key = [], None
        while True:
            mtag, _, mraw = reader.entry()
            if mtag == END_COLLECTION:
                return "{" + " ".join(members) + "}"
            if mtag == MEMBER_NAME:
                key = mraw.decode("utf-8", "replace")
            else:
                members.append("%s=%s" % (key, decode(mtag, mraw, reader)))
    return raw.decode("utf-8", "replace")


def parse(data):
    """(operation, request id, {group: [(name, tag, [values])]}, document)."""
    reader = Reader(data)
    reader.take(2)  # version
    operation = reader.short()
    request_id = struct.unpack(">I", reader.take(4))[0]
    groups, group, last = {}, None, None
    while True:
        tag, name, raw = reader.entry()
        if tag == END:
            break
        if tag < 0x10:
            group = groups.setdefault(tag, [])
            continue
        value = decode(tag, raw, reader)
        if name:
            last = (name, tag, [value])
            group.append(last)
        elif last:
            last[2].append(value)
    return operation, request_id, groups, data[reader.pos:]


def attribute(tag, name, values):
    out = bytearray()
    for i, value in enumerate(values):
        out += bytes([tag]) + struct.pack(">H", len(name) if i == 0 else 0)
        if i == 0:
            out += name.encode()
        out += encode_value(tag, value)
    return bytes(out)


def encode_value(tag, value):
    if tag in (INTEGER, ENUM):
        return struct.pack(">Hi", 4, value)
    if tag == BOOLEAN:
        return struct.pack(">HB", 1, 1 if value else 0)
    if tag == RANGE:
        return struct.pack(">Hii", 8, value[0], value[1])
    if tag == UNSUPPORTED_VALUE:
        return struct.pack(">H", 0)
    if tag == BEGIN_COLLECTION:
        out = bytearray(struct.pack(">H", 0))
        for member, (mtag, mvalue) in value.items():
            out += bytes([MEMBER_NAME]) + struct.pack(">HH", 0, len(member)) + member.encode()
            out += bytes([mtag]) + struct.pack(">H", 0) + encode_value(mtag, mvalue)
        out += bytes([END_COLLECTION]) + struct.pack(">HH", 0, 0)
        return bytes(out)
    raw = str(value).encode()
    return struct.pack(">H", len(raw)) + raw


def size(width, length):
    return {"x-dimension": (INTEGER, width), "y-dimension": (INTEGER, length)}


def size_range(width, length):
    return {"x-dimension": (RANGE, width), "y-dimension": (RANGE, length)}


def printer_attributes(uri):
    """Letter and A4, and any size from 3 x 5 in to 8.5 x 14 in."""
    media_col = []
    for width, length in ((21590, 27940), (21000, 29700)):
        col = {"media-size": (BEGIN_COLLECTION, size(width, length))}
        for side in ("bottom", "left", "right", "top"):
            col["media-%s-margin" % side] = (INTEGER, 423)
        media_col.append(col)
    return b"".join([
        attribute(URI, "printer-uri-supported", [uri]),
        attribute(KEYWORD, "uri-security-supported", ["none"]),
        attribute(KEYWORD, "uri-authentication-supported", ["none"]),
        attribute(NAME, "printer-name", ["Dunsellow Responder"]),
        attribute(TEXT, "printer-make-and-model", ["Dunsellow Responder"]),
        attribute(ENUM, "printer-state", [3]),
        attribute(KEYWORD, "printer-state-reasons", ["none"]),
        attribute(BOOLEAN, "printer-is-accepting-jobs", [True]),
        attribute(KEYWORD, "ipp-versions-supported", ["1.1", "2.0"]),
        attribute(ENUM, "operations-supported", [CREATE_JOB, SEND_DOCUMENT, CANCEL_JOB, GET_PRINTER_ATTRIBUTES]),
        attribute(CHARSET, "charset-configured", ["utf-8"]),
        attribute(CHARSET, "charset-supported", ["utf-8"]),
        attribute(LANGUAGE, "natural-language-configured", ["en"]),
        attribute(LANGUAGE, "generated-natural-language-supported", ["en"]),
        attribute(MIME, "document-format-supported", ["application/pdf"]),
        attribute(MIME, "document-format-default", ["application/pdf"]),
        attribute(KEYWORD, "compression-supported", ["none"]),
        attribute(KEYWORD, "pdl-override-supported", ["not-attempted"]),
        attribute(RANGE, "copies-supported", [(1, 99)]),
        attribute(INTEGER, "copies-default", [1]),
        attribute(KEYWORD, "media-supported",
                  ["na_letter_8.5x11in", "iso_a4_210x297mm", "custom_min_3x5in", "custom_max_8.5x14in"]),
        attribute(KEYWORD, "media-default", ["na_letter_8.5x11in"]),
        attribute(BEGIN_COLLECTION, "media-size-supported",
                  [size(21590, 27940), size(21000, 29700), size_range((7620, 21590), (12700, 35560))]),
        attribute(BEGIN_COLLECTION, "media-col-database", media_col),
        attribute(BEGIN_COLLECTION, "media-col-default", media_col[:1]),
        attribute(KEYWORD, "media-col-supported",
                  ["media-size", "media-bottom-margin", "media-left-margin", "media-right-margin", "media-top-margin"]),
        attribute(INTEGER, "media-bottom-margin-supported", [423]),
        attribute(INTEGER, "media-left-margin-supported", [423]),
        attribute(INTEGER, "media-right-margin-supported", [423]),
        attribute(INTEGER, "media-top-margin-supported", [423]),
        attribute(KEYWORD, "print-color-mode-supported", ["auto", "color", "monochrome"]),
        attribute(KEYWORD, "print-color-mode-default", ["auto"]),
        attribute(KEYWORD, "sides-supported", ["one-sided"]),
        attribute(KEYWORD, "sides-default", ["one-sided"]),
    ])


class Printer:
    def __init__(self, spool, ignore, create_status, document_status):
        self.spool, self.ignore = spool, set(ignore)
        self.create_status, self.document_status = create_status, document_status
        self.lock = threading.Lock()
        self.jobs = set()
        self.next_id = 1

    def log(self, operation, job, status, attributes):
        line = "%s job=%d status=0x%04x" % (OPERATION_NAMES[operation], job, status)
        line += "".join(" %s=%s" % (name, ",".join(map(str, values))) for name, _, values in attributes)
        with open(os.path.join(self.spool, "requests.log"), "a") as log:
            log.write(line + "\n")

    def answer(self, data, uri):
        """The response to one request: its status and its groups after the
        operation group."""
        operation, _, groups, document = parse(data)
        operation_attributes = {name: values for name, _, values in groups.get(OPERATION, [])}
        job_attributes = groups.get(JOB, [])
        with self.lock:
            if operation == GET_PRINTER_ATTRIBUTES:
                return OK, "", bytes([PRINTER]) + printer_attributes(uri)
            if operation == CREATE_JOB:
                job = self.next_id
                self.next_id += 1
                self.jobs.add(job)
                ignored = [a for a in job_attributes if a[0] in self.ignore]
                status = self.create_status if self.create_status is not None else OK_IGNORED if ignored else OK
                self.log(operation, job, status, job_attributes)
                out = b""
                if ignored:
                    out += bytes([UNSUPPORTED]) + b"".join(
                        attribute(UNSUPPORTED_VALUE, name, [None]) for name, _, _ in ignored)
                out += bytes([JOB]) + attribute(INTEGER, "job-id", [job]) + \
                    attribute(URI, "job-uri", ["%s/%d" % (uri, job)]) + attribute(ENUM, "job-state", [3]) + \
                    attribute(KEYWORD, "job-state-reasons", ["none"])
                return status, "", out
            if operation in (SEND_DOCUMENT, CANCEL_JOB):
                job = (operation_attributes.get("job-id") or [0])[0]
                if job not in self.jobs:
                    self.log(operation, job, NOT_FOUND, [])
                    return NOT_FOUND, "No such job.", b""
                if operation == CANCEL_JOB:
                    self.jobs.discard(job)
                    self.log(operation, job, OK, [])
                    return OK, "", b""
                status = self.document_status if self.document_status is not None else OK
                if status <= 0xFF:
                    with open(os.path.join(self.spool, "job-%d.pdf" % job), "wb") as kept:
                        kept.write(document)
                self.log(operation, job, status, [])
                message = "" if status <= 0xFF else "The document was not taken."
                return status, message, bytes([JOB]) + attribute(INTEGER, "job-id", [job]) + \
                    attribute(ENUM, "job-state", [5 if status <= 0xFF else 7])
            return OPERATION_NOT_SUPPORTED, "Not supported.", b""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = bytearray()
            while True:
                chunk = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if chunk == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(data)
                data += self.rfile.read(chunk)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def do_POST(self):
        data = self.body()
        uri = "ipp://%s:%d%s" % (self.server.server_address[0], self.server.server_address[1], self.path)
        try:
            status, message, groups = self.server.printer.answer(data, uri)
        except ValueError:
            status, message, groups = 0x0400, "Bad request.", b""
        operation = attribute(CHARSET, "attributes-charset", ["utf-8"]) + \
            attribute(LANGUAGE, "attributes-natural-language", ["en"])
        if message:
            operation += attribute(TEXT, "status-message", [message])
        # Answered in the request's own version.
        version = data[:2] if len(data) >= 8 else b"\x02\x00"
        request_id = struct.unpack(">I", data[4:8])[0] if len(data) >= 8 else 0
        reply = version + struct.pack(">HI", status, request_id) + bytes([OPERATION]) + operation + groups + bytes([END])
        self.send_response(200)
        self.send_header("Content-Type", "application/ipp")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("spool")
    parser.add_argument("--ignore", action="append", default=[])
    parser.add_argument("--create-status", type=lambda s: int(s, 16))
    parser.add_argument("--document-status", type=lambda s: int(s, 16))
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.printer = Printer(args.spool, args.ignore, args.create_status, args.document_status)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
