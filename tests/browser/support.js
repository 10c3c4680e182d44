// Shared helpers of the browser tests: start quendar-web, drive the page in
// headless Chromium through Playwright, read the terminal's rows, and look at
// the server's child processes in /proc.
"use strict";

const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(name + " is not set (the tests run from ctest)");
  return value;
};

const build = env("QUENDAR_BUILD");
const source = env("QUENDAR_SOURCE");
const modules = env("QUENDAR_NODE_MODULES");
const { launchBrowser } = require("./chromium");
const net = require("node:net");

const paths = {
  build,
  source,
  web: env("QUENDAR_WEB_BIN"),
  program: env("QUENDAR_BIN"),
  db: env("QUENDAR_DB_BIN"),
  sampleDb: path.join(build, "sample-db"),
};

// What the built server's sessions open: the build's own files, or, where
// run_test.js made them (as root: the sessions run as nobody, who may not
// enter the build folder), their copies that every user reaches.
const copies = process.env.QUENDAR_SESSION_FILES;
const sessionFiles = copies
  ? { program: path.join(copies, "quendar"), database: path.join(copies, "sample-db"), page: path.join(copies, "web") }
  : { program: paths.program, database: paths.sampleDb, page: null };

const WAIT_MS = 15000;

// Starts quendar-web on a free loopback port; resolves once it listens.
// `binary` names a server other than the built one, which finds its own page.
function startServer(options = {}) {
  const args = ["--listen", "127.0.0.1:0", "--database", options.database || sessionFiles.database];
  // `program: null` leaves the choice of quendar to the server.
  if (options.program !== null) args.push("--program", options.program || sessionFiles.program);
  if (!options.binary && sessionFiles.page) args.push("--web-root", sessionFiles.page);
  if (options.maxSessions) args.push("--max-sessions", String(options.maxSessions));
  if (options.idleTimeout) args.push("--idle-timeout", String(options.idleTimeout));
  if (options.maxConnections) args.push("--max-connections", String(options.maxConnections));
  if (options.maxConnectionsPerClient)
    args.push("--max-connections-per-client", String(options.maxConnectionsPerClient));
  if (options.maxSessionsPerClient)
    args.push("--max-sessions-per-client", String(options.maxSessionsPerClient));
  if (options.keepCopies !== undefined) args.push("--keep-copies", String(options.keepCopies));
  if (options.work) args.push("--work", options.work);
  // Resuming is off unless a test turns it on: a closed tab ends its session.
  args.push("--resume-grace", String(options.resumeGrace || 0));
  if (options.drainTimeout !== undefined) args.push("--drain-timeout", String(options.drainTimeout));
  if (options.metrics) args.push("--metrics-listen", "127.0.0.1:0");
  for (const host of options.allowedHosts || []) args.push("--allowed-host", host);
  for (const proxy of options.trustedProxies || []) args.push("--trusted-proxy", proxy);
  // Started as root, the server must be given an unprivileged user to run as.
  if (process.getuid() === 0) args.push("--user", options.user || "nobody");
  const child = spawn(options.binary || paths.web, args, { stdio: ["ignore", "pipe", "pipe"] });
  const server = { child, pid: child.pid, log: "", url: null, exited: null };
  child.stderr.on("data", (d) => { server.log += d; });
  server.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /listening on (http:\/\/\S+)/.exec(out);
      const metrics = /metrics on (http:\/\/\S+)/.exec(out);
      if (metrics) server.metricsUrl = metrics[1];
      if (m && !server.url && (!options.metrics || server.metricsUrl)) {
        server.url = m[1];
        resolve(server);
      }
    });
    child.on("exit", (code) => {
      if (!server.url) reject(new Error("quendar-web exited with " + code + ": " + server.log));
    });
  });
}

// Stops the server with SIGTERM; it must end on its own and cleanly.
async function stopServer(server) {
  if (server.child.exitCode === null && server.child.signalCode === null) server.child.kill("SIGTERM");
  const result = await server.exited;
  assert.deepEqual(result, { code: 0, signal: null }, "quendar-web did not stop cleanly: " + server.log);
}

// The pids of a process's children (with their command names).
function childrenOf(pid) {
  const found = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = fs.readFileSync("/proc/" + name + "/stat", "utf8"); } catch { continue; }
    const close = stat.lastIndexOf(")");
    const fields = stat.slice(close + 2).split(" ");
    if (Number(fields[1]) === pid)
      found.push({ pid: Number(name), comm: stat.slice(stat.indexOf("(") + 1, close), state: fields[0] });
  }
  return found;
}

// Waits until `check()` is true (polled every 20 ms), or fails with `what`.
async function waitUntil(check, what, timeout = WAIT_MS) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The terminal's 25 rows as the page shows them, trailing blanks cut: none
// until the terminal is open (it may read the session's first output
// before it opens).
async function rows(page) {
  return page.evaluate(() => {
    const term = window.quendar.term;
    const buffer = term.buffer.active;
    const out = [];
    if (!term.element) return Array(25).fill("");
    for (let i = 0; i < 25; i++) out.push(buffer.getLine(buffer.viewportY + i).translateToString(true));
    return out;
  });
}

async function cursor(page) {
  return page.evaluate(() => {
    const b = window.quendar.term.buffer.active;
    return { row: b.cursorY + 1, column: b.cursorX + 1 };
  });
}

