// Limits that count people, and time limits told in advance: tabs opened
// and closed within the resume grace do not lock their address out (its
// oldest session without a page makes room); a drain ends at once the
// sessions whose page has gone, and the session of a page that leaves
// during it; the idle limit is told two minutes ahead (here: half of a
// short limit ahead), and "Still here" puts it off.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const { server, theBrowser } = s.onDemand(after);

const programs = (srv) => s.childrenOf(srv.pid).filter((p) => p.comm === "quendar");
const status = (page) => page.locator("#status").innerText();

test("ten tabs opened and closed from one address leave room for an eleventh", async () => {
  const srv = await server({ resumeGrace: 600 });
  const b = await theBrowser();
  const context = await b.newContext();
  for (let i = 0; i < 10; i++) {
    const page = await context.newPage();
    await page.goto(srv.url);
    await s.waitForText(page, "WELCOME TO THE");
    await page.close();
  }
  // Each waits in its grace for a page that may come back.
  await s.waitUntil(() => programs(srv).length === 10, "ten sessions waiting for their pages");
  const eleventh = await context.newPage();
  await eleventh.goto(srv.url);
  await s.waitForText(eleventh, "WELCOME TO THE");
  assert.doesNotMatch(await status(eleventh), /Too many/);
  // The oldest of them made room; the other nine still wait.
  await s.waitUntil(() => /session 1 ended client 127\.0\.0\.1 after [\d.]+ s: made room/.test(srv.log), "the first to end");
  await s.waitUntil(() => programs(srv).length === 10, "nine waiting and the new one");
  await context.close();
});

test("a client whose sessions all have pages is still held to its cap", async () => {
  const srv = await server({ resumeGrace: 600, maxSessionsPerClient: 2 });
  const context = await (await theBrowser()).newContext();
  const pages = [];
  for (let i = 0; i < 2; i++) pages.push(await s.openSession(context, srv.url));
  const third = await context.newPage();
  await third.goto(srv.url);
  await s.waitUntil(async () => (await status(third)).includes("Too many sessions"), "the limited notice");
  assert.equal(programs(srv).length, 2);
  await context.close();
});

test("a drain ends at once the sessions whose page has gone, and those whose page leaves", async () => {
  const srv = await server({ resumeGrace: 600, drainTimeout: 60 });
  const b = await theBrowser();
  const context = await b.newContext();
  const gone = await s.openSession(context, srv.url);
  await gone.close();
  const staying = await s.openSession(context, srv.url);
  await s.waitUntil(() => programs(srv).length === 2, "two sessions, one without its page");
  srv.child.kill("SIGTERM");
  // The one without a page ends at once; the one with a page runs on.
  await s.waitUntil(() => /session 1 ended client 127\.0\.0\.1 after [\d.]+ s: server/.test(srv.log),
    "the page-less session to end", 1000);
  assert.equal(await staying.evaluate(() => window.quendar.session.state), "running");
  // Its page leaves: the session ends, and with the last one the server.
  await staying.close();
  const exited = await Promise.race([srv.exited, new Promise((r) => setTimeout(() => r(null), 5000))]);
  assert.deepEqual(exited, { code: 0, signal: null }, "the server did not stop within 5 s of the last page: " + srv.log);
  await context.close();
});

test("the idle limit is told ahead, and Still here puts it off", async () => {
  const srv = await server({ idleTimeout: 4 });
  const page = await s.openSession(await theBrowser(), srv.url);
  const warning = page.getByRole("alert");
  const still = page.getByRole("button", { name: "Still here" });
  await still.waitFor();
  assert.match(await warning.innerText(), /the session ends in 2 seconds/);
  assert.equal(await page.evaluate(() => window.quendar.session.state), "running");
  await still.click();
  assert.ok(await still.isHidden());
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  // Put off: told again, from the time of the answer, and then ended.
  await still.waitFor();
  assert.equal(await page.evaluate(() => window.quendar.session.state), "running");
  await s.waitUntil(async () => (await status(page)).includes("no key was pressed"), "the idle end");
  assert.ok(await still.isHidden());
  await page.close();
});
