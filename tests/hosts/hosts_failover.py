#!/usr/bin/env python3
"""Three quendar-web gateways on three hosts behind nginx on a fourth, and
browser tabs on a fifth (network namespaces on one bridge): sessions spread
over the gateways and work through nginx. Then one gateway's host is cut
off: its tabs are told that the connection is lost, a new session (even one
whose route hashed to that gateway) goes to a living gateway, and the
sessions on the other two go on, each key echoed as before.

nginx runs the shipped deploy/nginx.conf, moved onto the test's addresses
and with short time-outs. Needs root; otherwise the test is skipped.
"""

import asyncio
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import netns  # noqa: E402
from terminal_socket import TerminalSocket  # noqa: E402

SKIP = 77
PUBLIC_HOST = "quendar.example.org"
GATEWAYS = ("gw1", "gw2", "gw3")
PORT = 8080
# nginx gives up on a quiet gateway after this long (the shipped
# configuration waits longer); the test's tabs type a key every second.
READ_TIMEOUT_S = 4
SESSIONS_PER_GATEWAY = 2
WELCOME = "WELCOME TO THE"
MAIN_MENU = "Type I or S and then hit the Carriage Return."


def env(name):
    value = os.environ.get(name)
    if not value:
        sys.exit("%s is not set (the test runs from ctest)" % name)
    return value


def nginx_binary():
    for path in ("/usr/sbin/nginx", "/usr/bin/nginx"):
        if os.access(path, os.X_OK):
            return path
    return None


