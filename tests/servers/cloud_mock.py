#!/usr/bin/python3
"""A local stand-in for the cloud service's REST API, for the cloud client tests.

Listens on 127.0.0.1 at a free port, which it prints as its first line on
stdout; https with --cert/--key. Every request is appended to --journal as one
JSON line before it is answered: origin, method, path (with its query), the
headers as a list of [name, value] pairs, the body as text, and for quick
look-ups the members authorization, member_content_token, user_agent,
content_type and accept (null when the header was absent).

The service address is "<origin>/<tenant>/" or "<origin>/": whatever precedes
"/v1/api/" or "/broadcasting/" is the tenant part and is ignored, except that
GET .../v1/api/authinfo/azure answers 404 for a tenant named by
--reject-tenant. Paths are compared in lower case, as the client lower-cases
its service address.

  GET   v1/api/authinfo/azure         200 (404 for a rejected tenant)
  POST  v1/api/players/login          200 {"data":{"attributes":{"token":JWT}}}, a fresh JWT each time
  POST  v1/api/login                  the same for {"username":U,"password":P} matching --user and
                                      --password, else 401
  PATCH v1/api/players/me             200 with a valid bearer token, else 401
  GET   v1/api/thingies, v1/api/branding
                                      --root/thingies.json, --root/branding.json with a valid bearer
                                      token, else 401
  POST  v1/api/thingies/ID/impressions, .../hyperlink-clicks, broadcasting/auth
                                      204 (broadcasting/auth: 200) with a valid bearer token, else 401
  GET, HEAD files/NAME                --root/files/NAME, with Last-Modified, Range (206, 416)

A JWT (HS256 under a secret of this run) carries an expiry --token-lifetime
seconds after it was issued; an expired or forged one is answered 401.

--control FILE: a JSON object read at every request:
  {"token_lifetime": SECONDS, "paths": {"/lower/case/path": BEHAVIOUR, ...}}
where the path is the request's path without query and BEHAVIOUR is one of
  "status-N"       answers status N with a small JSON:API error body
                   (429 with Retry-After: 120; 204 and 304 without a body)
  "retry-after-V"  429 with Retry-After: V as given (seconds or anything else)
  "retry-in-N"     429 with Retry-After as the HTTP date N seconds after the
                   answer's own Date
  "bare-N"         answers status N without a body
  "empty-200"      200 without a body       "garbage-200"  200 with a body that is no JSON
  "shape-200"      200 {"data":5,"included":7}: JSON, but no JSON:API document
  "deep-200"       200 with an array nested 10,000 deep
  "huge-200"       200 with a body of 200 MB, sent until the client stops reading
                   (no Content-Length: the connection's end ends it)
  "cut-unsized"    as "cut", but without Content-Length: half the answer, then the close
  "no-token-200"   200 {"data":{"attributes":{}}}
  "cut"            announces the whole answer (a file, a document or a small
                   API answer), sends half and closes
  "slow"           the same, but stalls for --stall seconds after the headers
  "head-refused"   HEAD answers 405          "no-lastmod"   no Last-Modified header
  "redirect-other" 302 to --other-origin with the same path
  "redirect-here"  302 to /moved<path> on this origin, which answers as <path>
  "redirect-loop"  302 to the same address, every time
  "trickle"        announces the whole answer and sends it one byte every
                   quarter of a second (fast enough for any stall limit of a
                   byte a second, minutes for a document); when it stops,
                   journals {"event": "trickle", "path": P,
                   "sent": N, "of": TOTAL} (N < TOTAL: the client went away)
"""
import base64
import email.utils
import hashlib
import hmac
import json
import os
import secrets
import time
import urllib.parse

import local_http
from local_http import journal_lock

args = None
secret = secrets.token_bytes(32)
issued = 0


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def control():
    if not args.control or not os.path.isfile(args.control):
        return {}
    with open(args.control) as f:
        text = f.read().strip()
    return json.loads(text) if text else {}


