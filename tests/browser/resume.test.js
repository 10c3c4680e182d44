// Sessions outlive their connection: a reload and a connection cut under
// the page come back to the same screen and the same program, which takes
// keys; a second page with the secret takes the session over; a session
// whose page does not come back within the grace ends, its program reaped.
// The page meanwhile: a dimmed screen saying "Reconnecting...", no keys
// sent, the state in the title; and where no session waits for its page,
// the browser asks before the page is left.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const { server, theBrowser } = s.onDemand(after);
const relays = [];
after(async () => { for (const relay of relays) await relay.close(); });

async function relayed(options = {}) {
  const relay = await s.startRelay();
  relays.push(relay);
  // The relay's address is a host name the server must answer for.
  const srv = await server({ ...options, allowedHosts: [relay.host] });
  relay.to(srv);
  return { relay, srv };
}

const programs = (srv) => s.childrenOf(srv.pid).filter((p) => p.comm === "quendar").map((p) => p.pid);

// In Search Mode with a search done: a screen of its own, the cursor at the prompt.
async function screenWithASearch(page) {
  await s.toSearchMode(page);
  await s.search(page, "science, rural");
  // The result line comes before the rest of the screen: the screen is
  // whole once the cursor stands after the prompt below it.
  const rows = await s.waitUntil(async () => {
    const now = await s.rows(page);
    const row = now.findIndex((r, i) => i > 12 && r.includes(s.SEARCH_PROMPT));
    const c = await s.cursor(page);
    return row >= 0 && c.row === row + 1 && c.column === now[row].trimEnd().length + 2 ? now : null;
  }, "the prompt after the search");
  return { rows, cursor: await s.cursor(page) };
}

async function sameScreen(page, before, what) {
  let last = [];
  await s.waitUntil(async () => JSON.stringify(last = await s.rows(page)) === JSON.stringify(before.rows), what)
    .catch((e) => {
      e.message += "\nexpected:\n" + before.rows.join("\n") + "\nshown:\n" + last.join("\n");
      throw e;
    });
  assert.deepEqual(await s.cursor(page), before.cursor, "the cursor after " + what);
}

// The program takes keys: a new search from the prompt asks for its terms.
// The page reports keys with their modifiers again, as the program asked
// once more after the page reset its terminal.
async function takesKeys(page) {
  await s.waitUntil(() => page.evaluate(() => window.quendar.keyReports), "the request for key reports");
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
  const { relay, srv } = await relayed({ resumeGrace: 60, drainTimeout: 1 });
  const page = await s.openSession(await theBrowser(), relay.url);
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
  // The line is written once the server has seen the end, which may come
  // a moment after the process is gone from /proc.
  await s.waitUntil(() => /session \d+ ended client 127\.0\.0\.1 after [\d.]+ s: grace over/.test(srv.log),
    "the session's end in the log");
  // Coming back after it: the session is gone, and no program starts.
  const late = await (await theBrowser()).newPage();
  await late.addInitScript((held) => sessionStorage.setItem("quendar-secret", held), secret);
  await late.goto(srv.url);
  await s.waitUntil(async () => (await late.locator("#status").innerText()).includes("no longer there"),
    "the page to hear that the session is gone");
  assert.equal(programs(srv).length, 0);
  await late.close();
});

async function b2() {
  return (await theBrowser()).newPage();
}

// What the page shows of its connection.
function shown(page) {
  return page.evaluate(() => ({
    overlay: document.getElementById("overlay").hidden ? null : document.getElementById("overlay").innerText,
    dimmed: Number(getComputedStyle(document.getElementById("terminal")).opacity) < 0.5,
    status: document.getElementById("status").innerText,
    title: document.title,
  }));
}

test("while the connection is away the screen is dimmed, the title says so, and no key is sent", async () => {
  const { relay, srv } = await relayed({ resumeGrace: 60, drainTimeout: 1 });
  const page = await s.openSession(await theBrowser(), relay.url);
  const before = await screenWithASearch(page);
  assert.match((await shown(page)).title, /running/);
  assert.match(await page.evaluate(() => window.quendar.connection.url), /\/session\?r=[A-Za-z0-9_-]{1,32}$/);
  relay.refuse(true);
  relay.cut();
  await s.waitUntil(async () => (await shown(page)).overlay === "Reconnecting...", "the reconnecting notice");
  const away = await shown(page);
  assert.ok(away.dimmed, JSON.stringify(away));
  assert.match(away.title, /reconnecting/);
  // A key typed now is not sent, and the page says so.
  await page.keyboard.type("s");
  assert.match((await shown(page)).status, /not sent/);
  relay.refuse(false);
  // The tries back off from 1 s: the next one may be a few seconds away.
  await s.waitUntil(async () => (await shown(page)).overlay === null, "the connection back", 40000);
  await sameScreen(page, before, "the reconnection");
  const back = await shown(page);
  assert.ok(!back.dimmed);
  assert.match(back.title, /running/);
  // The "s" typed meanwhile never reached the program: its prompt is as it was.
  await takesKeys(page);
  assert.equal(programs(srv).length, 1);
  await page.close();
});