def proxy_config(source, folder, listen, upstreams):
    """The shipped configuration on the test's addresses, folder and time-outs."""
    with open(os.path.join(source, "deploy", "nginx.conf")) as f:
        text = f.read()

    def swap(pattern, replacement, count=1):
        nonlocal text
        text, n = re.subn(pattern, replacement, text, count=count, flags=re.M)
        assert n == count, "deploy/nginx.conf no longer has %r %d times" % (pattern, count)

    servers = re.findall(r"^\s*server \S+:\d+ (.*);$", text, re.M)
    assert len(servers) >= 2, "deploy/nginx.conf names fewer than two gateways"
    lines = "".join("        server %s:%d %s;\n" % (u, PORT, servers[0]) for u in upstreams)
    swap(r"(^\s*server \S+:\d+ .*;\n)+", lines)
    swap(r"listen 80;", "listen %s:80;" % listen)
    swap(r"pid [^;]+;", "pid %s;" % os.path.join(folder, "nginx.pid"))
    swap(r"access_log \S+", "access_log " + os.path.join(folder, "access.log"))
    swap(r"proxy_connect_timeout \w+;", "proxy_connect_timeout 1s;")
    swap(r"proxy_read_timeout \w+;", "proxy_read_timeout %ds;" % READ_TIMEOUT_S)
    swap(r"proxy_send_timeout \w+;", "proxy_send_timeout %ds;" % READ_TIMEOUT_S)
    temps = "".join("    %s_temp_path %s;\n" % (t, os.path.join(folder, t))
                    for t in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    swap(r"http \{\n", "error_log %s info;\nhttp {\n%s" % (os.path.join(folder, "error.log"), temps))
    return text


class Failover:
    def __init__(self, net, gateways, logs, proxy_address):
        self.net = net
        self.gateways = gateways      # name -> Popen
        self.logs = logs              # name -> the gateway's log file
        self.proxy = proxy_address
        self.tabs = {g: [] for g in GATEWAYS}
        self.stop = asyncio.Event()
        self.echoes = []              # (when, seconds) of every key echoed

    def starts(self):
        """Sessions each gateway has started, from its log."""
        counts = {}
        for g, path in self.logs.items():
            with open(path, errors="replace") as f:
                counts[g] = sum(1 for line in f if re.search(r"\bsession\b.*\bstarted\b", line))
        return counts

    async def open_tab(self, route=None):
        """A new tab through nginx, to its welcome screen and Main Menu, typing
        a key a second from then on as a person does; the gateway that took it."""
        route = route or secrets.token_urlsafe(12)
        before = self.starts()
        tab = await TerminalSocket.open(self.proxy, 80, PUBLIC_HOST, route)
        await tab.wait_for(WELCOME)
        after = self.starts()
        grown = [g for g in GATEWAYS if after[g] != before[g]]
        assert len(grown) == 1 and after[grown[0]] == before[grown[0]] + 1, \
            "no one gateway took the session: %r -> %r" % (before, after)
        tab.send(b"x")
        await tab.wait_for(MAIN_MENU)
        await self.type_and_erase(tab)
        tab.failure = None
        tab.typing = asyncio.ensure_future(self.keep_typing(tab))
        self.tabs[grown[0]].append(tab)
        return grown[0], tab

    async def type_and_erase(self, tab, timeout=5.0):
        took = await tab.echo(b"x", timeout)
        tab.send(b"\x7f")
        self.echoes.append((time.monotonic(), took))

    async def keep_typing(self, tab):
        while not self.stop.is_set():
            try:
                await asyncio.wait_for(self.stop.wait(), 1.0)
                return
            except asyncio.TimeoutError:
                pass
            try:
                await self.type_and_erase(tab)
            except (TimeoutError, ConnectionError) as e:
                tab.failure = str(e)
                return

    async def run(self):
        for _ in range(40):
            if all(len(t) >= SESSIONS_PER_GATEWAY for t in self.tabs.values()):
                break
            await self.open_tab()
        else:
            raise AssertionError("40 tabs did not reach every gateway: %r" % self.starts())
        print("sessions started per gateway: %r" % self.starts())
        cut, living = "gw1", ("gw2", "gw3")
        cut_tabs = list(self.tabs[cut])

        self.net.cut(cut)
        cut_at = time.monotonic()
        bound = READ_TIMEOUT_S + 6
        for tab in cut_tabs:
            assert await tab.wait_lost(bound - (time.monotonic() - cut_at)), \
                "a tab of the cut gateway was not told within %d s" % bound
            print("tab %s told its connection is lost after %.1f s" % (tab.route, tab.lost - cut_at))

        # New tabs: on the routes the cut gateway had, then fresh ones.
        for route in [t.route for t in cut_tabs] + [None] * 3:
            gateway, tab = await self.open_tab(route)
            assert gateway in living, "a new session went to the cut gateway"
            print("new tab %s on %s" % (tab.route, gateway))
        # A few more keys in every tab, new and old, after the last one opened.
        await asyncio.sleep(2.5)

        self.stop.set()
        on_living = [t for g in living for t in self.tabs[g]]
        await asyncio.gather(*(t.typing for t in self.tabs[cut] + on_living))
        failed = ["%s: %s" % (t.route, t.failure) for t in on_living if t.failure or t.lost is not None]
        assert not failed, "sessions on the living gateways stopped: %r" % failed
        for tab in on_living:
            await self.type_and_erase(tab)
        after_cut = [took for when, took in self.echoes if when > cut_at]
        print("%d keys echoed on the living gateways after the cut, slowest %.1f ms"
              % (len(after_cut), max(after_cut) * 1000))
        for tab in self.tabs[cut] + on_living:
            await tab.close()


def copy_session_files(build, program, folder):
    """Copies of what the gateways' sessions open (the program, the sample
    database and the page as built: its file table and each file it names,
    with the compressed copies beside it) in `folder`, every user's to
    reach: the gateways run their sessions as nobody, who may not enter the
    build folder (a clone under /root, or in a folder of mode 0700)."""
    def copy(source, target, mode):
        shutil.copyfile(source, target)
        os.chmod(target, mode)

    def make_folder(path):
        os.mkdir(path)
        os.chmod(path, 0o755)

    copies = {"program": os.path.join(folder, "quendar"), "database": os.path.join(folder, "sample-db"),
              "page": os.path.join(folder, "web")}
    make_folder(folder)
    copy(program, copies["program"], 0o755)
    database = os.path.join(build, "sample-db")
    make_folder(copies["database"])
    for name in os.listdir(database):
        copy(os.path.join(database, name), os.path.join(copies["database"], name), 0o644)
    page = os.path.join(build, "web")
    make_folder(copies["page"])
    names = {"files.txt"}
    with open(os.path.join(page, "files.txt")) as table:
        for line in table:
            fields = line.split(" ")
            if len(fields) > 1:
                names.update(n for n in (fields[1], fields[1] + ".gz", fields[1] + ".br")
                             if os.path.isfile(os.path.join(page, n)))
    for name in names:
        copy(os.path.join(page, name), os.path.join(copies["page"], name), 0o644)
    return copies


def main():
    why = netns.can_make_namespaces()
    if why:
        print("skipped: " + why)
        return SKIP
    nginx = nginx_binary()
    if not nginx:
        print("skipped: nginx is not installed (make test installs it)")
        return SKIP
    if not shutil.which("ip"):
        print("skipped: ip is not installed (iproute2; make test installs it)")
        return SKIP
    web, program, build = env("QUENDAR_WEB_BIN"), env("QUENDAR_BIN"), env("QUENDAR_BUILD")
    source = env("QUENDAR_SOURCE")

    netns.remove_leftovers()
    remove_old_folders()
    folder = tempfile.mkdtemp(prefix="quendar-hosts-%d-" % os.getpid())
    os.chmod(folder, 0o755)
    net = None
    processes = []
    # A stop from ctest ends the test the same way as a failure does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        files = copy_session_files(build, program, os.path.join(folder, "session-files"))
        net = netns.Network()
        addresses = {}
        for k, g in enumerate(GATEWAYS):
            net.add_host(g, 11 + k)
            addresses[g] = net.address(g)
        net.add_host("proxy", 20)
        net.add_host("client", 30)
        proxy_address = net.address("proxy")

        gateways, logs = {}, {}
        for g in GATEWAYS:
            # As deployed: the public name served, nginx trusted for the
            # client's address (every tab here comes from the one client host).
            args = [web, "--listen", "%s:%d" % (addresses[g], PORT), "--database", files["database"],
                    "--program", files["program"], "--web-root", files["page"],
                    "--allowed-host", PUBLIC_HOST, "--trusted-proxy", proxy_address,
                    "--max-sessions-per-client", "50", "--max-connections-per-client", "512",
                    "--drain-timeout", "1", "--user", "nobody"]
            logs[g] = os.path.join(folder, g + ".log")
            with open(logs[g], "w") as log:
                p = net.run(g, args, stdout=subprocess.PIPE, stderr=log, text=True)
            processes.append(p)
            line = p.stdout.readline()
            assert "listening on" in line, "gateway %s did not start: %r" % (g, line)
            gateways[g] = p

        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write(proxy_config(source, folder, proxy_address, [addresses[g] for g in GATEWAYS]))
        main_args = "daemon off; master_process on; user root;"
        assert net.run("proxy", [nginx, "-t", "-q", "-p", folder, "-c", conf, "-g", main_args]).wait() == 0, \
            "nginx refused the configuration"
        proxy = net.run("proxy", [nginx, "-p", folder, "-c", conf, "-g", main_args], stdout=subprocess.DEVNULL)
        processes.append(proxy)

        net.enter("client")
        run = Failover(net, gateways, logs, proxy_address)
        asyncio.run(wait_for_proxy(proxy_address))
        asyncio.run(run.run())
        print("passed")
        return 0
    except Exception:
        traceback.print_exc()
        for name in sorted(os.listdir(folder)):
            if name.endswith(".log"):
                with open(os.path.join(folder, name), errors="replace") as f:
                    tail = f.read()[-2000:]
                print("--- %s:\n%s" % (name, tail))
        return 1
    finally:
        if net:
            net.leave()
        for p in processes:
            if p.poll() is None:
                p.terminate()
        for p in processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if net:
            net.remove()
        shutil.rmtree(folder, ignore_errors=True)


def remove_old_folders():
    """The folders of earlier runs whose process is gone (killed, say)."""
    top = tempfile.gettempdir()
    for name in os.listdir(top):
        owner = name[len("quendar-hosts-"):].split("-", 1)[0]
        if name.startswith("quendar-hosts-") and owner.isdigit() and not os.path.exists("/proc/" + owner):
            shutil.rmtree(os.path.join(top, name), ignore_errors=True)


async def wait_for_proxy(address, timeout=15.0):
    end = time.monotonic() + timeout
    while True:
        try:
            reader, writer = await asyncio.open_connection(address, 80)
            writer.write(("GET / HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % PUBLIC_HOST).encode())
            head = await reader.readline()
            writer.close()
            if b" 200 " in head:
                return
        except OSError:
            pass
        if time.monotonic() > end:
            raise TimeoutError("nginx did not answer")
        await asyncio.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
