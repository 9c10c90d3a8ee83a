#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""A time-stamp authority for the tests: RFC 3161 over HTTP on 127.0.0.1.

Each POSTed time-stamp query is answered by `openssl ts -reply` with the
authority's certificate and key in DIR (tsa.pem, tsa.key and the openssl
configuration tsa.cnf that names them). It prints the port it listens on,
then serves until it is killed.

Usage: tsa_server.py DIR
"""

import http.server
import os
import subprocess
import sys
import tempfile


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.NamedTemporaryFile(dir=self.server.dir) as f:
            f.write(query)
            f.flush()
            reply = subprocess.run(
                ["openssl", "ts", "-reply", "-config",
                 os.path.join(self.server.dir, "tsa.cnf"), "-queryfile",
                 f.name], stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL).stdout
        self.send_response(200 if reply else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
    server.dir = sys.argv[1]
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
