#!/usr/bin/python3
"""A local WebSocket server for the push channel tests, standard library only.

Listens on 127.0.0.1 at a free port, which it prints as its first line on
stdout; wss with --cert/--key. Every opening handshake and every frame, both
ways, is appended to --journal as one JSON line:
  {"event": "handshake", "path": P, "headers": {lower-case name: value}}
  {"event": "frame", "dir": "in"|"out", "opcode": N, "fin": B, "masked": B,
   "mask": HEX, "text": PAYLOAD (UTF-8, errors replaced), "size": N,
   "code": CLOSE CODE (close frames with a code)}
  {"event": "end", "connection": N}   the connection is gone
Every line carries "connection": the number of the connection, from 0.

--control FILE: a JSON object read when a connection opens and every 20 ms
while one is open:
  {"connections": [SCRIPT, ...], "commands": [{"id": N, "frames": [FRAME...]}]}
Connection n follows SCRIPT n (the last one for all later connections; none:
a plain echo server). A command runs once on every open connection, when its
id is new to that connection, so a test can push at a moment it chooses.

SCRIPT members:
  "handshake": "ok" (default) | "wrong-accept" | "status-200" (a 200 answer)
               | "no-upgrade-header" | "silent" (reads the request, never answers)
  "frames":    FRAMEs sent right after the handshake, in one write
  "echo":      true: a text message received is sent back
  "relay":     true: a text message received is sent at once, as a text
               frame, on every other open connection that is no relay (a
               benchmark pushes with it without waiting for the control
               file's next reading)
  "flood":     a FRAME sent over and over after the opening (and the
               Pusher greeting), without reading anything, until the client
               is gone; journalled once at the end as
               {"event": "flood", "frames": N}
  "pusher":    the Pusher protocol 7 of a push service:
               {"socket_id": T, "activity_timeout": N or absent,
                "signature": the "auth" a subscribe must carry,
                "after_subscribe": FRAMEs sent after a good subscribe}
               It sends pusher:connection_established on open, answers
               pusher:ping with pusher:pong, and a pusher:subscribe with
               pusher_internal:subscription_succeeded when its auth is the
               signature and its channel starts with "private-player.", else
               with pusher:error.
A FRAME is {"opcode": N, "text": T} with optional "fin" (true), "rsv" (0,
the three bits as a number), "mask" (false: a masked frame from a server is
a protocol error), "repeat": N (the text N times), "declared": N (announce N
bytes, send only the text), "raw_hex": H (payload bytes in hexadecimal, in
place of text); or {"close": CODE} (a close frame, then wait for the
client's and end); {"drop": true} (end the stream without a close);
{"event": E, "data": D, "channel": C} (a Pusher message; data is a JSON
text, channel optional).

The server answers a client's close with a close of the same code and ends
the connection; it answers a ping with a pong.
"""
import argparse
import base64
import hashlib
import json
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
args = None
journal_lock = threading.Lock()
counter_lock = threading.Lock()
connections = 0
# The open connections a relay connection sends to.
relay_targets = []
relay_lock = threading.Lock()


def journal(entry):
    with journal_lock:
        with open(args.journal, "a") as f:
            f.write(json.dumps(entry) + "\n")


def control():
    if not args.control or not os.path.isfile(args.control):
        return {}
    try:
        with open(args.control) as f:
            text = f.read().strip()
        return json.loads(text) if text else {}
    except (OSError, ValueError):
        return {}  # a file being rewritten; read again later


def frame_bytes(order):
    """The bytes of one ordered frame and what the journal says of it."""
    if "raw_hex" in order:
        payload = bytes.fromhex(order["raw_hex"])
    else:
        payload = order.get("text", "").encode() * int(order.get("repeat", 1))
    opcode = int(order.get("opcode", 1))
    fin = order.get("fin", True)
    first = (0x80 if fin else 0) | (int(order.get("rsv", 0)) & 7) << 4 | opcode
    length = int(order.get("declared", len(payload)))
    masked = order.get("mask", False)
    head = bytes([first])
    mask_bit = 0x80 if masked else 0
    if length < 126:
        head += bytes([mask_bit | length])
    elif length <= 0xFFFF:
        head += bytes([mask_bit | 126]) + struct.pack(">H", length)
    else:
        head += bytes([mask_bit | 127]) + struct.pack(">Q", length)
    body = payload
    if masked:
        key = b"\x01\x02\x03\x04"
        head += key
        body = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
    entry = {"opcode": opcode, "fin": fin, "masked": masked, "size": length,
             "text": payload.decode("utf-8", "replace")}
    return head + body, entry


