// Two quendar-web processes behind nginx with the shipped configuration:
// sessions through the proxy reach both servers, each works, and a browser
// stays on the server it started on.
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
    assert.ok(text.includes(from), "deploy/nginx.conf no longer has " + from);
    text = text.replace(from, to);
  };
  swap("server 127.0.0.1:8081", "server 127.0.0.1:" + upstreams[0]);
  swap("server 127.0.0.1:8082", "server 127.0.0.1:" + upstreams[1]);
  swap("listen 127.0.0.1:8080", "listen 127.0.0.1:" + port);
  swap("pid /run/nginx-quendar.pid", "pid " + path.join(prefix, "nginx.pid"));
  swap("/var/log/nginx/quendar-access.log", path.join(prefix, "access.log"));
  swap("http {", "error_log " + path.join(prefix, "error.log") + " info;\nhttp {\n" +
    ["client_body", "proxy", "fastcgi", "uwsgi", "scgi"]
      .map((t) => "    " + t + "_temp_path " + path.join(prefix, t) + ";").join("\n"));
  return text;
}

function nginxBinary() {
  for (const p of ["/usr/sbin/nginx", "/usr/bin/nginx"]) if (fs.existsSync(p)) return p;
  throw new Error("nginx is not installed (make test installs it)");
}

before(async () => {
  // As deployed: the proxy is the one client each server sees.
  // nginx passes the Host the browser asked for: the proxy's own port.
  const deployed = { maxConnectionsPerClient: 512, allowedHosts: ["127.0.0.1"] };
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

test("sessions through the proxy reach both servers, each works, and a browser stays on its server", async () => {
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
  for (const [k, { context, page }] of byServer.entries()) {
    await s.toSearchMode(page);
    const screen = await s.search(page, "math, -age 9");
    assert.ok(screen.includes("The following search has resulted in " + expected + " findings:"),
      "server " + (k + 1) + ":\n" + screen.join("\n"));
    // A second tab of the same browser goes to the same server.
    const before = sessionsOn();
    const second = await s.openSession(context, proxyUrl);
    const now = sessionsOn();
    assert.equal(now[k], before[k] + 1, "the second tab left its server: " + JSON.stringify([before, now]));
    await second.close();
  }
  for (const c of contexts) await c.close();
  await s.waitUntil(() => sessionsOn().every((n) => n === 0), "every session to end");
});