test("a page whose session was taken over offers to take it back, and does not reconnect by itself", async () => {
  const srv = await server({ resumeGrace: 60, drainTimeout: 1 });
  const b = await theBrowser();
  const first = await s.openSession(b, srv.url);
  const secret = await first.evaluate(() => sessionStorage.getItem("quendar-secret"));
  const context = await b.newContext();
  await context.addInitScript((held) => sessionStorage.setItem("quendar-secret", held), secret);
  const second = await context.newPage();
  await second.goto(srv.url);
  await s.waitUntil(async () => (await shown(first)).status.includes("taken over"), "the first page told");
  assert.equal((await shown(first)).overlay, null);
  assert.match((await shown(first)).title, /ended/);
  // Back here: the second page is told in turn.
  await first.getByRole("button", { name: "Continue here" }).click();
  await s.waitUntil(async () => (await shown(second)).status.includes("taken over"), "the second page told");
  await s.waitUntil(async () => (await shown(first)).title.includes("running"), "the first page running again");
  assert.equal(programs(srv).length, 1);
  await context.close();
  await first.close();
});

test("a session gone with its grace: the page says so and starts a new one on request", async () => {
  const { relay, srv } = await relayed({ resumeGrace: 1 });
  const page = await s.openSession(await theBrowser(), relay.url);
  relay.refuse(true);
  relay.cut();
  await s.waitUntil(() => programs(srv).length === 0, "the program to end with the grace");
  relay.refuse(false);
  await s.waitUntil(async () => (await shown(page)).status.includes("no longer there"), "the gone notice", 40000);
  assert.match((await shown(page)).title, /ended/);
  await page.getByRole("button", { name: "Start again" }).click();
  await s.waitForText(page, "WELCOME TO THE");
  assert.equal(programs(srv).length, 1);
  await page.close();
});

test("without resuming the page asks before it is left with a live session", async () => {
  const srv = await server({ resumeGrace: 0 });
  const page = await s.openSession(await theBrowser(), srv.url);
  assert.equal(await page.evaluate(() => window.quendar.session.grace), 0);
  await page.keyboard.press("x");  // a person's key press, which lets a page ask
  const asked = new Promise((resolve) => page.once("dialog", async (dialog) => {
    resolve(dialog.type());
    await dialog.accept();
  }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, "beforeunload");
  // Where the session would wait for its page, nothing is asked.
  const kept = await server({ resumeGrace: 60, drainTimeout: 1 });
  const other = await s.openSession(await theBrowser(), kept.url);
  await other.keyboard.press("x");
  let dialogs = 0;
  other.on("dialog", (dialog) => { dialogs++; dialog.dismiss(); });
  await other.reload();
  await s.waitForText(other, "Type I or S and then hit the Carriage Return.");
  assert.equal(dialogs, 0);
  await other.close();
});

test("a draining server: a new page hears that it restarts and comes back on another server", async () => {
  const { relay, srv: draining } = await relayed({ resumeGrace: 60, drainTimeout: 2 });
  const b = await theBrowser();
  const early = await s.openSession(b, relay.url);
  draining.child.kill("SIGTERM");
  await s.waitUntil(async () => (await fetch(draining.url + "healthz")).status === 503, "the drain to begin");
  const page = await b.newPage();
  await page.goto(relay.url);
  await s.waitUntil(async () => (await shown(page)).status.includes("restarting"), "the restarting notice");
  assert.match((await shown(page)).title, /reconnecting/);
  // The session begun before the drain runs on meanwhile.
  assert.equal(await early.evaluate(() => window.quendar.session.state), "running");
  const other = await server({ resumeGrace: 60, drainTimeout: 1, allowedHosts: [relay.host] });
  relay.to(other);
  await s.waitForText(page, "WELCOME TO THE");
  assert.equal(programs(other).length, 1);
  await page.close();
  await early.close();
});

test("a client with too many sessions is told so, and may try again", async () => {
  const srv = await server({ maxSessionsPerClient: 1 });
  const b = await theBrowser();
  const first = await s.openSession(b, srv.url);
  const second = await b.newPage();
  await second.goto(srv.url);
  await s.waitUntil(async () => (await shown(second)).status.includes("Too many sessions"), "the limited notice");
  assert.match((await shown(second)).title, /ended/);
  await first.close();
  await s.waitUntil(() => programs(srv).length === 0, "the first session to end");
  await second.getByRole("button", { name: "Try again" }).click();
  await s.waitForText(second, "WELCOME TO THE");
  await second.close();
});
