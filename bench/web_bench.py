#!/usr/bin/env python3
"""Load benchmark of quendar-web: many concurrent sessions over the loopback
WebSocket, each driven from the welcome screen to Search Mode and through a
search typed key by key. Reports key echo (key sent until its echo is
back) p50 and p99, the server's memory, each session's memory, and
sessions lost. Figures only: it never fails on a time.

Usage: web_bench.py BUILD_DIR [--sessions N] [--json]
"""

import argparse
import asyncio
import json
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "hosts"))

from terminal_socket import TerminalSocket  # noqa: E402
# free_port is web_anchor_bench's too, which takes it from here.
from web_server import free_port, running_web  # noqa: E402,F401

TERMS = "math, -age 9"
# People type a few keys a second; each session types at such a pace, its
# keys spread out at random so that the sessions do not march in step.
KEY_GAP_S = (0.05, 0.25)
STEP_TIMEOUT = 60.0
KIB = 1024


def rss_kib(pid, field="VmRSS"):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    """User and system CPU time the process has used."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


async def run_session(host, port, ready, go, echoes):
    client = await TerminalSocket.open(host, port, "%s:%d" % (host, port), os.urandom(9).hex(), timeout=STEP_TIMEOUT)
    wait_for = lambda text: client.wait_for(text, STEP_TIMEOUT)
    try:
        await wait_for("WELCOME TO THE")
        client.send(b"x")
        await wait_for("Type I or S and then hit the Carriage Return.")
        client.send(b"s\r")
        await wait_for("A, B, C, S or Q?")
        client.send(b"s\r")
        await wait_for("S, A, D, L, R, or Q?")
        ready.set_result(True) if not ready.done() else None
        await go.wait()
        client.send(b"s\r")
        await wait_for("(Commas between variables.)")
        for ch in TERMS:
            await asyncio.sleep(random.uniform(*KEY_GAP_S))
            echoes.append(await client.echo(ch.encode(), STEP_TIMEOUT) * 1000.0)
        client.send(b"\r")
        await wait_for("The following search has resulted in")
        await wait_for(" findings:")
        return True
    finally:
        await client.close()


async def bench(host, port, count, server_pid):
    loop = asyncio.get_running_loop()
    echoes = []
    readies = [loop.create_future() for _ in range(count)]
    go = asyncio.Event()
    idle_rss = rss_kib(server_pid)
    tasks = [asyncio.ensure_future(run_session(host, port, readies[i], go, echoes)) for i in range(count)]
    done, _ = await asyncio.wait([asyncio.ensure_future(asyncio.wait(readies))] + tasks,
                                 timeout=STEP_TIMEOUT * 2, return_when=asyncio.FIRST_COMPLETED)
    await asyncio.wait(readies, timeout=STEP_TIMEOUT)
    in_search_mode = sum(1 for r in readies if r.done() and not r.exception())
    # Every session waits in Search Mode: the memory figures are taken here.
    server_rss = rss_kib(server_pid)
    programs = [rss_kib(p) for p in children(server_pid)]
    cpu_before = cpu_seconds(server_pid)
    started = time.perf_counter()
    go.set()
    results = await asyncio.gather(*tasks, return_exceptions=True)
    typing_s = time.perf_counter() - started
    server_cpu = cpu_seconds(server_pid) - cpu_before
    finished = sum(1 for r in results if r is True)
    errors = [repr(r) for r in results if r is not True][:5]
    return {
        "sessions": count,
        "reached_search_mode": in_search_mode,
        "finished": finished,
        "lost": count - finished,
        "errors": errors,
        "echo_p50_ms": statistics.median(echoes) if echoes else None,
        "echo_p99_ms": sorted(echoes)[int(len(echoes) * 0.99) - 1] if echoes else None,
        "echo_samples": len(echoes),
        "server_idle_rss_kib": idle_rss,
        "server_rss_kib": server_rss,
        "server_peak_rss_kib": rss_kib(server_pid, "VmHWM"),
        "server_kib_per_session": (server_rss - idle_rss) / count if count else 0,
        "program_rss_kib_mean": statistics.mean(programs) if programs else 0,
        "program_rss_kib_max": max(programs) if programs else 0,
        "programs_seen": len(programs),
        "typing_seconds": typing_s,
        "server_cpu_seconds": server_cpu,
        "load_average": os.getloadavg()[0],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with running_web(build, "web_bench", ["--max-sessions", str(args.sessions + 10), "--idle-timeout", "300",
                                          "--resume-grace", "0",
                                          # Every session comes from the one loopback address.
                                          "--max-connections", str(2 * args.sessions + 20),
                                          "--max-connections-per-client", str(2 * args.sessions + 20),
                                          "--max-sessions-per-client", str(args.sessions + 10),
                                          "--max-starts-per-minute", str(2 * args.sessions + 20),
                                          # Room for every session's copies at their bound.
                                          "--max-work-bytes", str((args.sessions + 10) * 16 * 1024 * 1024)
                                          ]) as (port, server):
        figures = asyncio.run(bench("127.0.0.1", port, args.sessions, server.pid))
    if args.json:
        print(json.dumps(figures))
        return
    f = figures
    goal = lambda ok: "met" if ok else "MISSED"
    print("quendar-web under load: %d concurrent sessions over loopback WebSocket" % f["sessions"])
    print("  sessions reaching Search Mode       %6d" % f["reached_search_mode"])
    print("  sessions through the search         %6d   lost %d   (goal: none lost) %s"
          % (f["finished"], f["lost"], goal(f["lost"] == 0)))
    if f["echo_p50_ms"] is not None:
        print("  key echo p50 / p99 (%d keys)     %6.2f / %.2f ms   (goal: p99 under 5 ms) %s"
              % (f["echo_samples"], f["echo_p50_ms"], f["echo_p99_ms"], goal(f["echo_p99_ms"] < 5)))
    print("  server memory, all sessions in Search Mode   %6.1f MiB (peak %.1f MiB)   (goal: under 64 MiB) %s"
          % (f["server_rss_kib"] / KIB, f["server_peak_rss_kib"] / KIB, goal(f["server_peak_rss_kib"] < 64 * KIB)))
    print("  server memory per session           %6.1f KiB" % f["server_kib_per_session"])
    print("  each session's program (RSS)        %6.1f MiB mean, %.1f MiB most (%d seen)"
          % (f["program_rss_kib_mean"] / KIB, f["program_rss_kib_max"] / KIB, f["programs_seen"]))
    print("  server CPU while the searches were typed  %.2f s of %.1f s   (machine load average %.1f on %d cores)"
          % (f["server_cpu_seconds"], f["typing_seconds"], f["load_average"], os.cpu_count()))
    for e in f["errors"]:
        print("  lost: %s" % e)


if __name__ == "__main__":
    main()
