// The server as a service: /healthz, /metrics on the metrics listener only,
// the drain on SIGTERM (no new session, the running ones kept, then ended
// at the drain time-out), the log lines of a session, and what counts as
// activity for the idle time-out.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const { server, theBrowser } = s.onDemand(after);

const programs = (srv) => s.childrenOf(srv.pid).filter((p) => p.comm === "quendar");
const status = (page) => page.locator("#status").innerText();

// What a page of the server hears first after saying `greeting`.
function firstNotice(page, url, greeting = { type: "hello" }) {
  return page.evaluate(([target, hello]) => new Promise((resolve) => {
    const ws = new WebSocket(target);
    ws.onopen = () => ws.send(JSON.stringify(hello));
    ws.onmessage = (e) => { if (typeof e.data === "string") { resolve(JSON.parse(e.data)); ws.close(); } };
    ws.onclose = () => resolve(null);
  }), [url.replace("http:", "ws:") + "session", greeting]);
}

test("/healthz is ok, and /metrics counts two sessions on the metrics listener alone", async () => {
  const srv = await server({ metrics: true });
  const health = await fetch(srv.url + "healthz");
  assert.equal(health.status, 200);
  assert.equal(await health.text(), "ok\n");
  assert.equal((await fetch(srv.url + "metrics")).status, 404, "/metrics on the public listener");
  const b = await theBrowser();
  const first = await s.openSession(b, srv.url);
  const second = await s.openSession(b, srv.url);
  await s.toSearchMode(first);
  const text = await (await fetch(srv.metricsUrl)).text();
  const value = (name) => Number(new RegExp("^" + name + " (\\d+)$", "m").exec(text)?.[1]);
  assert.equal(value("quendar_web_sessions"), 2, text);
  assert.equal(value("quendar_web_sessions_started_total"), 2, text);
  assert.ok(value("quendar_web_program_input_bytes_total") > 0, text);
  assert.ok(value("quendar_web_program_output_bytes_total") > 1000, text);
  await first.close();
  await s.waitUntil(() => programs(srv).length === 1, "the first session to end");
  const later = await (await fetch(srv.metricsUrl)).text();
  assert.match(later, /^quendar_web_sessions 1$/m);
  assert.match(later, /^quendar_web_sessions_ended_total\{reason="tab closed"\} 1$/m);
  assert.equal((await fetch(srv.metricsUrl.replace("/metrics", "/"))).status, 404);
  await second.close();
});

test("SIGTERM drains: no new session, the running one kept, then ended at the drain time-out", async () => {
  const srv = await server({ drainTimeout: 3 });
  const b = await theBrowser();
  const page = await s.openSession(b, srv.url);
  srv.child.kill("SIGTERM");
  await s.waitUntil(async () => (await fetch(srv.url + "healthz")).status === 503, "/healthz to say draining");
  assert.equal(await (await fetch(srv.url + "healthz")).text(), "draining\n");
  const other = await b.newPage();
  await other.goto(srv.url);
  assert.deepEqual(await firstNotice(other, srv.url), { type: "restarting" });
  assert.equal(programs(srv).length, 1, "a program started while draining");
  // The running session still takes keys.
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  await s.waitUntil(async () => (await status(page)).includes("The server was stopped."), "the page to be told");
  assert.deepEqual(await srv.exited, { code: 0, signal: null }, srv.log);
  assert.match(srv.log, /session 1 started client 127\.0\.0\.1\n/);
  assert.match(srv.log, /session 1 ended client 127\.0\.0\.1 after \d+\.\d s: server\n/);
  assert.match(srv.log, /refused client 127\.0\.0\.1: restarting\n/);
  await page.close();
  await other.close();
});

test("a drain ends as soon as the last session has", async () => {
  const srv = await server({ drainTimeout: 600 });
  const page = await s.openSession(await theBrowser(), srv.url);
  srv.child.kill("SIGTERM");
  await s.waitUntil(async () => (await fetch(srv.url + "healthz")).status === 503, "the drain");
  await page.close();
  assert.deepEqual(await srv.exited, { code: 0, signal: null }, srv.log);
});

test("empty messages are no activity: the idle time-out still ends the session", async () => {
  const srv = await server({ idleTimeout: 2 });
  const page = await (await theBrowser()).newPage();
  await page.goto(srv.url);
  await s.waitForText(page, "WELCOME TO THE");
  const ended = await page.evaluate((target) => new Promise((resolve) => {
    const ws = new WebSocket(target);
    let beat = null;
    ws.onopen = () => {
      ws.send(JSON.stringify({ type: "hello" }));
      beat = setInterval(() => ws.send(new Uint8Array(0)), 100);
    };
    ws.onmessage = (e) => {
      if (typeof e.data !== "string") return;
      const notice = JSON.parse(e.data);
      if (notice.type === "ended") { clearInterval(beat); resolve(notice.reason); }
    };
  }), srv.url.replace("http:", "ws:") + "session");
  assert.equal(ended, "idle");
  await page.close();
});
