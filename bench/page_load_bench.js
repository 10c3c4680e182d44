// The page of quendar-web, and of its anchor, loaded in headless Chromium:
// the bytes its files take on a first visit and on a repeat visit (a new tab
// of the same browser), and the time from navigation to the welcome screen.
// For quendar-web also the time from a reload (at the Main Menu) to the
// screen back, when the session comes back; when a reload starts a new
// session instead, that figure is "not available".
//
// Usage: node page_load_bench.js --gateway URL [--anchor URL] [--runs N]
// Prints the figures as JSON. QUENDAR_NODE_MODULES names the folder of
// playwright-core.
"use strict";

const path = require("node:path");

const { launchBrowser } = require(path.join(__dirname, "..", "tests", "browser", "chromium"));

const WELCOME = "WELCOME TO THE";
const MAIN_MENU = "Type I or S and then hit the Carriage Return.";
const TIMEOUT_MS = 20000;

function argument(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

// Milliseconds from the navigation's start until one of `texts` shows on
// the screen (the terminal's rows where the page has an xterm.js terminal,
// the document's text otherwise); and which of them.
async function timeTo(page, texts) {
  const handle = await page.waitForFunction((texts) => {
    let text = document.body ? document.body.innerText : "";
    const term = window.quendar && window.quendar.term;
    if (term) {
      const buffer = term.buffer.active;
      const rows = [];
      for (let i = 0; i < buffer.length; i++) rows.push(buffer.getLine(i).translateToString(true));
      text = rows.join("\n");
    }
    const hit = texts.find((t) => text.includes(t));
    return hit ? { ms: performance.now(), text: hit } : null;
  }, texts, { polling: 5, timeout: TIMEOUT_MS });
  return handle.jsonValue();
}

// Bytes over the wire for the page's own files (document, scripts, styles,
// fonts, images), not the session's traffic.
async function countBytes(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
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

async function visit(context, url) {
  const page = await context.newPage({ viewport: { width: 1280, height: 800 } });
  const tally = await countBytes(context, page);
  await page.goto(url);
  const welcome = await timeTo(page, [WELCOME]);
  // Files the page fetches once it shows (a font, say) count too.
  await page.waitForLoadState("load");
  await page.waitForTimeout(500);
  return { page, bytes: tally.bytes, files: tally.files, welcome_ms: welcome.ms };
}

async function reload(page) {
  await page.keyboard.press("x");
  await timeTo(page, [MAIN_MENU]);
  await page.reload();
  const back = await timeTo(page, [MAIN_MENU, WELCOME]);
  // A new session shows its welcome screen: the old one did not come back.
  return back.text === MAIN_MENU ? back.ms : null;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : null;
};

async function measure(browser, url, runs, withReload) {
  const first = [], repeat = [], reloads = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    const a = await visit(context, url);
    await a.page.close();
    const b = await visit(context, url);
    if (withReload) reloads.push(await reload(b.page));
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
    runs,
  };
  if (withReload) {
    figures.reload_back_ms = reloads.every((r) => r !== null) ? median(reloads) : null;
    figures.reload_back = figures.reload_back_ms === null ? "not available: a reload started a new session" : "ok";
  }
  return figures;
}

(async () => {
  const runs = Number(argument("--runs", "5"));
  const browser = await launchBrowser();
  try {
    const out = { gateway: await measure(browser, argument("--gateway"), runs, true) };
    const anchor = argument("--anchor");
    if (anchor) out.anchor = await measure(browser, anchor, runs, false);
    process.stdout.write(JSON.stringify(out) + "\n");
  } finally {
    await browser.close();
  }
})().catch((e) => {
  process.stderr.write((e && e.stack) || String(e));
  process.stderr.write("\n" + String(e && e.message ? e.message.split("\n")[0] : e) + "\n");
  process.exit(1);
});
