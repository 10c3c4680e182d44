// The installation of quendar-web: `cmake --install` of the build and of its
// "web" component (what `make install-web` runs) into a staging prefix; the
// installed server, given only a database, serves its installed page and
// runs the quendar installed beside it.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

let prefix;
let server;
let browser;

before(() => {
  prefix = s.tempFolder("quendar-web-install-");
  // The installed programs are run by the server's unprivileged user as well.
  fs.chmodSync(prefix, 0o755);
  for (const component of [[], ["--component", "web"]])
    execFileSync("cmake", ["--install", s.paths.build, "--prefix", prefix, ...component], { stdio: "ignore" });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await s.stopServer(server);
  fs.rmSync(prefix, { recursive: true, force: true });
});

test("the installed quendar-web finds its page and the installed quendar by itself", async () => {
  const bin = path.join(prefix, "bin");
  const page = path.join(prefix, "share", "quendar", "web");
  for (const file of ["index.html", "app.js", "style.css", "node_modules/@xterm/xterm/lib/xterm.js",
    "node_modules/@xterm/xterm/css/xterm.css", "node_modules/@xterm/xterm/LICENSE"])
    assert.ok(fs.statSync(path.join(page, file)).isFile(), file + " is not installed");
  // Of the npm packages, only what the page loads: no test driver.
  assert.deepEqual(fs.readdirSync(path.join(page, "node_modules")), ["@xterm"]);
  const help = execFileSync(path.join(bin, "quendar-web"), ["--help"], { encoding: "utf8" });
  assert.match(help, new RegExp("--web-root DIR .*\\n *" + page.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "\\n"));

  server = await s.startServer({ binary: path.join(bin, "quendar-web"), program: null,
    database: path.join(prefix, "share", "quendar", "sample-db") });
  for (const target of ["xterm/xterm.js", "xterm/xterm.css"])
    assert.equal((await fetch(server.url + target)).status, 200, target);
  browser = await s.launchBrowser();
  const tab = await s.openSession(browser, server.url);
  const programs = s.childrenOf(server.pid).filter((p) => p.comm === "quendar");
  assert.equal(programs.length, 1);
  assert.equal(fs.readlinkSync("/proc/" + programs[0].pid + "/exe"), path.join(bin, "quendar"));
  await tab.close();
});
