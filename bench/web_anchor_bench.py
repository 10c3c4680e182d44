#!/usr/bin/env python3
"""quendar-web beside its anchor, Debian's shellinabox serving the same
quendar, in one run.

Each server is started on a loopback port and the sessions are driven the
way its page drives them: quendar-web over its WebSocket (the page's first
message, then the terminal's bytes both ways), shellinabox over its HTTP
exchange (a POST that opens the session, a POST that waits for output, one
a key). For each number of sessions, with nothing else open:

  - the time from the first connection until every session shows the
    welcome screen (at most 200 of them starting at once);
  - key echo with all of them open in Search Mode (each session taken
    there from the Main Menu through the Search Menu): one key at a time,
    round the sessions, until its echo has come back, p50 and p99;
  - memory a session: what the server and every process under it hold
    privately (USS) with all of them open, less what they held before,
    divided by the sessions.

quendar-web also runs at larger numbers, as far as the machine's limits
allow. As root the benchmark raises what those numbers need (the kernel's
pseudo-terminals, process ids, the descriptors it and the server may hold),
says which, and sets them back at the end. A number that needs more
descriptors than one process may hold here (a hard limit even root may not
raise) runs twice: the most one server can hold, and the whole number over
as few servers on this machine as the limit allows, the sessions dealt
round them. Then the page of each server in
Chromium: bytes on a first and a repeat visit and the time to the welcome
screen, and for quendar-web the time from a reload to the screen back;
beside them, the terminal component alone: xterm.js on a static page that
writes the bytes a session's program wrote for its welcome screen.

Usage: web_anchor_bench.py BUILD_DIR [--sessions 200,800] [--large 2000,10000] [--echoes N] [--json]
"""

import argparse
import asyncio
import gc
import json
import os
import pwd
import grp
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "hosts"))

from sessions_bench import percentile, unique_kib  # noqa: E402
from web_bench import children, cpu_seconds, free_port, rss_kib  # noqa: E402
from terminal_socket import TerminalSocket  # noqa: E402

WELCOME = "WELCOME TO THE"
MAIN_MENU = "Type I or S and then hit the Carriage Return."
SEARCH_MENU_PROMPT = "A, B, C, S or Q? "
SEARCH_MODE_PROMPT = "S, A, D, L, R, or Q? "
STARTING_AT_ONCE = 200
# Sessions started one at a time before the others and after them, for the
# start time of a session against the number already open.
PROBES = 200
STEP_TIMEOUT = 120.0
# How long the sessions are left at rest to see the processor they use.
IDLE_SECONDS = 5
KIB = 1024