def close_payload(code):
    return struct.pack(">H", code)


class Connection:
    def __init__(self, sock, number, script):
        self.sock = sock
        self.number = number
        self.script = script
        self.buffer = b""
        self.done_commands = set()
        self.closing = False
        self.corked = None  # bytes held back to go out in one write
        self.send_lock = threading.Lock()  # a relay sends from its own thread

    def log(self, entry):
        entry["connection"] = self.number
        journal(entry)

    def send_frame(self, order):
        if "drop" in order:
            raise ConnectionError("dropped on purpose")
        if "close" in order:
            data, entry = frame_bytes({"opcode": 8, "raw_hex": close_payload(order["close"]).hex()})
            entry["code"] = order["close"]
            self.closing = True
        elif "event" in order:
            message = {"event": order["event"], "data": order.get("data", "{}")}
            if "channel" in order:
                message["channel"] = order["channel"]
            data, entry = frame_bytes({"opcode": 1, "text": json.dumps(message)})
        else:
            data, entry = frame_bytes(order)
        entry.update({"event": "frame", "dir": "out"})
        self.log(entry)
        with self.send_lock:
            if self.corked is not None:
                self.corked += data
            else:
                self.sock.sendall(data)

    def send_frames(self, orders):
        for order in orders:
            self.send_frame(order)

    def send_text(self, text):
        self.send_frame({"opcode": 1, "text": text})

    # -- the opening handshake --------------------------------------------
    def handshake(self):
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk or len(self.buffer) > 65536:
                return False
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else ""
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        self.log({"event": "handshake", "path": path, "headers": headers})
        mode = self.script.get("handshake", "ok")
        if mode == "silent":
            while self.sock.recv(4096):
                pass
            return False
        key = headers.get("sec-websocket-key", "")
        accept = base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()
        if mode == "wrong-accept":
            accept = base64.b64encode(hashlib.sha1(b"something else").digest()).decode()
        if mode == "status-200":
            self.sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno")
            return False
        answer = "HTTP/1.1 101 Switching Protocols\r\n"
        if mode != "no-upgrade-header":
            answer += "Upgrade: websocket\r\n"
        answer += "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n"
        # The first frames go in the same write as the answer (see run): the
        # client must keep what follows the head.
        self.corked = answer.encode()
        return True

    # -- frames from the client -------------------------------------------
    def read_frame(self):
        """One frame (opcode, fin, payload) or None at the end of the stream;
        raises socket.timeout when nothing complete arrived in time."""
        while True:
            frame = self.parse()
            if frame is not None:
                return frame
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk

    def parse(self):
        b = self.buffer
        if len(b) < 2:
            return None
        fin = bool(b[0] & 0x80)
        opcode = b[0] & 0x0F
        masked = bool(b[1] & 0x80)
        length = b[1] & 0x7F
        at = 2
        if length == 126:
            if len(b) < 4:
                return None
            length = struct.unpack(">H", b[2:4])[0]
            at = 4
        elif length == 127:
            if len(b) < 10:
                return None
            length = struct.unpack(">Q", b[2:10])[0]
            at = 10
        key = b""
        if masked:
            if len(b) < at + 4:
                return None
            key = b[at:at + 4]
            at += 4
        if len(b) < at + length:
            return None
        payload = b[at:at + length]
        if masked:
            payload = bytes(x ^ key[i % 4] for i, x in enumerate(payload))
        self.buffer = b[at + length:]
        entry = {"event": "frame", "dir": "in", "opcode": opcode, "fin": fin, "masked": masked,
                 "mask": key.hex(), "size": length, "text": payload.decode("utf-8", "replace")}
        if opcode == 8 and len(payload) >= 2:
            entry["code"] = struct.unpack(">H", payload[:2])[0]
        self.log(entry)
        return opcode, fin, payload

    # -- the Pusher protocol ------------------------------------------------
    def pusher_open(self):
        p = self.script["pusher"]
        data = {"socket_id": p.get("socket_id", "123.456")}
        if "activity_timeout" in p:
            data["activity_timeout"] = p["activity_timeout"]
        self.send_frame({"event": "pusher:connection_established", "data": json.dumps(data)})

    def pusher_message(self, text):
        p = self.script["pusher"]
        try:
            message = json.loads(text)
        except ValueError:
            return
        event = message.get("event")
        if event == "pusher:ping":
            self.send_frame({"event": "pusher:pong", "data": "{}"})
        elif event == "pusher:subscribe":
            data = message.get("data", {})
            if not isinstance(data, dict):
                data = {}
            channel = data.get("channel", "")
            if data.get("auth") == p.get("signature") and channel.startswith("private-player."):
                self.send_frame({"event": "pusher_internal:subscription_succeeded", "data": "{}",
                                 "channel": channel})
                self.send_frames(p.get("after_subscribe", []))
            else:
                self.send_frame({"event": "pusher:error",
                                 "data": json.dumps({"code": 4009, "message": "Unauthorized"})})

    # -- the connection's life ----------------------------------------------
    def run_commands(self):
        for command in control().get("commands", []):
            if command.get("id") not in self.done_commands:
                self.done_commands.add(command.get("id"))
                self.send_frames(command.get("frames", []))

    def run(self):
        # Commands already in the file belong to earlier connections. Taken
        # before the handshake is journalled: a test that writes a command
        # once it sees the handshake means this connection.
        for command in control().get("commands", []):
            self.done_commands.add(command.get("id"))
        if not self.handshake():
            return
        if "pusher" in self.script:
            self.pusher_open()
        try:
            self.send_frames(self.script.get("frames", []))
        finally:
            with self.send_lock:
                held, self.corked = self.corked, None
                self.sock.sendall(held)
        if "flood" in self.script:
            self.flood(self.script["flood"])
            return
        if not self.script.get("relay"):
            with relay_lock:
                relay_targets.append(self)
        try:
            self.serve()
        finally:
            with relay_lock:
                if self in relay_targets:
                    relay_targets.remove(self)

    def flood(self, order):
        data, _ = frame_bytes(order if "event" not in order else
                              {"opcode": 1, "text": json.dumps({"event": order["event"],
                                                                "data": order.get("data", "{}")})})
        batch = data * max(1, 4096 // len(data))
        frames = 0
        try:
            while True:
                self.sock.sendall(batch)
                frames += len(batch) // len(data)
        except OSError:
            pass  # the client dropped the connection
        finally:
            self.log({"event": "flood", "frames": frames})

    def relay(self, text):
        with relay_lock:
            targets = list(relay_targets)
        for target in targets:
            try:
                target.send_text(text)
            except OSError:
                pass  # that connection is ending

    def serve(self):
        self.sock.settimeout(0.02)
        while True:
            try:
                frame = self.read_frame()
            except socket.timeout:
                self.run_commands()
                continue
            if frame is None:
                return
            opcode, fin, payload = frame
            if opcode == 8:
                if not self.closing:
                    code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 1000
                    self.send_frame({"close": code})
                return
            if opcode == 9:
                self.send_frame({"opcode": 10, "raw_hex": payload.hex()})
            elif opcode == 1:
                text = payload.decode("utf-8", "replace")
                if self.script.get("echo"):
                    self.send_text(text)
                if self.script.get("relay"):
                    self.relay(text)
                if "pusher" in self.script:
                    self.pusher_message(text)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        global connections
        with counter_lock:
            number = connections
            connections += 1
        scripts = control().get("connections", [])
        script = scripts[min(number, len(scripts) - 1)] if scripts else {"echo": True}
        sock = self.request
        try:
            if args.cert:
                sock.settimeout(10)
                sock = context.wrap_socket(sock, server_side=True)
                sock.settimeout(None)
            Connection(sock, number, script).run()
        except (OSError, ssl.SSLError, ConnectionError):
            pass
        finally:
            journal({"event": "end", "connection": number})
            try:
                sock.close()
            except OSError:
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


context = None


def main():
    global args, context
    parser = argparse.ArgumentParser()
    parser.add_argument("--journal", required=True)
    parser.add_argument("--control")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
