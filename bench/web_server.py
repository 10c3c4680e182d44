"""The quendar-web the gateway benchmarks run against: the build's own,
on a free loopback port, with the build's sample database, given a user
to run as when started as root, and stopped when the benchmark is done.
"""

import contextlib
import os
import socket
import subprocess
import sys


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def running_web(build, bench, options):
    """Starts BUILD's quendar-web with OPTIONS on a free loopback port and
    yields the port and the process once it listens; BENCH names the
    benchmark in what it says when the server is missing or fails."""
    web = os.path.join(build, "quendar-web")
    if not os.access(web, os.X_OK):
        sys.exit("%s: %s is missing (make run-web or make test builds it)" % (bench, web))
    port = free_port()
    server = subprocess.Popen([web, "--listen", "127.0.0.1:%d" % port, "--database", os.path.join(build, "sample-db")]
                              + options
                              # Started as root, the server must be given a user to run as.
                              + (["--user", "nobody"] if os.geteuid() == 0 else []),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if "listening on" not in server.stdout.readline():
            sys.exit("%s: quendar-web did not start" % bench)
        yield port, server
    finally:
        server.terminate()
        server.wait(timeout=30)
