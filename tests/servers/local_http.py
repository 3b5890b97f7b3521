"""What the local HTTP(S) test servers share: the request handler's base
(HTTP/1.1, quiet, every method handled by one handle_any), the journal of
requests (one JSON line per request) and the start on 127.0.0.1 at a free
port, announced as the first line on stdout, over TLS with a certificate.
"""
import argparse
import json
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Guards the journal file and any counter a server keeps beside it.
journal_lock = threading.Lock()
# The journals, open for appending from the first entry on: opening the
# file for each request made the server slower than the clients it serves.
# A test that empties a journal truncates it, and appended lines go to its
# new end.
journal_files = {}


def append_journal(journal, entry):
    line = json.dumps(entry) + "\n"
    with journal_lock:
        f = journal_files.get(journal)
        if f is None:
            f = journal_files[journal] = open(journal, "a")
        f.write(line)
        f.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this a kept-alive
    # connection waits for the client's delayed acknowledgement each time.
    disable_nagle_algorithm = True

    def log_message(self, *a):
        pass

    def do_GET(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def handle_any(self):
        raise NotImplementedError


def argument_parser():
    """The options every server takes: what it serves, its journal, its
    certificate and key for https, and how long a stalled answer waits."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--journal", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--stall", type=float, default=5.0)
    return parser


def serve(handler, cert=None, key=None):
    """Serves until the process is ended."""
    ThreadingHTTPServer.daemon_threads = True
    # A client that opens many connections at once is taken as a web
    # server takes it, not with the five waiting connections of the
    # default, whose refused connects are tried again only after a second.
    ThreadingHTTPServer.request_queue_size = 128
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
