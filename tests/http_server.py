#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""A web server for the tests: DIR's files over HTTP on 127.0.0.1, as a
package repository is served. It prints the port it listens on, then
serves until it is killed.

Usage: http_server.py DIR
"""

import functools
import http.server
import sys


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__.rsplit("\n\n", 1)[-1])
    handler = functools.partial(Quiet, directory=argv[0])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