def tree(pid):
    """The process and every process under it."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children(p)
    return out


def tree_uss_kib(pid):
    total = 0
    for p in tree(pid):
        try:
            total += unique_kib(p)
        except OSError:
            pass
    return total


# ---- the anchor's sessions, over its HTTP exchange ----

class Http:
    """One kept-alive HTTP/1.1 connection for form POSTs."""

    def __init__(self, port):
        self.port = port
        self.reader = self.writer = None

    async def post(self, form):
        if self.writer is None:
            self.reader, self.writer = await asyncio.open_connection("127.0.0.1", self.port)
        body = form.encode()
        self.writer.write(("POST / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nCache-Control: no-cache\r\n"
                           "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                           "Content-Length: %d\r\n\r\n" % (self.port, len(body))).encode() + body)
        head = await self.reader.readuntil(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1])
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        data = await self.reader.readexactly(length)
        return status, data

    def close(self):
        if self.writer:
            self.writer.close()


class AnchorSession:
    """A shellinabox session: one connection waits for output, one sends keys."""

    SIZE = "width=80&height=25"

    def __init__(self, port):
        self.port = port
        self.poll = Http(port)
        self.keys = Http(port)
        self.output = ""
        self.changed = asyncio.Event()
        self.lost = None
        self.id = None
        self.pump = None

    async def open(self):
        status, data = await self.poll.post("%s&rooturl=http%%3A%%2F%%2F127.0.0.1%%3A%d%%2F" % (self.SIZE, self.port))
        if status != 200:
            raise ConnectionError("session refused: %d" % status)
        self.id = json.loads(data)["session"]
        self.pump = asyncio.ensure_future(self._read())

    async def _read(self):
        try:
            while True:
                status, data = await self.poll.post("%s&session=%s" % (self.SIZE, self.id))
                if status != 200 or not data:
                    break
                self.output += json.loads(data).get("data", "")
                self.changed.set()
        except (asyncio.IncompleteReadError, ConnectionError, OSError, ValueError):
            pass
        self.lost = time.monotonic()
        self.changed.set()

    async def wait_for(self, text, timeout=STEP_TIMEOUT):
        end = time.monotonic() + timeout
        while text not in self.output:
            if self.lost is not None:
                raise ConnectionError("session ended waiting for %r" % text)
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("no %r" % text)
            self.changed.clear()
            try:
                await asyncio.wait_for(self.changed.wait(), left)
            except asyncio.TimeoutError:
                pass
        self.output = self.output[self.output.find(text) + len(text):]

    def clear(self):
        self.output = ""

    def send(self, keys):
        asyncio.ensure_future(self.keys.post("%s&session=%s&keys=%s" % (self.SIZE, self.id, keys.hex().upper())))

    async def close(self):
        if self.pump:
            self.pump.cancel()
        self.poll.close()
        self.keys.close()


# ---- the gateway's sessions, over its WebSocket ----

class GatewaySession:
    def __init__(self, port):
        self.port = port
        self.sock = None

    async def open(self):
        self.sock = await TerminalSocket.open("127.0.0.1", self.port, "127.0.0.1:%d" % self.port,
                                              os.urandom(9).hex(), timeout=STEP_TIMEOUT)

    async def wait_for(self, text, timeout=STEP_TIMEOUT):
        await self.sock.wait_for(text, timeout)

    def clear(self):
        self.sock.output.clear()

    def send(self, keys):
        self.sock.send(keys)

    async def close(self):
        if self.sock:
            await self.sock.close()


async def drive(make, count, server_pids, echoes):
    """Opens `count` sessions to the welcome screen, then takes each to
    Search Mode, and measures them; closes them. `server_pids`: the servers
    the sessions are dealt to."""
    uss_before = sum(tree_uss_kib(p) for p in server_pids)
    sessions = [make() for _ in range(count)]
    gate = asyncio.Semaphore(STARTING_AT_ONCE)
    probes = min(PROBES, count // 4)

    async def start(s):
        async with gate:
            await s.open()
            await s.wait_for(WELCOME)
        return time.monotonic()

    async def to_main_menu(group):
        for s in group:
            s.send(b"\x1b[A")
        await asyncio.gather(*(s.wait_for(MAIN_MENU) for s in group))

    async def one_by_one(group):
        """Each session's time from its connection to its welcome screen,
        one session at a time."""
        times = []
        for s in group:
            began = time.perf_counter()
            await s.open()
            await s.wait_for(WELCOME)
            times.append((time.perf_counter() - began) * 1000)
        return times

    try:
        # The first sessions, one at a time with (almost) nothing open; the
        # bulk; and the last ones, one at a time with all the others open:
        # a start that grows with the sessions open shows as a ratio.
        first_ms = await one_by_one(sessions[:probes])
        started = time.monotonic()
        welcomed = await asyncio.gather(*(start(s) for s in sessions[probes:count - probes]),
                                        return_exceptions=True)
        failed = [w for w in welcomed if isinstance(w, BaseException)]
        if failed:
            return {"sessions": count, "failed": len(failed), "error": repr(failed[0])}
        all_welcome_s = (max(welcomed) if welcomed else started) - started
        # Up leaves the welcome screen; at the Main Menu (where the welcome
        # screen goes by itself after a while) it only beeps. Every session
        # open is taken to the Main Menu and left there, so that the last
        # starts are timed among sessions at rest, not among thousands
        # drawing their menus.
        times = []
        try:
            await to_main_menu(sessions[:count - probes])
        except (TimeoutError, ConnectionError) as e:
            return {"sessions": count, "failed": count, "error": "to the Main Menu: %r" % e}
        await asyncio.sleep(0.5)
        # The benchmark's own garbage collector, walking the objects of
        # thousands of sessions, would stall the timings below by tens of
        # milliseconds: what exists now is set aside from its scans.
        gc.collect()
        gc.freeze()
        try:
            last_ms = await one_by_one(sessions[count - probes:])
        except (TimeoutError, ConnectionError) as e:
            return {"sessions": count, "failed": probes, "error": "the last sessions: %r" % e}
        try:
            await to_main_menu(sessions[count - probes:])
            # "S" at the Main Menu and at the Search Menu, each with its Return.
            for prompt in (SEARCH_MENU_PROMPT, SEARCH_MODE_PROMPT):
                for s in sessions:
                    s.send(b"s\r")
                await asyncio.gather(*(s.wait_for(prompt) for s in sessions))
            await asyncio.sleep(0.5)
            uss_all = sum(tree_uss_kib(p) for p in server_pids)
            rss = [rss_kib(p) for p in server_pids]
            # At rest with all of them open: what the servers and their
            # programs use of the processor, with nothing typed.
            cpu_before = sum(cpu_seconds(p) for server in server_pids for p in tree(server))
            await asyncio.sleep(IDLE_SECONDS)
            idle_cpu_ms = (sum(cpu_seconds(p) for server in server_pids for p in tree(server)) - cpu_before) * 1000
            for i in range(echoes):
                s = sessions[i % count]
                s.clear()
                sent = time.perf_counter()
                s.send(b"x")
                await s.wait_for("x", 10.0)
                times.append((time.perf_counter() - sent) * 1000)
                s.send(b"\x7f")
                await asyncio.sleep(0.002)
        except (TimeoutError, ConnectionError) as e:
            # A server that stops answering with all of them open.
            return {"sessions": count, "failed": count, "error": "after %d echoes: %r" % (len(times), e)}
        return {
            "sessions": count,
            "failed": 0,
            "all_welcome_s": all_welcome_s,
            "first_start_ms_p99": percentile(first_ms, 99) if first_ms else None,
            "last_start_ms_p99": percentile(last_ms, 99) if last_ms else None,
            "start_probes": probes,
            "echo_ms_p50": percentile(times, 50),
            "echo_ms_p99": percentile(times, 99),
            "echoes": len(times),
            "kib_per_session": (uss_all - uss_before) / count,
            "idle_cpu_ms": idle_cpu_ms,
            "idle_seconds": IDLE_SECONDS,
            "server_rss_kib": sum(rss),
            "servers": len(server_pids),
            "server_rss_kib_each": rss,
            "in_search_mode": count,
            "processes": sum(len(tree(p)) for p in server_pids),
        }
    finally:
        await asyncio.gather(*(s.close() for s in sessions), return_exceptions=True)


# ---- the machine's limits ----

def tasks_in_use():
    with open("/proc/loadavg") as f:
        return int(f.read().split()[3].split("/")[1])


# What n sessions need of each kernel limit, beside what is in use already.
SYSCTLS = {
    "kernel.pty.max": lambda n: int(read_sysctl("kernel.pty.nr")) + n + 64,
    # The anchor runs two processes a session.
    "kernel.pid_max": lambda n: tasks_in_use() + 2 * n + 1024,
}


def read_sysctl(name):
    with open("/proc/sys/" + name.replace(".", "/")) as f:
        return f.read().strip()


def write_sysctl(name, value):
    with open("/proc/sys/" + name.replace(".", "/"), "w") as f:
        f.write(str(value))


# A session holds its pseudo-terminal and its socket in the server; the
# spare covers the server's own descriptors and connections being opened.
DESCRIPTORS_A_SESSION = 2
DESCRIPTOR_SPARE = 256


def descriptors_for(sessions):
    return DESCRIPTORS_A_SESSION * sessions + DESCRIPTOR_SPARE


def per_server(sessions, servers):
    return -(-sessions // servers)


class Limits:
    """Raises, as root, what a number of sessions needs; sets it back."""

    def __init__(self):
        self.saved = {}
        self.nofile = resource.getrlimit(resource.RLIMIT_NOFILE)
        self.raised = {}           # name -> [before, highest]

    def fit(self, sessions, servers=1):
        """None when `sessions` fit, dealt to `servers` servers (after raising
        what may be); else why not."""
        root = os.geteuid() == 0
        for name, need in SYSCTLS.items():
            want = need(sessions)
            have = int(read_sysctl(name))
            if have >= want:
                continue
            if not root:
                return "%s is %d (needs %d; run as root to raise it)" % (name, have, want)
            self.saved.setdefault(name, have)
            write_sysctl(name, want)
            self.raised.setdefault(name, [have, want])[1] = want
        # Each server holds a pseudo-terminal and a socket a session, and
        # inherits the limit from here; the benchmark itself one socket a
        # session.
        want = max(descriptors_for(per_server(sessions, servers)), sessions + DESCRIPTOR_SPARE)
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < want:
            if hard < want and not root:
                return "RLIMIT_NOFILE is %d (needs %d; run as root to raise it)" % (hard, want)
            try:
                resource.setrlimit(resource.RLIMIT_NOFILE, (want, max(hard, want)))
            except (ValueError, OSError):
                return ("the hard RLIMIT_NOFILE is %d (needs %d) and this machine does not let even root "
                        "raise it" % (hard, want))
            self.raised.setdefault("RLIMIT_NOFILE", [soft, want])[1] = want
        return None

    def largest(self):
        """The most sessions the descriptor limits allow one server here, in
        hundreds."""
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        return max(0, (hard - DESCRIPTOR_SPARE) // DESCRIPTORS_A_SESSION // 100 * 100)

    def servers_for(self, sessions):
        """How many servers `sessions` need under the hard descriptor limit."""
        one = self.largest()
        return -(-sessions // one) if one else 0

    def restore(self):
        for name, value in self.saved.items():
            write_sysctl(name, value)
        resource.setrlimit(resource.RLIMIT_NOFILE, self.nofile)

    def report(self):
        return [[name, a, b] for name, (a, b) in self.raised.items()]


# ---- the servers ----

def session_user():
    """Who the sessions' programs run as: nobody when run as root."""
    if os.geteuid() == 0:
        return "nobody", grp.getgrgid(pwd.getpwnam("nobody").pw_gid).gr_name
    p = pwd.getpwuid(os.getuid())
    return p.pw_name, grp.getgrgid(p.pw_gid).gr_name


