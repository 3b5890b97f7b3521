#!/usr/bin/python3
"""A local HTTP(S) server for the transfer tests.

Serves the files below --root on 127.0.0.1 at a free port, which it prints
as its first line on stdout. Every request is appended to --journal as one
JSON line (method, path, the headers a test looks at, the client's port)
before it is answered.

The first path segment may choose a behaviour; the rest names the file:
  /range-ignored/F  Range headers are ignored (always 200)
  /no-lastmod/F     no Last-Modified            /no-time/F  neither it nor Date
  /status-N/F       answers status N            /head-403/F HEAD gets 403
  /html-page/F      200 with an HTML page       /doctype-page/F  the same, <!DOCTYPE html
  /cut/F            announces the whole file, sends half and closes (HEAD: headers)
  /drop/F           closes the connection without an answer
  /slow/F           sends the headers, then stalls for --stall seconds
  /stream-stall/F   200 without a length, as a live stream: F, then stalls for
                    --stall seconds without closing
  /redirect-N/F     N redirects before F        /redirect-ftp/F  a redirect to ftp
  /redirect-http-P/F  a redirect to http://127.0.0.1:P/F (from https: a downgrade)
  /redirect-file/F  a redirect to file:///F (F an absolute path without its first /)
  /html-preamble/F  200 with an HTML page behind a byte-order mark, a blank line,
                    a comment and an html element with attributes
  /trickle/F        announces the whole file and sends one byte per --trickle seconds
  /endless/F        200 without a length, sending bytes until the client goes
  /range-short/F    a Range is answered one byte short of the end (the range says so)
  /range-total/F    a Range is answered with a Content-Range total twice the size
  /range-star/F     a Range is answered with an unknown total ("*")
  /range-start/F    a Range is answered from 100 bytes before the asked start
  /typed/F          F with the Content-Type its extension gives (web pages)
  /flood/F          200 announcing 64 MiB, then F over and over until the client
                    leaves or all is sent; the bytes sent are journalled as
                    {"method": "SENT", "path": ..., "bytes": N}
Any other path is the file itself, with Range (206, 416) and If-Range.

--proxy-user U:P makes it an HTTP proxy that answers 407 unless the request
carries those basic credentials; an accepted request for an absolute address
is then served from --root as if this were the origin.
--refuse N,M,... makes the proxy answer 407 to those of the requests that
carry the right credentials (counted from 1).
--cert/--key serve https.
--mode-file FILE: while FILE holds a behaviour name (e.g. "status-500",
"cut", "drop", "html-page"), optionally followed by a path, every request
(for that path only, when one is given) gets that behaviour, so a test can
make the same addresses fail and recover.
"""
import base64
import email.utils
import mimetypes
import os
import time
import urllib.parse

import local_http
from local_http import journal_lock

args = None
request_count = 0


