"""A browser tab's WebSocket to quendar-web, as the page speaks it, for tests.

It upgrades GET /session?r=ROUTE, sends the page's first message (a new
session), answers pings, and keeps the
terminal's bytes for waiting on a text. `lost` is set once the connection
is gone, whoever ended it.
"""

import asyncio
import base64
import json
import os
import struct
import time

OP_TEXT, OP_BINARY, OP_CLOSE, OP_PING, OP_PONG = 1, 2, 8, 9, 10


class Refused(Exception):
    pass


class TerminalSocket:
    def __init__(self, reader, writer, route):
        self.reader = reader
        self.writer = writer
        self.route = route
        self.output = bytearray()
        self.messages = []
        self.changed = asyncio.Event()
        self.lost = None           # the time the connection was found gone
        self.pump = None

    @classmethod
    async def open(cls, address, port, host, route, timeout=10.0):
        reader, writer = await asyncio.wait_for(asyncio.open_connection(address, port), timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        writer.write(("GET /session?r=%s HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                      % (route, host, host, key)).encode())
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), timeout)
        if not head.startswith(b"HTTP/1.1 101"):
            writer.close()
            raise Refused(head.split(b"\r\n", 1)[0].decode(errors="replace"))
        sock = cls(reader, writer, route)
        sock.pump = asyncio.ensure_future(sock._read())
        sock._frame(OP_TEXT, json.dumps({"type": "hello"}).encode())
        return sock

    def _frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.writer.write(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    async def _read(self):
        try:
            while True:
                b0, b1 = await self.reader.readexactly(2)
                n = b1 & 0x7F
                if n == 126:
                    n = struct.unpack(">H", await self.reader.readexactly(2))[0]
                elif n == 127:
                    n = struct.unpack(">Q", await self.reader.readexactly(8))[0]
                payload = await self.reader.readexactly(n)
                opcode = b0 & 0x0F
                if opcode == OP_BINARY or opcode == 0:
                    self.output += payload
                elif opcode == OP_TEXT:
                    self.messages.append(json.loads(payload))
                elif opcode == OP_PING:
                    self._frame(OP_PONG, payload)
                elif opcode == OP_CLOSE:
                    break
                self.changed.set()
        except (asyncio.IncompleteReadError, ConnectionError, OSError):
            pass
        self.lost = time.monotonic()
        self.changed.set()

    async def wait_for(self, text, timeout=15.0):
        """Waits for `text` in the terminal's output since the last wait."""
        want = text.encode()
        end = time.monotonic() + timeout
        while want not in self.output:
            if self.lost is not None:
                raise ConnectionError("connection lost waiting for %r" % text)
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("no %r in %r" % (text, bytes(self.output[-120:])))
            self.changed.clear()
            try:
                await asyncio.wait_for(self.changed.wait(), left)
            except asyncio.TimeoutError:
                pass
        del self.output[:self.output.find(want) + len(want)]

    def send(self, keys):
        if self.lost is None:
            self._frame(OP_BINARY, keys)

    async def echo(self, key, timeout):
        """Types one key and waits for it to come back; the seconds it took."""
        self.output.clear()
        sent = time.monotonic()
        self.send(key)
        await self.wait_for(key.decode(), timeout)
        return time.monotonic() - sent

    async def wait_lost(self, timeout):
        end = time.monotonic() + timeout
        while self.lost is None and time.monotonic() < end:
            self.changed.clear()
            try:
                await asyncio.wait_for(self.changed.wait(), end - time.monotonic())
            except asyncio.TimeoutError:
                pass
        return self.lost is not None

    async def close(self):
        if self.lost is None:
            try:
                self._frame(OP_CLOSE, struct.pack(">H", 1000))
                await self.writer.drain()
            except (ConnectionError, OSError):
                pass
        if self.pump:
            self.pump.cancel()
        self.writer.close()
