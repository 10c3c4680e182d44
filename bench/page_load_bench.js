// The page of quendar-web, and of its anchor, loaded in headless Chromium:
// the bytes its files take on a first visit and on a repeat visit (a new tab
// of the same browser), and the time from navigation to the welcome screen,
// on loopback and, for a first visit to quendar-web, on a slow 4G network
// (Chromium's network emulation) without the terminal's font installed.
// For quendar-web also the time from a reload (at the Main Menu) to the
// screen back, when the session comes back; when a reload starts a new
// session instead, that figure is "not available".
//
// The times are taken inside the page by a watcher that runs before the
// page's own scripts (see `watch` below) and hands them over through a
// DevTools binding, so that the benchmark itself runs nothing in the page
// while it loads. A screen counts as shown once the frame that draws it is
// done: the time the text is in the terminal is given beside it.
//
// With --floor FILE (the bytes a session's program writes for its welcome
// screen) it also measures the least a page with the terminal component
// can do: a static page, served by this script on loopback, that holds
// nothing but the locked npm copy of xterm.js, its style sheet and those
// bytes, and writes them to a terminal of 80 x 25 in the same font as soon
// as its scripts have run. No session, no server of ours: the component's
// own time on this machine.
//
// Usage: node page_load_bench.js --gateway URL [--anchor URL] [--floor FILE] [--runs N] [--samples]
// Prints the figures as JSON: medians, and for quendar-web the median time
// of each step of the load (`first_steps`, `repeat_steps`); with --samples
// also each visit's times (`samples`). QUENDAR_NODE_MODULES names the folder
// of playwright-core and @xterm/xterm.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const { launchBrowser } = require(path.join(__dirname, "..", "tests", "browser", "chromium"));

const WELCOME = "WELCOME TO THE";
const MAIN_MENU = "Type I or S and then hit the Carriage Return.";
const TIMEOUT_MS = 20000;
const BINDING = "quendarBenchSeen";

function argument(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

// Runs in every document before its scripts. For each of `texts` it
// reports, once, {text, origin, seen, drawn}: `origin` the document's
// performance.timeOrigin, `seen` the performance.now() at which the text
// was first in the screen (the xterm.js terminal's buffer, checked after
// each write it parses; the document's text on a page without one) and
// `drawn` the time at which the frame that draws it was done (the task
// right after that frame's rendering); for a terminal also `frame`, the
// frame's own time (when the browser began it, which may be while the page
// was still busy) and `rendered`, when the terminal had put its rows in the
// document.
function watch({ texts, binding }) {
  const found = new Map();  // text -> time seen, until drawn
  const done = new Set();
  const report = (text, drawn, frame) => {
    done.add(text);
    window[binding](JSON.stringify({ text, origin: performance.timeOrigin, seen: found.get(text), drawn, ...frame }));
  };
  // Calls `then` in the task after the rendering of the current frame.
  const afterFrame = (then) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => then(performance.now());
    channel.port2.postMessage(null);
  };
  const note = (text) => {
    for (const t of texts) if (!found.has(t) && text.includes(t)) found.set(t, performance.now());
  };
  const waiting = () => [...found.keys()].filter((t) => !done.has(t));

  function watchTerminal(term) {
    const rowsText = () => {
      const buffer = term.buffer.active;
      const rows = [];
      for (let i = 0; i < buffer.length; i++) rows.push(buffer.getLine(i).translateToString(true));
      return rows.join("\n");
    };
    // The rows as drawn, where the renderer keeps them in the document.
    const drawnText = () => {
      const rows = term.element && term.element.querySelector(".xterm-rows");
      return rows ? rows.textContent.replace(/\u00a0/g, " ") : null;
    };
    term.onWriteParsed(() => note(rowsText()));
    // A render after the text is in the buffer draws it (the renderer
    // redraws every row changed since its last frame).
    term.onRender(() => {
      const pending = waiting();
      if (pending.length === 0) return;
      // The frame's time, and when the terminal had its rows in the document.
      const frame = { frame: document.timeline.currentTime, rendered: performance.now() };
      afterFrame((at) => {
        const drawn = drawnText();
        for (const t of pending) if (!done.has(t) && (drawn === null || drawn.includes(t))) report(t, at, frame);
      });
    });
  }

  // The gateway's page names its terminal window.quendar.term.
  let quendar;
  Object.defineProperty(window, "quendar", {
    configurable: true,
    enumerable: true,
    get() { return quendar; },
    set(value) {
      quendar = value;
      if (value && value.term) watchTerminal(value.term);
    },
  });

  // Any other page: its text, as it changes.
  document.addEventListener("DOMContentLoaded", () => {
    if (quendar && quendar.term) return;
    const look = () => {
      note(document.body ? document.body.textContent : "");
      const pending = waiting();
      if (pending.length === 0) return;
      requestAnimationFrame(() => afterFrame((at) => { for (const t of pending) if (!done.has(t)) report(t, at); }));
    };
    new MutationObserver(look).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
    look();
  });
}

