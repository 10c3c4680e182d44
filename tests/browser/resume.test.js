// Sessions outlive their connection: a reload and a connection cut under
// the page come back to the same screen and the same program, which takes
// keys; a second page with the secret takes the session over; a session
// whose page does not come back within the grace ends, its program reaped.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const net = require("node:net");
const s = require("./support");

const { server, theBrowser } = s.onDemand(after);
const relays = [];
after(() => { for (const relay of relays) relay.close(); });

const programs = (srv) => s.childrenOf(srv.pid).filter((p) => p.comm === "quendar").map((p) => p.pid);

// A TCP relay to the server at `relay.port` whose connections the test can cut.
function startRelay() {
  const sockets = new Set();
  const relay = net.createServer((inbound) => {
    const outbound = net.connect(relay.port, "127.0.0.1");
    for (const [a, b] of [[inbound, outbound], [outbound, inbound]]) {
      sockets.add(a);
      a.pipe(b);
      a.on("error", () => b.destroy());
      a.on("close", () => { sockets.delete(a); b.destroy(); });
    }
  });
  relay.cut = () => { for (const socket of sockets) socket.destroy(); };
  relays.push(relay);
  return new Promise((resolve) => relay.listen(0, "127.0.0.1", () => resolve(relay)));
}

// In Search Mode with a search done: a screen of its own, the cursor at the prompt.
async function screenWithASearch(page) {
  await s.toSearchMode(page);
  await s.search(page, "science, rural");
  return { rows: await s.rows(page), cursor: await s.cursor(page) };
}

async function sameScreen(page, before, what) {
  await s.waitUntil(async () => JSON.stringify(await s.rows(page)) === JSON.stringify(before.rows), what);
  assert.deepEqual(await s.cursor(page), before.cursor, "the cursor after " + what);
}

// The program takes keys: a new search from the prompt asks for its terms.
// The page reports keys with their modifiers again, as the program asked
// once more after the page reset its terminal.
async function takesKeys(page) {
  await s.waitUntil(() => page.evaluate(() => window.quendarTest.keyReports()), "the request for key reports");
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
}

test("a reload comes back to the same screen and the same program", async () => {
  const srv = await server({ resumeGrace: 60, drainTimeout: 1 });
  const page = await s.openSession(await theBrowser(), srv.url);
  const before = await screenWithASearch(page);
  const running = programs(srv);
  assert.equal(running.length, 1);
  await page.reload();
  await sameScreen(page, before, "the reload");
  assert.deepEqual(programs(srv), running, "another program runs after the reload");
  await takesKeys(page);
  await page.close();
});

test("a connection cut under the page comes back by itself to the same program", async () => {
  const relay = await startRelay();
  const through = "127.0.0.1:" + relay.address().port;
  // The relay's address is a host name the server must answer for.
  const srv = await server({ resumeGrace: 60, drainTimeout: 1, allowedHosts: [through] });
  relay.port = Number(new URL(srv.url).port);
  const page = await s.openSession(await theBrowser(), "http://" + through + "/");
  const before = await screenWithASearch(page);
  const running = programs(srv);
  relay.cut();
  await s.waitUntil(async () => (await page.locator("#status").innerText()).includes("Reconnecting"),
    "the page to see the connection go");
  await s.waitUntil(async () => (await page.locator("#status").innerText()).includes("running"),
    "the page to come back");
  await sameScreen(page, before, "the cut");
  assert.deepEqual(programs(srv), running, "another program runs after the cut");
  await takesKeys(page);
  await page.close();
});

test("a second page with the secret takes the session over, and the first is told", async () => {
  const srv = await server({ resumeGrace: 60, drainTimeout: 1 });
  const b = await theBrowser();
  const first = await s.openSession(b, srv.url);
  const before = await screenWithASearch(first);
  const secret = await first.evaluate(() => sessionStorage.getItem("quendar-secret"));
  assert.match(secret, /^[0-9a-f]{64}$/);
  const second = await b.newPage({ viewport: { width: 1280, height: 800 } });
  await second.addInitScript((held) => sessionStorage.setItem("quendar-secret", held), secret);
  await second.goto(srv.url);
  await sameScreen(second, before, "the take-over");
  await s.waitUntil(async () => (await first.locator("#status").innerText()).includes("taken over"),
    "the first page to be told");
  await takesKeys(second);
  assert.equal(programs(srv).length, 1);
  await first.close();
  await second.close();
  // The secret is never in the log.
  assert.doesNotMatch(srv.log, /[0-9a-f]{32}/);
});

test("a session whose page does not come back ends at the end of the grace", async () => {
  const srv = await server({ resumeGrace: 1 });
  const page = await s.openSession(await theBrowser(), srv.url);
  assert.equal(programs(srv).length, 1);
  const secret = await page.evaluate(() => sessionStorage.getItem("quendar-secret"));
  await page.close();
  await s.waitUntil(() => s.childrenOf(srv.pid).length === 0, "the program to be hung up and reaped");
  assert.match(srv.log, /session \d+ ended client 127\.0\.0\.1 after [\d.]+ s: grace over/);
  // Coming back after it: the session is gone, and no program starts.
  const late = await (await theBrowser()).newPage();
  await late.addInitScript((held) => sessionStorage.setItem("quendar-secret", held), secret);
  await late.goto(srv.url);
  await s.waitUntil(async () => (await late.locator("#status").innerText()).includes("no longer there"),
    "the page to hear that the session is gone");
  assert.equal(programs(srv).length, 0);
  await late.close();
});
