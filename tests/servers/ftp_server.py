#!/usr/bin/python3
"""A local FTP server (pyftpdlib) for the transfer tests.

Serves --root read-only to the anonymous user and to --user U:P on
127.0.0.1 at a free port, printed as the first line on stdout. Every command
is appended to --journal as one JSON line. --no-mdtm makes the server refuse
MDTM as an unknown command, so that a client has to date a file from its
listing.
"""
import argparse
import json
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

args = None
journal_lock = threading.Lock()


class JournalHandler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        entry = {"command": cmd, "argument": arg if cmd != "PASS" else "***"}
        with journal_lock, open(args.journal, "a") as f:
            f.write(json.dumps(entry) + "\n")
        return super().pre_process_command(line, cmd, arg)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--journal", required=True)
    parser.add_argument("--user", default="tester:secret")
    parser.add_argument("--no-mdtm", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    user, password = args.user.split(":", 1)
    authorizer.add_user(user, password, args.root, perm="elr")
    authorizer.add_anonymous(args.root, perm="elr")
    JournalHandler.authorizer = authorizer
    JournalHandler.passive_ports = None
    JournalHandler.permit_foreign_addresses = False
    if args.no_mdtm:
        JournalHandler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "MDTM"}
    server = FTPServer(("127.0.0.1", 0), JournalHandler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
