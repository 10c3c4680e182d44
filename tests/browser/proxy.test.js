// Two quendar-web processes behind nginx with the shipped configuration:
// sessions through the proxy reach both servers, each works and its copies
// download, and the connections of one route all reach one server.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const s = require("./support");

let servers = [];
let nginx;
let prefix;
let proxyUrl;
let browser;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
    probe.on("error", reject);
  });
}

// The shipped configuration, moved to the test's ports and folder.
function proxyConfig(port, upstreams) {
  let text = fs.readFileSync(path.join(s.paths.source, "deploy", "nginx.conf"), "utf8");
  const swap = (from, to) => {
    assert.match(text, from, "deploy/nginx.conf no longer has " + from);
    text = text.replace(from, to);
  };
  const servers = /^( *server \S+:\d+ (.*);\n)+/m;
  const options = text.match(servers)[2];
  swap(servers, upstreams.map((p) => "        server 127.0.0.1:" + p + " " + options + ";\n").join(""));
  swap(/listen 80;/, "listen 127.0.0.1:" + port + ";");
  swap(/pid [^;]+;/, "pid " + path.join(prefix, "nginx.pid") + ";");
  swap(/access_log \S+/, "access_log " + path.join(prefix, "access.log"));
  swap(/http \{/, "error_log " + path.join(prefix, "error.log") + " info;\nhttp {\n" +
    ["client_body", "proxy", "fastcgi", "uwsgi", "scgi"]
      .map((t) => "    " + t + "_temp_path " + path.join(prefix, t) + ";").join("\n"));
  return text;
}

function nginxBinary() {
  for (const p of ["/usr/sbin/nginx", "/usr/bin/nginx"]) if (fs.existsSync(p)) return p;
  throw new Error("nginx is not installed (make test installs it)");
}

before(async () => {
  // As deployed: the proxy is trusted to name each browser, whose share of
  // connections is the default one; nginx passes the Host the browser
  // asked for: the proxy's own port.
  const deployed = { trustedProxies: ["127.0.0.1"], allowedHosts: ["127.0.0.1"] };
  servers = [await s.startServer(deployed), await s.startServer(deployed)];
  prefix = s.tempFolder("quendar-nginx-");
  const port = await freePort();
  const conf = path.join(prefix, "nginx.conf");
  fs.writeFileSync(conf, proxyConfig(port, servers.map((x) => new URL(x.url).port)));
  const main = "daemon off; master_process on;" + (process.getuid() === 0 ? " user root;" : "");
  execFileSync(nginxBinary(), ["-t", "-q", "-p", prefix, "-c", conf, "-g", main]);
  nginx = spawn(nginxBinary(), ["-p", prefix, "-c", conf, "-g", main], { stdio: "ignore" });
  nginx.exited = new Promise((resolve) => nginx.on("exit", resolve));
  proxyUrl = "http://127.0.0.1:" + port + "/";
  await s.waitUntil(async () => {
    try { return (await fetch(proxyUrl)).ok; } catch { return false; }
  }, "nginx to answer");
  browser = await s.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (nginx) {
    nginx.kill("SIGQUIT");
    await nginx.exited;
  }
  for (const x of servers) await s.stopServer(x);
  if (prefix) {
    // The proxy's log must not hold the copies' tokens either.
    const log = path.join(prefix, "access.log");
    if (fs.existsSync(log)) assert.doesNotMatch(fs.readFileSync(log, "utf8"), /copies\/[0-9a-f]/);
    fs.rmSync(prefix, { recursive: true, force: true });
  }
});

const sessionsOn = () => servers.map((x) => s.childrenOf(x.pid).length);

// A session's socket from a page, as the page opens it, with route `route`;
// resolves at the first terminal bytes.
async function openRouted(page, route) {
  await page.evaluate((route) => new Promise((resolve, reject) => {
    const ws = new WebSocket(location.origin.replace(/^http/, "ws") + "/session?r=" + route);
    ws.binaryType = "arraybuffer";
    ws.onopen = () => ws.send(JSON.stringify({ type: "hello" }));
    const told = [];
    ws.onmessage = (event) => {
      if (typeof event.data === "string") return told.push(event.data);
      (window.routed = window.routed || []).push(ws);
      resolve();
    };
    ws.onclose = () => reject(new Error("the socket of route " + route + " closed: " + told.join(" ")));
    ws.onerror = () => reject(new Error("the socket of route " + route + " failed"));
  }), route);
}

test("sessions through the proxy reach both servers, each works, and a route stays on its server", async () => {
  // New browsers (each its own cookies) until both servers have a session.
  const byServer = [null, null];
  const contexts = [];
  for (let i = 0; i < 30 && !(byServer[0] && byServer[1]); i++) {
    const before = sessionsOn();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    contexts.push(context);
    const page = await s.openSession(context, proxyUrl);
    const now = sessionsOn();
    const which = now.findIndex((n, k) => n === before[k] + 1);
    assert.ok(which >= 0, "no server got the session: " + JSON.stringify([before, now]));
    if (!byServer[which]) byServer[which] = { context, page };
  }
  assert.ok(byServer[0] && byServer[1], "30 browsers all went to one server: " + JSON.stringify(sessionsOn()));

  const expected = s.countOf("math, -age 9");
  for (const [k, { page }] of byServer.entries()) {
    await s.toSearchMode(page);
    const screen = await s.search(page, "math, -age 9");
    assert.ok(screen.includes("The following search has resulted in " + expected + " findings:"),
      "server " + (k + 1) + ":\n" + screen.join("\n"));
    // Its printed copy downloads through the proxy, from the server that holds it.
    await s.typeLine(page, "l");
    await s.waitForText(page, "Do you want to print a copy?");
    await s.typeLine(page, "c");
    await s.waitForText(page, "End of listing.");
    await page.keyboard.press("Enter");
    await s.waitForText(page, s.SEARCH_PROMPT);
    await page.getByRole("link", { name: /Printed copies/ }).click();
    const copyLink = page.getByRole("link", { name: /^Copy 1 / });
    await copyLink.waitFor();
    const [file] = await Promise.all([page.waitForEvent("download"), copyLink.click()]);
    const copy = fs.readFileSync(await file.path(), "latin1");
    assert.ok(copy.includes("\r\n") && copy.length > 1000, "server " + (k + 1) + "'s copy: " + copy.length + " bytes");
  }

  // A tab names itself with a route: every connection with one route (a
  // reconnection, say) reaches the same server.
  // (Each route's sockets are closed before the next: every session here
  // comes from one address, which a server lets hold only a few.)
  const page = byServer[0].page;
  for (const route of ["tab-a", "tab-b", "tab-c"]) {
    const before = sessionsOn();
    for (let i = 0; i < 2; i++) await openRouted(page, route);
    const grown = sessionsOn().map((n, k) => n - before[k]);
    assert.ok(grown.includes(2) && grown.includes(0), "route " + route + " spread over servers: " + grown);
    await page.evaluate(() => window.routed.splice(0).forEach((ws) => ws.close()));
    await s.waitUntil(() => sessionsOn().every((n, k) => n === before[k]), "the route's sessions to end");
  }
  for (const c of contexts) await c.close();
  await s.waitUntil(() => sessionsOn().every((n) => n === 0), "every session to end");
});
