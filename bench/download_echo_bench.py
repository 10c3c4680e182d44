#!/usr/bin/env python3
"""Key echo of one quendar-web session while many clients download the
page's files: the files must not hold the sessions up. One session is
driven to the search-term entry and types keys (each key, then its erase)
while DOWNLOADERS connections, in a process of their own, fetch every file
of the page (and the font) again and again on kept connections, in each
content coding. Reports key echo p50 and p99 with and without the
downloads, and the bytes downloaded meanwhile. Figures only: it never
fails on a time.

Usage: download_echo_bench.py BUILD_DIR [--downloaders N] [--keys N] [--json]
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "hosts"))

from terminal_socket import TerminalSocket  # noqa: E402
from web_server import running_web  # noqa: E402

STEP_TIMEOUT = 30.0
KEY_GAP_S = (0.01, 0.03)
CODINGS = ["", "gzip", "br, gzip"]


def page_paths(build):
    paths = ["/", "/font/terminal.ttf"]
    with open(os.path.join(build, "web", "files.txt")) as table:
        paths += [line.split()[0] for line in table if line.strip()]
    return paths


async def download_loop(port, paths, stop, totals):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    host = "127.0.0.1:%d" % port
    try:
        while not stop.is_set():
            for path in paths:
                coding = random.choice(CODINGS)
                writer.write(("GET %s HTTP/1.1\r\nHost: %s\r\n%s\r\n"
                              % (path, host, "Accept-Encoding: %s\r\n" % coding if coding else "")).encode())
                head = await reader.readuntil(b"\r\n\r\n")
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":", 1)[1])
                await reader.readexactly(length)
                totals[0] += length
                totals[1] += 1
    except (OSError, asyncio.IncompleteReadError):
        totals[2] += 1
    finally:
        writer.close()


def downloaders(port, paths, count, started, stop, result):
    async def run():
        totals = [0, 0, 0]  # bytes, answers, connections lost
        ended = asyncio.Event()

        async def watch():
            while not stop.is_set():
                await asyncio.sleep(0.05)
            ended.set()

        tasks = [asyncio.ensure_future(download_loop(port, paths, ended, totals)) for _ in range(count)]
        started.set()
        await watch()
        await asyncio.gather(*tasks, return_exceptions=True)
        result.put(totals)

    asyncio.run(run())


async def echoes(client, keys):
    times = []
    for i in range(keys):
        await asyncio.sleep(random.uniform(*KEY_GAP_S))
        ch = "m" if i % 2 == 0 else None
        if ch:
            times.append(await client.echo(ch.encode(), STEP_TIMEOUT) * 1000.0)
        else:
            # The erase: any answer of the terminal is its echo.
            client.output.clear()
            sent = time.monotonic()
            client.send(b"\x08")
            while not client.output:
                client.changed.clear()
                await asyncio.wait_for(client.changed.wait(), STEP_TIMEOUT)
            times.append((time.monotonic() - sent) * 1000.0)
    return times


async def to_term_entry(port):
    client = await TerminalSocket.open("127.0.0.1", port, "127.0.0.1:%d" % port, os.urandom(9).hex(),
                                       timeout=STEP_TIMEOUT)
    for text, keys in [("WELCOME TO THE", b"x"), ("Type I or S and then hit the Carriage Return.", b"s\r"),
                       ("A, B, C, S or Q?", b"s\r"), ("S, A, D, L, R, or Q?", b"s\r")]:
        await client.wait_for(text, STEP_TIMEOUT)
        client.send(keys)
    await client.wait_for("(Commas between variables.)", STEP_TIMEOUT)
    return client


def figures(times):
    ordered = sorted(times)
    return {"p50_ms": statistics.median(ordered), "p99_ms": ordered[max(0, int(len(ordered) * 0.99) - 1)],
            "samples": len(ordered)}


async def bench(port, paths, count, keys):
    client = await to_term_entry(port)
    try:
        quiet = figures(await echoes(client, keys))
        started, stop = multiprocessing.Event(), multiprocessing.Event()
        result = multiprocessing.Queue()
        loaders = multiprocessing.Process(target=downloaders, args=(port, paths, count, started, stop, result))
        loaders.start()
        started.wait(10)
        await asyncio.sleep(1.0)  # every connection opened and downloading
        began = time.monotonic()
        loaded = figures(await echoes(client, keys))
        seconds = time.monotonic() - began
        stop.set()
        totals = result.get(timeout=60)
        loaders.join(30)
    finally:
        await client.close()
    return {"downloaders": count, "quiet": quiet, "loaded": loaded, "download_mib": totals[0] / 1048576.0,
            "answers": totals[1], "connections_lost": totals[2], "seconds": seconds}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--downloaders", type=int, default=200)
    parser.add_argument("--keys", type=int, default=400)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    room = str(2 * args.downloaders + 20)
    with running_web(build, "download_echo_bench", ["--resume-grace", "0", "--max-connections", room,
                                                    # Every downloader comes from the one loopback address.
                                                    "--max-connections-per-client", room]) as (port, _):
        f = asyncio.run(bench(port, page_paths(build), args.downloaders, args.keys))
    if args.json:
        print(json.dumps(f))
        return
    print("quendar-web: key echo of a session while %d connections download the page" % f["downloaders"])
    print("  key echo p50 / p99, nothing else going on   %6.2f / %.2f ms (%d keys)"
          % (f["quiet"]["p50_ms"], f["quiet"]["p99_ms"], f["quiet"]["samples"]))
    print("  key echo p50 / p99, while downloading       %6.2f / %.2f ms (%d keys)   (goal: p99 under 5 ms) %s"
          % (f["loaded"]["p50_ms"], f["loaded"]["p99_ms"], f["loaded"]["samples"],
             "met" if f["loaded"]["p99_ms"] < 5 else "MISSED"))
    print("  downloaded meanwhile                        %6.1f MiB in %d answers over %.1f s (%d connections lost)"
          % (f["download_mib"], f["answers"], f["seconds"], f["connections_lost"]))


if __name__ == "__main__":
    main()