def make_token(subject):
    global issued
    with journal_lock:
        issued += 1
        number = issued
    lifetime = control().get("token_lifetime", args.token_lifetime)
    header = b64(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
    payload = b64(json.dumps({"sub": subject, "exp": int(time.time()) + int(lifetime), "jti": number}).encode())
    signature = b64(hmac.new(secret, (header + "." + payload).encode(), hashlib.sha256).digest())
    return header + "." + payload + "." + signature


def token_valid(authorization):
    if not authorization or not authorization.startswith("Bearer "):
        return False
    parts = authorization[7:].split(".")
    if len(parts) != 3:
        return False
    expected = b64(hmac.new(secret, (parts[0] + "." + parts[1]).encode(), hashlib.sha256).digest())
    if not hmac.compare_digest(expected, parts[2]):
        return False
    try:
        return json.loads(unb64(parts[1]))["exp"] > time.time()
    except (ValueError, KeyError):
        return False


class Handler(local_http.Handler):
    def origin(self):
        scheme = "https" if args.cert else "http"
        return "%s://127.0.0.1:%d" % (scheme, self.server.server_address[1])

    def journal(self, body):
        entry = {
            "origin": self.origin(),
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "authorization": self.headers.get("Authorization"),
            "member_content_token": self.headers.get("Member-Content-Token"),
            "user_agent": self.headers.get("User-Agent"),
            "content_type": self.headers.get("Content-Type"),
            "accept": self.headers.get("Accept"),
        }
        local_http.append_journal(args.journal, entry)

    def send(self, status, body=b"", headers=(), content_type="application/vnd.api+json", date=None):
        self.send_response_only(status)
        self.send_header("Date", self.date_time_string(date))
        if body:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, document, headers=(), date=None):
        self.send(status, json.dumps(document, separators=(",", ":")).encode(), headers, date=date)

    def do_PATCH(self):
        self.handle_any()

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.journal(body)
        path = urllib.parse.urlsplit(self.path).path.lower()
        behaviour = control().get("paths", {}).get(path, "")
        if path.startswith("/moved/"):
            path = path[len("/moved"):]
        if self.behave(behaviour, path):
            return
        self.answer(path, body, behaviour)

    def behave(self, behaviour, path):
        if behaviour.startswith("bare-") or behaviour in ("status-204", "status-304"):
            self.send(int(behaviour.split("-")[1]))
            return True
        if behaviour.startswith("status-"):
            status = int(behaviour[7:])
            headers = [("Retry-After", "120")] if status == 429 else []
            self.send_json(status, {"errors": [{"status": str(status), "title": "refused by the test"}]}, headers)
            return True
        if behaviour.startswith(("retry-after-", "retry-in-")):
            now = int(time.time())
            if behaviour.startswith("retry-in-"):
                value = email.utils.formatdate(now + int(behaviour[len("retry-in-"):]), usegmt=True)
            else:
                value = behaviour[len("retry-after-"):]
            self.send_json(429, {"errors": [{"status": "429", "title": "throttled by the test"}]},
                           [("Retry-After", value)], date=now)
            return True
        if behaviour == "empty-200":
            self.send(200)
            return True
        if behaviour == "garbage-200":
            self.send(200, b"<html>not json</html>", content_type="text/html")
            return True
        if behaviour == "shape-200":
            self.send_json(200, {"data": 5, "included": 7})
            return True
        if behaviour == "deep-200":
            self.send(200, b"[" * 10000 + b"]" * 10000)
            return True
        if behaviour == "huge-200":
            chunk = b"x" * (1 << 20)
            self.send_unsized(200, [b'{"data":["'] + [chunk] * 200)
            return True
        if behaviour == "no-token-200":
            self.send_json(200, {"data": {"attributes": {}}})
            return True
        if behaviour == "head-refused" and self.command == "HEAD":
            self.send(405)
            return True
        document = "/files/" in path or path.endswith(("/thingies", "/branding"))
        if behaviour in ("cut", "slow", "trickle", "cut-unsized") and not document:
            # An API answer: announced in full, then cut or stalled.
            # A trickled one long enough to take minutes.
            text = "x" * (1024 if behaviour == "trickle" else 64)
            answer = json.dumps({"data": {"type": "any", "attributes": {"text": text}}}).encode()
            self.send_plain(200, answer, [("Content-Type", "application/vnd.api+json")], behaviour)
            return True
        if behaviour == "redirect-other":
            self.send(302, b"", [("Location", args.other_origin.rstrip("/") + self.path)])
            return True
        if behaviour == "redirect-here":
            self.send(302, b"", [("Location", "/moved" + self.path)])
            return True
        if behaviour == "redirect-loop":
            self.send(302, b"", [("Location", self.path)])
            return True
        return False

    def answer(self, path, body, behaviour):
        authorised = token_valid(self.headers.get("Authorization"))
        for marker in ("/v1/api/", "/broadcasting/", "/files/"):
            at = path.find(marker)
            if at >= 0:
                tenant, rest = path[1:at], path[at + 1:]
                break
        else:
            self.send_json(404, {"errors": [{"status": "404"}]})
            return
        if rest == "v1/api/authinfo/azure" and self.command == "GET":
            if tenant.strip("/") in args.reject_tenant:
                self.send_json(404, {"errors": [{"status": "404", "title": "unknown tenant"}]})
            else:
                self.send_json(200, {"data": {"type": "authinfo", "id": "azure", "attributes": {}}})
        elif rest == "v1/api/players/login" and self.command == "POST":
            try:
                player = json.loads(body)["data"]["id"]
            except (ValueError, KeyError, TypeError):
                self.send_json(422, {"errors": [{"status": "422"}]})
                return
            self.send_token(player)
        elif rest == "v1/api/login" and self.command == "POST":
            try:
                login = json.loads(body)
                accepted = login["username"] == args.user and login["password"] == args.password
            except (ValueError, KeyError, TypeError):
                accepted = False
            if accepted:
                self.send_token(args.user)
            else:
                self.send_json(401, {"errors": [{"status": "401", "title": "Invalid credentials"}]})
        elif not authorised and not rest.startswith("files/"):
            self.send_json(401, {"errors": [{"status": "401", "title": "Unauthenticated"}]})
        elif rest == "v1/api/players/me" and self.command == "PATCH":
            self.send(200, body)
        elif rest in ("v1/api/thingies", "v1/api/branding") and self.command in ("GET", "HEAD"):
            self.send_file(os.path.join(args.root, rest[len("v1/api/"):] + ".json"), behaviour)
        elif rest.startswith("v1/api/thingies/") and self.command == "POST":
            self.send(204)
        elif rest == "broadcasting/auth" and self.command == "POST":
            self.send_json(200, {"auth": "key:signature"})
        elif rest.startswith("files/") and self.command in ("GET", "HEAD"):
            self.send_file(os.path.join(args.root, "files", urllib.parse.unquote(rest[len("files/"):])), behaviour)
        else:
            self.send_json(404, {"errors": [{"status": "404"}]})

    def send_token(self, subject):
        self.send_json(200, {"data": {"type": "token", "attributes": {"token": make_token(subject)}}})

    def send_file(self, file, behaviour):
        root = os.path.realpath(args.root)
        file = os.path.realpath(file)
        if not file.startswith(root + os.sep) or not os.path.isfile(file):
            self.send_json(404, {"errors": [{"status": "404"}]})
            return
        with open(file, "rb") as f:
            data = f.read()
        headers = [("Content-Type", "application/octet-stream")]
        if behaviour != "no-lastmod":
            headers.append(("Last-Modified", email.utils.formatdate(os.path.getmtime(file), usegmt=True)))
        status, body = 200, data
        wanted = self.headers.get("Range")
        if wanted and wanted.startswith("bytes=") and wanted.endswith("-"):
            start = int(wanted[6:-1])
            if start >= len(data):
                self.send_plain(416, b"", [("Content-Range", "bytes */%d" % len(data))])
                return
            status, body = 206, data[start:]
            headers.append(("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data))))
        self.send_plain(status, body, headers, behaviour)

    def send_unsized(self, status, chunks, headers=()):
        """The answer's chunks without Content-Length, ended by closing the connection."""
        self.send_response_only(status)
        self.send_header("Date", self.date_time_string())
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            for chunk in chunks:
                self.wfile.write(chunk)
            self.wfile.flush()
            self.connection.shutdown(2)
        except OSError:
            pass  # the client stopped reading

    def send_plain(self, status, body, headers, behaviour=""):
        if behaviour == "cut-unsized" and self.command != "HEAD":
            self.send_unsized(status, [body[: len(body) // 2]], headers)
            return
        self.send_response_only(status)
        self.send_header("Date", self.date_time_string())
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if behaviour == "cut":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if behaviour == "slow":
            self.wfile.flush()
            time.sleep(args.stall)
            self.close_connection = True
            return
        if behaviour == "trickle":
            self.trickle(body)
            return
        self.wfile.write(body)

    def trickle(self, body):
        sent = 0
        try:
            self.wfile.flush()
            for i in range(len(body)):
                time.sleep(0.25)
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                sent += 1
        except OSError:
            pass  # the client went away
        finally:
            self.close_connection = True
            local_http.append_journal(args.journal, {"event": "trickle", "path": self.path, "sent": sent,
                                                     "of": len(body)})


def main():
    global args
    parser = local_http.argument_parser()
    parser.add_argument("--control")
    parser.add_argument("--other-origin", default="http://127.0.0.1:9")
    parser.add_argument("--reject-tenant", action="append", default=[])
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--token-lifetime", type=int, default=3600)
    args = parser.parse_args()
    args.reject_tenant = [tenant.lower() for tenant in args.reject_tenant]
    local_http.serve(Handler, args.cert, args.key)


if __name__ == "__main__":
    main()