def wait_listening(port, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise TimeoutError("nothing listens on port %d" % port)


class Anchor:
    """shellinaboxd on a loopback port, serving quendar (see its manual page)."""

    def __init__(self, build, folder):
        self.binary = shutil.which("shellinaboxd") or "/usr/bin/shellinaboxd"
        self.build = build
        self.folder = folder
        self.proc = None

    def available(self):
        return os.access(self.binary, os.X_OK)

    def start(self):
        self.port = free_port()
        user, group = session_user()
        work = tempfile.mkdtemp(prefix="anchor-", dir=self.folder)
        os.chmod(work, 0o777)
        command = "%s -d %s" % (os.path.join(self.build, "quendar"), os.path.join(self.build, "sample-db"))
        self.proc = subprocess.Popen([self.binary, "-t", "--localhost-only", "-q", "-p", str(self.port),
                                      "-s", "/:%s:%s:%s:%s" % (user, group, work, command)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        wait_listening(self.port)
        return "http://127.0.0.1:%d/" % self.port

    def session(self):
        return AnchorSession(self.port)

    def stop(self):
        stop_group(self.proc)


class Gateway:
    def __init__(self, build):
        self.binary = os.path.join(build, "quendar-web")
        self.build = build
        self.proc = None

    def start(self, sessions):
        self.port = free_port()
        big = str(2 * sessions + 64)
        # Every session comes from the one loopback address; the sessions a
        # run closed wait out their grace, so the stop does not drain them.
        args = [self.binary, "--listen", "127.0.0.1:%d" % self.port, "--database",
                os.path.join(self.build, "sample-db"), "--max-sessions", str(sessions + 16),
                "--max-connections", big, "--max-connections-per-client", big,
                "--max-sessions-per-client", str(sessions + 16), "--max-starts-per-minute", str(100 * sessions + 1000),
                "--idle-timeout", "900", "--drain-timeout", "1",
                # Room in the work folder for every session's copies at their bound.
                "--max-work-bytes", str((sessions + 16) * 16 * 1024 * 1024)]
        if os.geteuid() == 0:
            args += ["--user", session_user()[0]]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     start_new_session=True)
        if "listening on" not in self.proc.stdout.readline():
            raise RuntimeError("quendar-web did not start")
        return "http://127.0.0.1:%d/" % self.port

    def session(self):
        return GatewaySession(self.port)

    def stop(self):
        stop_group(self.proc, timeout=120)


def stop_group(proc, timeout=30):
    """Ends the server and whatever it started (the anchor starts each
    session in a process group of its own)."""
    if proc is None or proc.poll() is not None:
        return
    left = tree(proc.pid)[1:]
    os.killpg(proc.pid, signal.SIGTERM)
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


async def welcome_output(port, quiet=0.3):
    """What a new session's program writes for its welcome screen, as its
    page gets it: the bytes until the welcome text has come and nothing
    more for `quiet` seconds."""
    s = GatewaySession(port)
    await s.open()
    try:
        deadline = time.monotonic() + STEP_TIMEOUT
        seen = -1
        while WELCOME.encode() not in s.sock.output or len(s.sock.output) != seen:
            if time.monotonic() > deadline or s.sock.lost is not None:
                raise TimeoutError("no welcome screen from the gateway")
            seen = len(s.sock.output)
            await asyncio.sleep(quiet)
        return bytes(s.sock.output)
    finally:
        await s.close()


def page_figures(build, gateway_url, gateway_port, anchor_url, visits):
    """The page load figures from Chromium (bench/page_load_bench.js), with
    the terminal component alone on a static page beside them."""
    node = shutil.which("node") or shutil.which("nodejs")
    modules = os.path.join(build, "web", "node_modules")
    if not node or not os.path.isdir(os.path.join(modules, "playwright-core")):
        return {"error": "node or playwright-core missing (make test installs them)"}
    with tempfile.NamedTemporaryFile(prefix="quendar-welcome-", suffix=".bin") as welcome:
        welcome.write(asyncio.run(welcome_output(gateway_port)))
        welcome.flush()
        args = [node, os.path.join(HERE, "page_load_bench.js"), "--gateway", gateway_url, "--runs", str(visits),
                "--floor", welcome.name]
        if anchor_url:
            args += ["--anchor", anchor_url]
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600,
                              env=dict(os.environ, QUENDAR_NODE_MODULES=modules))
    if done.returncode != 0:
        return {"error": done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "failed"}
    return json.loads(done.stdout)


def run_key(sessions, servers):
    """How a run is named in the figures: "10000", or "10000/2" for 10,000
    sessions dealt to two servers."""
    return str(sessions) if servers == 1 else "%d/%d" % (sessions, servers)


def plan(limits, sizes, large, figures):
    """The runs [sessions, servers] the machine allows, and why the others
    are not run (in figures["skipped"])."""
    runs = []
    for n in sorted(set(sizes) | set(large)):
        why = limits.fit(n)
        if why and n in large:
            # The most one server may hold here, and the whole number over
            # as many servers as the descriptor limit asks.
            instead = limits.largest()
            if instead > max([m for m, _ in runs] or [0]) and instead not in sizes + large:
                why += "; run at %d in one server" % instead
                runs.append([instead, 1])
            servers = limits.servers_for(n)
            if servers > 1 and limits.fit(n, servers) is None:
                why += " and at %d over %d servers" % (n, servers)
                runs.append([n, servers])
        elif why is None:
            runs.append([n, 1])
        if why:
            figures["skipped"][str(n)] = why
    return sorted(runs)


def measure(build, sizes, large, echoes, page_visits):
    folder = tempfile.mkdtemp(prefix="quendar-web-anchor-")
    os.chmod(folder, 0o755)
    limits = Limits()
    anchor = Anchor(build, folder)
    gateways = [Gateway(build)]
    figures = {"sizes": sizes, "large": large, "anchor": {}, "gateway": {}, "skipped": {},
               "anchor_available": anchor.available()}
    try:
        gateway_url = gateways[0].start(16)
        anchor_url = anchor.start() if anchor.available() else None
        figures["page"] = page_figures(build, gateway_url, gateways[0].port, anchor_url, page_visits)
        gateways[0].stop()
        if anchor_url:
            anchor.stop()

        figures["runs"] = plan(limits, sizes, large, figures)
        for n, servers in figures["runs"]:
            if limits.fit(n, servers):
                continue
            count = min(echoes, max(n, 200))
            if n in sizes and servers == 1 and anchor.available():
                anchor.start()
                try:
                    figures["anchor"][str(n)] = asyncio.run(drive(anchor.session, n, [anchor.proc.pid], count))
                finally:
                    anchor.stop()
            gateways = [Gateway(build) for _ in range(servers)]
            try:
                for g in gateways:
                    g.start(per_server(n, servers))
                dealt = iter(range(n))
                make = lambda: gateways[next(dealt) % servers].session()
                figures["gateway"][run_key(n, servers)] = asyncio.run(
                    drive(make, n, [g.proc.pid for g in gateways], count))
            finally:
                for g in gateways:
                    g.stop()
    finally:
        anchor.stop()
        for g in gateways:
            g.stop()
        limits.restore()
        shutil.rmtree(folder, ignore_errors=True)
    figures["limits_raised"] = limits.report()
    return figures


def add_to_table(t, w):
    """Lays the figures out in run_all.py's table `t`."""
    kib = lambda k: "%.0f KiB" % k
    ms = lambda m: "-" if m is None else "%.2f ms" % m
    sec = lambda x: "%.2f s" % x
    t.section("quendar-web beside Debian's shellinabox serving the same quendar, sessions over loopback "
              "(anchor: shellinabox)")
    if not w["anchor_available"]:
        t.add("anchor", "not installed", "make bench installs shellinabox")
    rows = (("all at the welcome screen", "all_welcome_s", sec, None),
            ("key echo p50, all open", "echo_ms_p50", ms, None),
            ("key echo p99, all open", "echo_ms_p99", ms, 5.0),
            ("memory a session (USS)", "kib_per_session", kib, None),
            ("processor at rest for %d s, servers and programs" % IDLE_SECONDS, "idle_cpu_ms",
             lambda m: "%.0f ms" % m, 10.0))
    runs = w.get("runs") or [[n, 1] for n in sorted(set(w["sizes"]) | set(w["large"]))]
    for n in sorted(set(w["sizes"]) | set(w["large"])):
        if str(n) in w["skipped"]:
            t.add("%d sessions" % n, "not as asked", w["skipped"][str(n)])
    for n, servers in runs:
        g, a = w["gateway"].get(run_key(n, servers)), w["anchor"].get(str(n)) if servers == 1 else None
        name = "%d sessions" % n if servers == 1 else "%d sessions over %d servers" % (n, servers)
        if g is None:
            t.add(name, "not run", w["skipped"].get(str(n), ""))
            continue
        for label, key, fmt, goal in rows:
            figure = "%s: %s" % (name, label)
            if g.get("failed"):
                t.add(figure, "%d failed" % g["failed"], g.get("error", "")[:22], False)
                break
            goal_text, met = ("under %g ms" % goal, g[key] < goal) if goal else ("", None)
            if a and not a.get("failed"):
                t.pair(figure, fmt(g[key]), fmt(a[key]), g[key] / a[key] if a[key] else None, goal_text, met)
            elif a:
                t.add(figure, fmt(g[key]), goal_text, met, anchor="%d failed" % a["failed"])
            else:
                t.add(figure, fmt(g[key]), goal_text, met)
        if not g.get("failed") and g.get("last_start_ms_p99") is not None:
            ratio = g["last_start_ms_p99"] / g["first_start_ms_p99"]
            t.pair("%s: a start, p99 of the last %d (anchor: the first %d)"
                   % (name, g["start_probes"], g["start_probes"]),
                   ms(g["last_start_ms_p99"]), ms(g["first_start_ms_p99"]), ratio,
                   "within 1.5 x" if n >= 2000 else "", ratio <= 1.5 if n >= 2000 else None)
        if not g.get("failed"):
            goal = n >= 10000
            what = "server memory (RSS)" if servers == 1 else "memory of the servers (RSS, summed)"
            t.add("%s: %s" % (name, what), kib(g["server_rss_kib"]),
                  "under 256 MiB" if goal else "", g["server_rss_kib"] < 256 * KIB if goal else None)
    for name, before, after in w["limits_raised"]:
        t.add("raised for the run, then set back: " + name, "%d -> %d" % (before, after))
    page = w["page"]
    t.section("The page in Chromium on loopback, medians of %s visits (anchor: shellinabox's page)"
              % page.get("gateway", {}).get("runs", "-"))
    if "error" in page:
        t.add("page figures", "not measured", page["error"][:60])
        return
    g, a = page["gateway"], page.get("anchor")
    for label, key, fmt, goal, limit in (
            ("bytes on a first visit", "first_visit_bytes", lambda b: "%.1f KB" % (b / 1000), "at most 100 KB", 100e3),
            ("bytes on a repeat visit", "repeat_visit_bytes", lambda b: "%.1f KB" % (b / 1000), "under 10 KB", 10e3),
            ("navigation to the welcome screen", "first_welcome_ms", ms, "within 100 ms", 100),
            ("repeat visit to the welcome screen", "repeat_welcome_ms", ms, "", None)):
        met = None if limit is None else g[key] <= limit if key == "first_visit_bytes" else g[key] < limit
        if a:
            t.pair(label, fmt(g[key]), fmt(a[key]), g[key] / a[key] if a[key] else None, goal, met)
        else:
            t.add(label, fmt(g[key]), goal, met)
    if g.get("slow_4g_first_welcome_ms") is not None:
        # The first visit again on a slow network, the font fetched (not
        # installed): the screen is drawn in a local font meanwhile.
        t.add("first visit to the welcome screen on slow 4G, without the font",
              ms(g["slow_4g_first_welcome_ms"]), "loopback: " + ms(g["first_welcome_ms"]))
        t.add("bytes on that first visit, the font with them",
              "%.1f KB" % (g["slow_4g_first_visit_bytes"] / 1000))
    floor = page.get("floor")
    if floor:
        # What the terminal component itself takes here, with no session and
        # no page of ours around it.
        for label, key in (("the terminal component alone: to the welcome screen", "first_welcome_ms"),
                           ("the terminal component alone: a repeat visit", "repeat_welcome_ms")):
            t.add(label, ms(floor[key]), "xterm.js on a static page with the welcome bytes")
    if g.get("reload_back_ms") is None:
        t.add("reload to the screen back", "not available", "a reload starts anew")
    else:
        t.pair("reload to the screen back (anchor: first load)", ms(g["reload_back_ms"]), ms(g["first_welcome_ms"]),
               g["reload_back_ms"] / g["first_welcome_ms"])


def numbers(text):
    """A list of session counts, "200,800", for argparse: anything else is
    a wrong command line."""
    try:
        values = [int(x) for x in text.split(",") if x.strip()]
    except ValueError:
        values = []
    if not values or min(values) < 1:
        raise argparse.ArgumentTypeError("not a list of positive numbers: %r" % text)
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--sessions", type=numbers, default="200,800", help="numbers of sessions for both servers")
    parser.add_argument("--large", type=numbers, default="2000,10000",
                        help="numbers of sessions for quendar-web alone")
    parser.add_argument("--page-visits", type=int, default=15, help="visits of each page in Chromium")
    parser.add_argument("--echoes", type=int, default=2000, help="keys typed for the echo times, at most")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    if args.echoes < 1 or args.page_visits < 1:
        parser.error("--echoes and --page-visits take a positive number")
    figures = measure(os.path.abspath(args.build), args.sessions, args.large, args.echoes, args.page_visits)
    # The figures are JSON either way; run_all.py lays them out in its table.
    print(json.dumps(figures, indent=2 if not args.json else None))


if __name__ == "__main__":
    main()