// What the page noted of its own load (performance marks named
// "quendar-..."), and when its document and its last script had come.
function steps() {
  const out = {};
  const navigation = performance.getEntriesByType("navigation")[0];
  if (navigation) out.document = navigation.responseEnd;
  const scripts = performance.getEntriesByType("resource").filter((r) => r.initiatorType === "script");
  if (scripts.length) out.files = Math.max(...scripts.map((r) => r.responseEnd));
  for (const mark of performance.getEntriesByType("mark")) {
    const name = mark.name.slice("quendar-".length);
    if (mark.name.startsWith("quendar-") && !(name in out)) out[name] = mark.startTime;
  }
  return out;
}

// The reports of a page's watcher, as they come.
async function watchPage(context, page) {
  const cdp = await context.newCDPSession(page);
  const seen = [];
  const waiters = [];
  cdp.on("Runtime.bindingCalled", (e) => {
    if (e.name !== BINDING) return;
    seen.push(JSON.parse(e.payload));
    for (const w of waiters.splice(0)) w();
  });
  // The binding is there in every document of the page from its start.
  await cdp.send("Runtime.enable");
  await cdp.send("Runtime.addBinding", { name: BINDING });
  // Resolves with the first report of one of `texts` by a document other
  // than `notOrigin`'s.
  const first = (texts, notOrigin) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("timed out waiting for " + texts.join(" or "))), TIMEOUT_MS);
    const look = () => {
      const hit = seen.find((r) => texts.includes(r.text) && r.origin !== notOrigin);
      if (!hit) return waiters.push(look);
      clearTimeout(timer);
      resolve(hit);
    };
    look();
  });
  return { first };
}

// A slow 4G network as Chromium's network emulation gives it: 150 ms round
// trips, 1.6 Mbit/s down and 750 kbit/s up (the "Slow 4G" of Chrome's
// developer tools and of Lighthouse's mobile audit).
const SLOW_4G = {
  offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
};

// Bytes over the wire for the page's own files (document, scripts, styles,
// fonts, images), not the session's traffic; on `network` where given.
async function countBytes(context, page, network) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  if (network) await cdp.send("Network.emulateNetworkConditions", network);
  const kinds = new Map();
  const tally = { bytes: 0, files: 0 };
  cdp.on("Network.responseReceived", (e) => kinds.set(e.requestId, e.type));
  cdp.on("Network.loadingFinished", (e) => {
    const kind = kinds.get(e.requestId);
    if (["XHR", "Fetch", "WebSocket", "EventSource"].includes(kind)) return;
    tally.bytes += e.encodedDataLength;
    tally.files += 1;
  });
  return tally;
}

async function visit(context, url, network) {
  const page = await context.newPage({ viewport: { width: 1280, height: 800 } });
  const tally = await countBytes(context, page, network);
  const watcher = await watchPage(context, page);
  await page.goto(url);
  const welcome = await watcher.first([WELCOME]);
  // Files the page fetches once it shows (a font, say) count too.
  await page.waitForLoadState("load");
  await page.waitForTimeout(500);
  const marks = await page.evaluate(steps);
  return {
    page, watcher, origin: welcome.origin, bytes: tally.bytes, files: tally.files,
    welcome_ms: welcome.drawn, in_terminal_ms: welcome.seen,
    steps: { ...marks, in_terminal: welcome.seen, frame: welcome.frame, rendered: welcome.rendered, drawn: welcome.drawn },
  };
}

async function reload(visited) {
  const { page, watcher, origin } = visited;
  await page.keyboard.press("x");
  await watcher.first([MAIN_MENU]);
  await page.reload();
  const back = await watcher.first([MAIN_MENU, WELCOME], origin);
  // A new session shows its welcome screen: the old one did not come back.
  return back.text === MAIN_MENU ? back.drawn : null;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : null;
};

// The median of each step over the visits, in the order of those medians.
function stepMedians(visits) {
  const names = [...new Set(visits.flatMap((v) => Object.keys(v.steps)))];
  const rows = names.map((name) => [name, median(visits.map((v) => v.steps[name]).filter((x) => x !== undefined))]);
  rows.sort((a, b) => a[1] - b[1]);
  return Object.fromEntries(rows.map(([name, ms]) => [name, Math.round(ms * 10) / 10]));
}

