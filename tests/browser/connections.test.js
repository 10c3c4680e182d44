// The door's connection caps, over raw sockets: a client at its cap and a
// server at its overall cap refuse the next connection with a 503 and close
// it, a session's WebSocket holds its place for as long as it is open, and a
// closed connection's place is free again.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const net = require("node:net");
const s = require("./support");

let server;
let port;

before(async () => {
  // One client may hold two connections, the server three.
  server = await s.startServer({ maxConnections: 3, maxConnectionsPerClient: 2 });
  port = Number(new URL(server.url).port);
});

after(async () => {
  await s.stopServer(server);
});

// A connection from `from` (a loopback address); `received` gathers what the
// server sends, `closed` resolves when the server ends it.
function connect(from) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: "127.0.0.1", port, localAddress: from });
    const c = { socket, received: "" };
    c.closed = new Promise((done) => socket.on("close", done));
    socket.on("data", (d) => { c.received += d; });
    socket.on("error", () => { /* a refusal may end in a reset; `closed` tells */ });
    socket.on("connect", () => resolve(c));
    socket.on("error", reject);
  });
}

// Asks for the page on a kept-alive connection; resolves with the status line.
async function askForPage(c) {
  c.received = "";
  c.socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n");
  await s.waitUntil(() => /\r\n\r\n/.test(c.received), "an answer");
  return c.received.split("\r\n")[0];
}

// A session's WebSocket through the handshake.
async function openSession(from) {
  const c = await connect(from);
  const host = "127.0.0.1:" + port;
  c.socket.write("GET /session HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
    "Sec-WebSocket-Version: 13\r\n\r\n");
  await s.waitUntil(() => /\r\n\r\n/.test(c.received), "the handshake's answer");
  assert.match(c.received, /^HTTP\/1\.1 101 /);
  return c;
}

async function assertRefused(from, why) {
  const c = await connect(from);
  await c.closed;
  assert.match(c.received, /^HTTP\/1\.1 503 /, why);
  assert.match(c.received, /Too many connections/, why);
}

// A connection that is let in, once the server has seen an earlier one close.
async function connectWhenFree(from) {
  return s.waitUntil(async () => {
    const c = await connect(from);
    const outcome = await Promise.race([c.closed.then(() => "closed"), askForPage(c)]);
    if (outcome === "closed") return null;
    assert.equal(outcome, "HTTP/1.1 200 OK");
    return c;
  }, "a free place");
}

test("each client and the server as a whole get only their share of connections", async () => {
  const session = await openSession("127.0.0.1");
  const page = await connect("127.0.0.1");
  assert.equal(await askForPage(page), "HTTP/1.1 200 OK");
  await assertRefused("127.0.0.1", "a third connection from one client");

  // Another client still gets in, up to the server's cap of three.
  const other = await connect("127.0.0.2");
  assert.equal(await askForPage(other), "HTTP/1.1 200 OK");
  await assertRefused("127.0.0.2", "a fourth connection to the server");
  await assertRefused("127.0.0.3", "a fourth connection to the server");

  // The page connection's place goes back when it closes; the session's
  // stays taken while its program runs.
  page.socket.end();
  await page.closed;
  const again = await connectWhenFree("127.0.0.3");
  await assertRefused("127.0.0.1", "the open session still counts");

  // Ending the session frees its place for its client.
  session.socket.destroy();
  const afterSession = await connectWhenFree("127.0.0.1");
  for (const c of [other, again, afterSession]) c.socket.destroy();
  await s.waitUntil(() => s.childrenOf(server.pid).filter((p) => p.comm === "quendar").length === 0,
    "the session's program to end");
});
