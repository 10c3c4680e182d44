// How sessions end and what the door lets in: the tab closed, the program
// ended, the idle time-out, the session limit and the origin check. Each end
// must leave no process behind (a zombie is still a child of the server).
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const net = require("node:net");
const s = require("./support");

const { server, theBrowser } = s.onDemand(after);

const programs = (srv) => s.childrenOf(srv.pid);

async function noProgramLeft(srv) {
  await s.waitUntil(() => programs(srv).length === 0, "the session's program to be gone and reaped");
}

async function status(page) {
  return page.locator("#status").innerText();
}

test("closing the tab ends the program and reaps it", async () => {
  const srv = await server();
  const page = await s.openSession(await theBrowser(), srv.url);
  const running = programs(srv);
  assert.equal(running.length, 1, JSON.stringify(running));
  await page.close();
  await noProgramLeft(srv);
});

test("when the program ends the page says so, and starts again on request", async () => {
  const srv = await server();
  const page = await s.openSession(await theBrowser(), srv.url);
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  // Ctrl-C at a prompt is the Break key: the program ends.
  await page.keyboard.press("Control+c");
  await s.waitForText(page, "*Break*");
  await s.waitUntil(async () => (await status(page)).includes("The program has ended."), "the ended notice");
  await noProgramLeft(srv);
  const restart = page.getByRole("button", { name: "Start again" });
  assert.ok(await restart.isVisible());
  await restart.click();
  await s.waitForText(page, "WELCOME TO THE");
  assert.equal(programs(srv).length, 1);
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  await page.close();
  await noProgramLeft(srv);
});

test("a session with no key for the idle time-out is ended", async () => {
  const srv = await server({ idleTimeout: 1 });
  const page = await s.openSession(await theBrowser(), srv.url);
  await s.waitUntil(async () => (await status(page)).includes("no key was pressed"), "the idle notice");
  await noProgramLeft(srv);
  assert.ok(await page.getByRole("button", { name: "Start again" }).isVisible());
  await page.close();
});

test("over the session limit the page says so and no program starts", async () => {
  const srv = await server({ maxSessions: 2 });
  const b = await theBrowser();
  const first = await s.openSession(b, srv.url);
  const second = await s.openSession(b, srv.url);
  const third = await b.newPage();
  await third.goto(srv.url);
  await s.waitUntil(async () => (await status(third)).includes("All 2 sessions are in use"), "the full notice");
  assert.equal(programs(srv).length, 2);
  assert.deepEqual((await s.rows(third)).filter((r) => r !== ""), []);
  // Once a place is free, trying again gets a session.
  await first.close();
  await s.waitUntil(() => programs(srv).length === 1, "the first session to end");
  await third.getByRole("button", { name: "Try again" }).click();
  await s.waitForText(third, "WELCOME TO THE");
  assert.equal(programs(srv).length, 2);
  await second.close();
  await third.close();
  await noProgramLeft(srv);
});

// A raw upgrade request with the given headers; resolves with the status code.
function upgrade(url, headers) {
  const target = new URL(url);
  const lines = ["GET /session HTTP/1.1", "Host: " + target.host, "Connection: Upgrade", "Upgrade: websocket",
    "Sec-WebSocket-Version: 13", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="];
  for (const [name, value] of Object.entries(headers)) lines.push(name + ": " + value);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(target.port), target.hostname, () => socket.write(lines.join("\r\n") + "\r\n\r\n"));
    let answer = "";
    socket.on("data", (d) => {
      answer += d;
      const m = /^HTTP\/1\.1 (\d+)/.exec(answer);
      if (m) { socket.destroy(); resolve(Number(m[1])); }
    });
    socket.on("error", reject);
  });
}

test("a WebSocket upgrade from another origin is refused before any program starts", async () => {
  const srv = await server();
  const own = new URL(srv.url);
  const cases = [
    { name: "another site", headers: { Origin: "http://elsewhere.example" }, status: 403 },
    { name: "same host, other port", headers: { Origin: "http://" + own.hostname + ":1" }, status: 403 },
    { name: "no origin", headers: {}, status: 403 },
    { name: "the opaque origin", headers: { Origin: "null" }, status: 403 },
    { name: "the page's own origin", headers: { Origin: own.origin }, status: 101 },
  ];
  for (const c of cases) assert.equal(await upgrade(srv.url, c.headers), c.status, c.name);
  await noProgramLeft(srv);

  // The same from a real page of another origin (localhost is not 127.0.0.1).
  const page = await (await theBrowser()).newPage();
  await page.goto("http://localhost:" + own.port + "/");
  await s.waitForText(page, "WELCOME TO THE");  // its own origin is let in
  const result = await page.evaluate((target) => new Promise((resolve) => {
    const ws = new WebSocket(target);
    ws.onopen = () => resolve("opened");
    ws.onerror = () => resolve("refused");
  }), "ws://127.0.0.1:" + own.port + "/session");
  assert.equal(result, "refused");
  assert.equal(programs(srv).length, 1);
  await page.close();
  await noProgramLeft(srv);
});

test("a message over the size cap ends its session, and the program with it", async () => {
  const srv = await server();
  const page = await (await theBrowser()).newPage();
  await page.goto(srv.url);
  await s.waitForText(page, "WELCOME TO THE");
  const result = await page.evaluate((target) => new Promise((resolve) => {
    const ws = new WebSocket(target);
    ws.binaryType = "arraybuffer";
    ws.onopen = () => ws.send(JSON.stringify({ type: "hello" }));
    ws.onmessage = (e) => {
      // Once the program is running, one message far larger than any key.
      if (typeof e.data === "string" && JSON.parse(e.data).type === "session") ws.send(new Uint8Array(64 * 1024));
    };
    ws.onclose = (e) => resolve("closed " + e.code);
  }), srv.url.replace("http:", "ws:") + "session");
  assert.match(result, /^closed (1006|1009)$/);
  // The page's own session is still there; the oversized one is gone.
  await s.waitUntil(() => programs(srv).length === 1, "the oversized session's program to go");
  await page.close();
  await noProgramLeft(srv);
});