// First visits on a slow 4G network, as by a visitor whose machine lacks
// the terminal's font: the style sheets name no font installed here.
async function slowFirstVisits(browser, url, runs) {
  const welcome = [], bytes = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    await context.addInitScript(watch, { texts: [WELCOME, MAIN_MENU], binding: BINDING });
    await context.route(/\.css$/, async (route) => {
      const answer = await route.fetch();
      await route.fulfill({ response: answer, body: (await answer.text()).replace(/local\("[^"]+"\),\s*/g, "") });
    });
    const v = await visit(context, url, SLOW_4G);
    welcome.push(v.welcome_ms);
    bytes.push(v.bytes);
    await context.close();
  }
  return { slow_4g_first_welcome_ms: median(welcome), slow_4g_first_visit_bytes: median(bytes) };
}

async function measure(browser, url, runs, withReload) {
  const first = [], repeat = [], reloads = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    await context.addInitScript(watch, { texts: [WELCOME, MAIN_MENU], binding: BINDING });
    const a = await visit(context, url);
    await a.page.close();
    const b = await visit(context, url);
    if (withReload) reloads.push(await reload(b));
    await context.close();
    first.push(a);
    repeat.push(b);
  }
  const figures = {
    first_visit_bytes: median(first.map((v) => v.bytes)),
    first_visit_files: median(first.map((v) => v.files)),
    repeat_visit_bytes: median(repeat.map((v) => v.bytes)),
    first_welcome_ms: median(first.map((v) => v.welcome_ms)),
    repeat_welcome_ms: median(repeat.map((v) => v.welcome_ms)),
    first_in_terminal_ms: median(first.map((v) => v.in_terminal_ms)),
    repeat_in_terminal_ms: median(repeat.map((v) => v.in_terminal_ms)),
    runs,
  };
  if (withReload) {
    figures.reload_back_ms = reloads.every((r) => r !== null) ? median(reloads) : null;
    figures.reload_back = figures.reload_back_ms === null ? "not available: a reload started a new session" : "ok";
    figures.first_steps = stepMedians(first);
    figures.repeat_steps = stepMedians(repeat);
  }
  if (process.argv.includes("--samples"))
    figures.samples = { first: first.map((v) => v.steps), repeat: repeat.map((v) => v.steps), reload: reloads };
  return figures;
}

// The terminal component alone (see --floor above), served on a loopback
// port; resolves with the server once it listens.
function serveFloor(welcomeFile) {
  const xterm = path.join(process.env.QUENDAR_NODE_MODULES, "@xterm", "xterm");
  const bytes = fs.readFileSync(welcomeFile);
  const files = {
    "/": ["text/html", `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>The terminal component alone</title>
<link rel="stylesheet" href="/xterm.css"></head>
<body><div id="terminal"></div>
<script src="/xterm.js"></script>
<script src="/welcome.js"></script>
<script>
const term = new Terminal({ cols: 80, rows: 25, fontFamily: '"DejaVu Sans Mono", monospace', fontSize: 16 });
window.quendar = { term };
term.open(document.getElementById("terminal"));
term.write(welcomeBytes);
</script></body></html>
`],
    "/xterm.js": ["text/javascript", fs.readFileSync(path.join(xterm, "lib", "xterm.js"))],
    "/xterm.css": ["text/css", fs.readFileSync(path.join(xterm, "css", "xterm.css"))],
    "/welcome.js": ["text/javascript", "const welcomeBytes = new Uint8Array(" + JSON.stringify([...bytes]) + ");\n"],
  };
  const server = http.createServer((request, response) => {
    const file = files[request.url];
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    // Cached as the gateway's own hashed files are; the document is not.
    response.writeHead(200, {
      "Content-Type": file[0] + "; charset=utf-8",
      "Cache-Control": request.url === "/" ? "no-cache" : "public, max-age=31536000, immutable",
    });
    response.end(file[1]);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

(async () => {
  const runs = Number(argument("--runs", "5"));
  if (!Number.isInteger(runs) || runs < 1 || !argument("--gateway")) {
    process.stderr.write("usage: node page_load_bench.js --gateway URL [--anchor URL] [--floor FILE] " +
      "[--runs N] [--samples]\n");
    process.exit(2);
  }
  const floorFile = argument("--floor");
  if (floorFile !== undefined) {
    try {
      fs.accessSync(floorFile, fs.constants.R_OK);
    } catch {
      process.stderr.write("page_load_bench: --floor " + floorFile + ": not a file that can be read\n");
      process.exit(2);
    }
  }
  const floor = floorFile ? await serveFloor(floorFile) : null;
  const browser = await launchBrowser();
  try {
    const out = { gateway: await measure(browser, argument("--gateway"), runs, true) };
    // Beside the fast first visit (loopback, the font installed here): a
    // slow 4G one without the font.
    Object.assign(out.gateway, await slowFirstVisits(browser, argument("--gateway"), runs));
    const anchor = argument("--anchor");
    if (anchor) out.anchor = await measure(browser, anchor, runs, false);
    if (floor) out.floor = await measure(browser, "http://127.0.0.1:" + floor.address().port + "/", runs, false);
    process.stdout.write(JSON.stringify(out) + "\n");
  } finally {
    await browser.close();
    if (floor) floor.close();
  }
})().catch((e) => {
  process.stderr.write((e && e.stack) || String(e));
  process.stderr.write("\n" + String(e && e.message ? e.message.split("\n")[0] : e) + "\n");
  process.exit(1);
});