class Handler(local_http.Handler):
    def journal(self):
        entry = {
            "method": self.command,
            "path": self.path,
            "range": self.headers.get("Range"),
            "if_range": self.headers.get("If-Range"),
            "authorization": self.headers.get("Authorization"),
            "proxy_authorization": self.headers.get("Proxy-Authorization"),
            "client_port": self.client_address[1],
        }
        local_http.append_journal(args.journal, entry)

    def send_plain(self, status, body=b"", headers=(), date=True):
        self.send_response_only(status)
        if date:
            self.send_header("Date", self.date_time_string())
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_head(self, status, headers, length):
        self.send_response_only(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_CONNECT(self):
        # Tunnels are not offered: an authorised CONNECT is refused with 502.
        self.handle_any()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.handle_any()

    def handle_any(self):
        global request_count
        self.journal()
        target = self.path
        if args.proxy_user:
            expected = "Basic " + base64.b64encode(args.proxy_user.encode()).decode()
            authorised = self.headers.get("Proxy-Authorization") == expected
            with journal_lock:
                request_count += authorised
                number = request_count
            if not authorised or number in args.refuse:
                self.send_plain(407, b"proxy authentication required",
                                [("Proxy-Authenticate", 'Basic realm="proxy"')])
                return
            if self.command == "CONNECT":
                self.send_plain(502, b"no tunnels here")
                return
            if "://" in target:
                target = urllib.parse.urlsplit(target).path
        path = urllib.parse.urlsplit(target).path
        parts = path.lstrip("/").split("/", 1)
        behaviour, rest = (parts[0], parts[1]) if len(parts) == 2 else ("", parts[0])
        mode = current_mode().split()
        if mode and (len(mode) == 1 or mode[1] == path):
            behaviour, rest = mode[0], path.lstrip("/")
        if behaviour.startswith("status-"):
            status = int(behaviour[7:])
            headers = [("Content-Type", "text/html")]
            if status == 401:
                headers.append(("WWW-Authenticate", 'Basic realm="origin"'))
            self.send_plain(status, b"<html><body>status page</body></html>" if status != 304 else b"", headers)
            return
        if behaviour == "redirect-file":
            self.send_plain(302, b"", [("Location", "file:///" + rest)])
            return
        if behaviour.startswith("redirect-http-"):
            self.send_plain(302, b"", [("Location", "http://127.0.0.1:%s/%s" % (behaviour[14:], rest))])
            return
        if behaviour.startswith("redirect-"):
            hops = behaviour[9:]
            if hops == "ftp":
                location = "ftp://127.0.0.1:9/" + rest
            else:
                location = "/redirect-%d/%s" % (int(hops) - 1, rest) if int(hops) > 1 else "/" + rest
            self.send_plain(302, b"", [("Location", location)])
            return
        if behaviour == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if behaviour == "head-403" and self.command == "HEAD":
            self.send_plain(403)
            return
        if behaviour in ("html-page", "doctype-page"):
            start = b"<html>" if behaviour == "html-page" else b"<!DOCTYPE html>"
            self.send_plain(200, start + b"<body>Not here</body></html>", [("Content-Type", "text/html")])
            return
        if behaviour == "flood":
            self.flood(rest)
            return
        if behaviour == "html-preamble":
            page = b'\xef\xbb\xbf\r\n<!-- error 404 -->\r\n<HTML lang="en"><body>Not here</body></html>'
            self.send_plain(200, page, [("Content-Type", "text/html")])
            return
        if behaviour == "endless":
            self.send_response_only(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if self.command == "HEAD":
                return
            try:
                while True:
                    self.wfile.write(b"x" * 4096)
            except OSError:
                pass
            return
        known = ("range-ignored", "no-lastmod", "no-time", "head-403", "cut", "slow", "stream-stall", "trickle",
                 "range-short", "range-total", "range-star", "range-start", "typed")
        name = rest if behaviour in known else path.lstrip("/")
        file = os.path.join(args.root, urllib.parse.unquote(name))
        if not os.path.isfile(file):
            self.send_plain(404, b"not found")
            return
        with open(file, "rb") as f:
            data = f.read()
        last_modified = email.utils.formatdate(os.path.getmtime(file), usegmt=True)
        headers = []
        if behaviour not in ("no-lastmod", "no-time"):
            headers.append(("Last-Modified", last_modified))
        if behaviour == "typed":
            headers.append(("Content-Type", mimetypes.guess_type(name)[0] or "application/octet-stream"))
        status, body = 200, data
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if (wanted and behaviour != "range-ignored" and wanted.startswith("bytes=") and wanted.endswith("-")
                and (if_range is None or if_range == last_modified and behaviour not in ("no-lastmod", "no-time"))):
            start = int(wanted[6:-1])
            if start >= len(data):
                self.send_plain(416, b"", [("Content-Range", "bytes */%d" % len(data))])
                return
            first, last, total = start, len(data) - 1, str(len(data))
            if behaviour == "range-short":
                last -= 1
            elif behaviour == "range-total":
                total = str(2 * len(data))
            elif behaviour == "range-star":
                total = "*"
            elif behaviour == "range-start":
                first = max(0, start - 100)
            status, body = 206, data[first:last + 1]
            headers.append(("Content-Range", "bytes %d-%d/%s" % (first, last, total)))
        if behaviour == "cut" and self.command != "HEAD":
            self.send_head(status, headers, len(body))
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if behaviour == "trickle" and self.command != "HEAD":
            self.send_head(status, headers, len(body))
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(args.trickle)
            except OSError:
                pass
            self.close_connection = True
            return
        if behaviour == "stream-stall" and self.command != "HEAD":
            self.send_response_only(200)
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(data)
                self.wfile.flush()
                time.sleep(args.stall)
            except OSError:
                pass
            self.close_connection = True
            return
        if behaviour == "slow":
            self.send_response_only(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(args.stall)
            self.close_connection = True
            return
        self.send_plain(status, body, headers, date=behaviour != "no-time")


    def flood(self, name):
        with open(os.path.join(args.root, urllib.parse.unquote(name)), "rb") as f:
            data = f.read() or b"x"
        total = 64 << 20
        self.send_response_only(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        sent = 0
        try:
            while sent < total:
                chunk = data[: total - sent]
                self.wfile.write(chunk)
                sent += len(chunk)
        except OSError:
            pass
        self.close_connection = True
        local_http.append_journal(args.journal, {"method": "SENT", "path": self.path, "bytes": sent})


def current_mode():
    if not args.mode_file or not os.path.isfile(args.mode_file):
        return ""
    with open(args.mode_file) as f:
        return f.read().strip()


def main():
    global args
    parser = local_http.argument_parser()
    parser.add_argument("--proxy-user")
    parser.add_argument("--trickle", type=float, default=0.2)
    parser.add_argument("--mode-file")
    parser.add_argument("--refuse", type=lambda text: {int(n) for n in text.split(",")}, default=set())
    args = parser.parse_args()
    local_http.serve(Handler, args.cert, args.key)


if __name__ == "__main__":
    main()