// Waits for `text` on the screen (on row `row`, counted from 1, if given).
async function waitForText(page, text, row) {
  let last = [];
  try {
    return await waitUntil(async () => {
      last = await rows(page);
      const hit = row ? last[row - 1].includes(text) : last.some((r) => r.includes(text));
      return hit ? last : null;
    }, JSON.stringify(text));
  } catch (e) {
    e.message += "\nscreen:\n" + last.join("\n");
    throw e;
  }
}

// Opens the page in a new tab and waits for the welcome screen;
// `where` is a browser (the tab then gets a context of its own, as the
// accessibility checks need) or a browser context.
async function openSession(where, url) {
  let page;
  if (typeof where.newContext === "function") {
    const context = await where.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    page = await context.newPage();
    page.on("close", () => context.close().catch(() => {}));
  } else {
    page = await where.newPage();
  }
  await page.goto(url);
  await waitForText(page, "WELCOME TO THE");
  return page;
}

// Typing a line as a person does: the keys, then Enter.
async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

const SEARCH_PROMPT = "S, A, D, L, R, or Q?";

// From the welcome screen through the Main Menu and the Search Menu into Search Mode.
async function toSearchMode(page) {
  // A key ends the welcome wait; if the wait has already run out, the same
  // key lands in the Main Menu's entry instead, and Esc erases it there.
  await page.keyboard.press("x");
  await waitForText(page, "Type I or S and then hit the Carriage Return.");
  await page.keyboard.press("Escape");
  await typeLine(page, "s");
  await waitForText(page, "A, B, C, S or Q?");
  await typeLine(page, "s");
  await waitForText(page, SEARCH_PROMPT);
}

// A new search in Search Mode; resolves with the screen showing its result.
async function search(page, terms) {
  await typeLine(page, "s");
  await waitForText(page, "What variables do you want to include?");
  await typeLine(page, terms);
  return waitForText(page, "The following search has resulted in");
}

// Lists the search's findings with a printed copy and goes back to Search
// Mode (a short search: the listing needs no Enter between its pages).
async function printListing(page) {
  await typeLine(page, "l");
  await waitForText(page, "Do you want to print a copy?");
  await typeLine(page, "y");
  await waitForText(page, "End of listing.");
  await page.keyboard.press("Enter");
  await waitForText(page, SEARCH_PROMPT);
}

// What quendar-db counts for `terms` in `database`.
function countOf(terms, database = paths.sampleDb) {
  return Number(execFileSync(paths.db, ["count", database], { input: terms + "\n", encoding: "utf8" }).trim());
}

function tempFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

function screenshot(page, name) {
  return page.screenshot({ path: path.join(build, name) });
}

// For a test file that starts servers and a browser as it needs them:
// `server(options)` starts one, `theBrowser()` launches the browser once;
// `after` (node:test's) closes the browser and stops every server still
// running, each of which must stop cleanly.
function onDemand(after) {
  let browser = null;
  const servers = [];
  after(async () => {
    if (browser) await browser.close();
    for (const started of servers) if (started.child.exitCode === null) await stopServer(started);
  });
  return {
    async server(options) {
      const started = await startServer(options);
      servers.push(started);
      return started;
    },
    async theBrowser() {
      if (!browser) browser = await launchBrowser();
      return browser;
    },
  };
}

// A server (started with `options`) and a browser for the tests of one
// file: started before the first test, stopped after the last.
function serverAndBrowser(options = {}) {
  const { before, after } = require("node:test");
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await startServer(options);
    shared.browser = await launchBrowser();
  });
  after(async () => {
    if (shared.browser) await shared.browser.close();
    if (shared.server) await stopServer(shared.server);
  });
  return shared;
}

// The WCAG 2.1 A and AA violations axe-core finds on the page as it stands,
// each as "rule: the elements".
async function accessibilityViolations(page) {
  const { AxeBuilder } = require(path.join(modules, "@axe-core/playwright"));
  const result = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]).analyze();
  return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
}

// A TCP relay of the test's own on a loopback port: `host` is its address
// (a Host the server must be told to answer for), `to(server)` points it at
// a server; the page connects through it, and `cut()` breaks every
// connection under it at once, as a network drop would; `refuse(true)`
// turns new connections away until `refuse(false)`.
function startRelay() {
  const open = new Set();
  let refusing = false;
  let target = null;
  const relay = net.createServer((client) => {
    if (refusing || !target) {
      client.destroy();
      return;
    }
    const upstream = net.connect(target.port, target.hostname);
    open.add(client);
    open.add(upstream);
    const close = () => {
      client.destroy();
      upstream.destroy();
      open.delete(client);
      open.delete(upstream);
    };
    client.on("error", close).on("close", close);
    upstream.on("error", close).on("close", close);
    client.pipe(upstream);
    upstream.pipe(client);
  });
  return new Promise((resolve) => relay.listen(0, "127.0.0.1", () => {
    const host = "127.0.0.1:" + relay.address().port;
    resolve({
      host,
      url: "http://" + host + "/",
      to(server) {
        const u = new URL(server.url);
        target = { port: Number(u.port), hostname: u.hostname };
      },
      cut() {
        for (const socket of open) socket.destroy();
        open.clear();
      },
      refuse(on) { refusing = on; },
      close() {
        for (const socket of open) socket.destroy();
        return new Promise((done) => relay.close(done));
      },
    });
  }));
}

module.exports = {
  onDemand,
  paths, launchBrowser, startServer, stopServer, childrenOf, waitUntil, rows, cursor, waitForText,
  openSession, typeLine, toSearchMode, search, countOf, tempFolder, screenshot, SEARCH_PROMPT,
  accessibilityViolations, startRelay, serverAndBrowser, printListing,
};
