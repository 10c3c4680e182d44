#!/usr/bin/env python3
"""The search page under load: quendar-web answering one search page of the
820-finding database (build/full-db) beside nginx with one worker process
serving a static file of the same bytes, both on loopback, driven by wrk at
100 and 1,000 connections. Reports requests a second and p99 latency of
both, and the server's processor time a page (its CPU time over the
requests answered). Figures only: it never fails on a time.

Usage: search_page_bench.py BUILD_DIR [--seconds S] [--json]
"""

import argparse
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

QUERY = "/search?terms=math%2C+-age+9"
CONNECTIONS = (100, 1000)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for(url, timeout=15.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with urllib.request.urlopen(url, timeout=2) as r:
                return r.read()
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("no answer from " + url)


def raise_file_limit(want=8192):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < want:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, max(hard, want)), max(hard, want)))
        except (ValueError, OSError):
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def run_wrk(url, connections, seconds):
    """Requests a second and p99 in milliseconds, as wrk reports them."""
    threads = min(4, os.cpu_count() or 1)
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--latency", url],
                         check=True, stdout=subprocess.PIPE, text=True, preexec_fn=raise_file_limit).stdout
    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", out).group(1))
    value, unit = re.search(r"^\s+99%\s+([0-9.]+)(us|ms|s)\s*$", out, re.M).groups()
    p99 = float(value) * {"us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errors = re.search(r"Socket errors: (.*)", out)
    total = int(re.search(r"(\d+) requests in", out).group(1))
    return {"rate": rate, "p99_ms": p99, "requests": total, "non_2xx": int(bad.group(1)) if bad else 0,
            "socket_errors": errors.group(1) if errors else ""}


def readable_copy(source, target):
    shutil.copytree(source, target)
    for root, dirs, files in os.walk(target):
        os.chmod(root, 0o755)
        for name in files:
            os.chmod(os.path.join(root, name), 0o644)


def measure(build, seconds):
    if not shutil.which("wrk"):
        return {"available": False, "why": "wrk is not installed (make bench installs it)"}
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else None)
    work = tempfile.mkdtemp(prefix="quendar-search-bench-")
    os.chmod(work, 0o755)
    figures = {"available": True, "query": QUERY, "seconds": seconds, "gateway": {}, "anchor": {},
               "anchor_available": bool(nginx)}
    server = anchor = None
    try:
        database = os.path.join(work, "full-db")
        readable_copy(os.path.join(build, "full-db"), database)
        program = os.path.join(work, "quendar")
        shutil.copy(os.path.join(build, "quendar"), program)
        os.chmod(program, 0o755)
        port = free_port()
        args = [os.path.join(build, "quendar-web"), "--listen", "127.0.0.1:%d" % port, "--database", database,
                "--program", program, "--max-connections", "4000", "--max-connections-per-client", "4000"]
        if os.geteuid() == 0:
            args += ["--user", "nobody"]
        server = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  preexec_fn=raise_file_limit)
        url = "http://127.0.0.1:%d%s" % (port, QUERY)
        page = wait_for(url)
        figures["page_bytes"] = len(page)
        for n in CONNECTIONS:
            before = cpu_seconds(server.pid)
            result = run_wrk(url, n, seconds)
            used = cpu_seconds(server.pid) - before
            result["server_cpu_us_per_page"] = used / max(result["requests"], 1) * 1e6
            figures["gateway"][str(n)] = result
        if nginx:
            root = os.path.join(work, "www")
            os.mkdir(root)
            os.chmod(root, 0o755)
            with open(os.path.join(root, "search.html"), "wb") as f:
                f.write(page)
            os.chmod(os.path.join(root, "search.html"), 0o644)
            nport = free_port()
            conf = os.path.join(work, "nginx.conf")
            with open(conf, "w") as f:
                f.write("worker_processes 1;\ndaemon off;\npid %s/nginx.pid;\nerror_log %s/nginx-error.log;\n"
                        "worker_rlimit_nofile 8192;\nevents { worker_connections 4096; }\n"
                        "http { access_log off; default_type text/html;\n"
                        "  client_body_temp_path %s/body; proxy_temp_path %s/proxy; fastcgi_temp_path %s/fcgi;\n"
                        "  uwsgi_temp_path %s/uwsgi; scgi_temp_path %s/scgi;\n"
                        "  server { listen 127.0.0.1:%d; root %s; location / { } } }\n"
                        % ((work,) * 7 + (nport, root)))
            anchor = subprocess.Popen([nginx, "-c", conf, "-p", work], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, preexec_fn=raise_file_limit)
            nurl = "http://127.0.0.1:%d/search.html" % nport
            wait_for(nurl)
            for n in CONNECTIONS:
                figures["anchor"][str(n)] = run_wrk(nurl, n, seconds)
    finally:
        for p in (server, anchor):
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGINT if p is server else signal.SIGQUIT)
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(work, ignore_errors=True)
    return figures


def add_to_table(t, f):
    """Lays the figures out in run_all.py's table `t`."""
    t.section("The search page (%s) beside nginx, one worker, serving the same bytes as a file (anchor: nginx)"
              % QUERY)
    if not f.get("available"):
        t.add("search page", "not run", f.get("why", ""))
        return
    if not f["anchor_available"]:
        t.add("anchor", "not installed", "nginx is not installed")
    for n in CONNECTIONS:
        g, a = f["gateway"][str(n)], f["anchor"].get(str(n))
        if g["non_2xx"] or g["socket_errors"]:
            t.add("%d connections: answers" % n, "%d not 2xx" % g["non_2xx"], g["socket_errors"][:30], False)
        rate_ratio = g["rate"] / a["rate"] if a else None
        t.add("%d connections: requests a second" % n, "%.0f" % g["rate"], "at least half of nginx's",
              rate_ratio >= 0.5 if a else None, anchor="%.0f" % a["rate"] if a else "-",
              ratio="%.2f" % rate_ratio if a else "")
        p99_ratio = g["p99_ms"] / a["p99_ms"] if a and a["p99_ms"] > 0 else None
        t.add("%d connections: p99" % n, "%.2f ms" % g["p99_ms"], "under twice nginx's",
              p99_ratio < 2.0 if p99_ratio is not None else None, anchor="%.2f ms" % a["p99_ms"] if a else "-",
              ratio="%.2f" % p99_ratio if p99_ratio is not None else "")
        t.add("%d connections: server processor a page" % n, "%.0f us" % g["server_cpu_us_per_page"],
              "under 1000 us", g["server_cpu_us_per_page"] < 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--json", action="store_true", help="the figures as JSON (run_all.py reads them)")
    args = parser.parse_args()
    figures = measure(os.path.abspath(args.build), args.seconds)
    if args.json:
        print(json.dumps(figures, indent=2))
        return
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import run_all
    table = run_all.Table()
    add_to_table(table, figures)
    print(table.text())


if __name__ == "__main__":
    main()
