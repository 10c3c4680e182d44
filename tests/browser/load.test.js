// What loading the page costs the network: the bytes a first visit and a
// repeat visit move (compressed files, kept by the browser for a year where
// their names carry their hash, index.html revalidated), and the answers'
// headers as a browser gets them.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const shared = s.serverAndBrowser();

// Opens the page in `context` up to the welcome screen; resolves with the
// bytes its HTTP requests moved (headers and bodies as sent, the WebSocket
// aside) and, for each file, whether the browser took it from its cache and
// how many bytes it moved.
async function visit(context) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  const sent = new Map();
  let bytes = 0;
  cdp.on("Network.responseReceived", (e) =>
    sent.set(e.requestId, { path: new URL(e.response.url).pathname, cached: e.response.fromDiskCache, bytes: 0 }));
  cdp.on("Network.loadingFinished", (e) => {
    bytes += e.encodedDataLength;
    if (sent.has(e.requestId)) sent.get(e.requestId).bytes = e.encodedDataLength;
  });
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  await page.close();
  return { bytes, answers: [...sent.values()] };
}

test("a first visit moves under 100 KB, a repeat visit under 10 KB", async (t) => {
  const context = await shared.browser.newContext();
  const first = await visit(context);
  assert.ok(first.bytes > 0 && first.bytes <= 100 * 1024, "first visit: " + first.bytes + " bytes");
  const again = await visit(context);
  assert.ok(again.bytes < 10 * 1024, "repeat visit: " + again.bytes + " bytes " + JSON.stringify(again.answers));
  // Only the page itself was asked for again, and it had not changed: its
  // answer is headers alone (the browser reports the 304 as the kept copy).
  const fetched = again.answers.filter((a) => !a.cached);
  assert.deepEqual(fetched.map((a) => a.path), ["/"], JSON.stringify(again.answers));
  assert.ok(fetched[0].bytes < 1024, JSON.stringify(fetched));
  assert.equal(again.answers.length, first.answers.length);
  t.diagnostic("bytes moved: first visit " + first.bytes + ", repeat visit " + again.bytes);
  await context.close();
});

test("the page's files are answered compressed, cached by their hash, and revalidated", async () => {
  const page = await fetch(shared.server.url, { headers: { "Accept-Encoding": "gzip, br" } });
  assert.equal(page.status, 200);
  assert.equal(page.headers.get("cache-control"), "no-cache");
  assert.match(page.headers.get("vary"), /Accept-Encoding/);
  const html = await page.text();
  // Every script and style sheet the page names carries its hash.
  const references = [...html.matchAll(/<(?:script|link rel="stylesheet")[^>]* (?:src|href)="([^"]+)"/g)].map((m) => m[1]);
  const named = references.filter((r) => /^\/[a-z-]+\.[0-9a-f]{16}\.(?:js|css)$/.test(r));
  assert.ok(named.length >= 5, html);
  assert.deepEqual(named, references);
  for (const target of named) {
    const r = await fetch(shared.server.url + target.slice(1), { headers: { "Accept-Encoding": "gzip, br" } });
    assert.equal(r.status, 200, target);
    assert.equal(r.headers.get("cache-control"), "public, max-age=31536000, immutable", target);
    await r.arrayBuffer();
  }
  // The raw answer: fetch itself would take the coding off.
  const raw = await new Promise((resolve, reject) => {
    require("node:http").get(shared.server.url + named.find((t) => t.endsWith(".js") && t.startsWith("/xterm")).slice(1),
      { headers: { "Accept-Encoding": "br" } }, (res) => {
        let size = 0;
        res.on("data", (d) => { size += d.length; });
        res.on("end", () => resolve({ headers: res.headers, size }));
      }).on("error", reject);
  });
  assert.equal(raw.headers["content-encoding"], "br");
  assert.ok(raw.size < 80 * 1024, "the terminal component is " + raw.size + " bytes compressed");
  const etag = page.headers.get("etag");
  assert.ok(etag);
  const revalidated = await fetch(shared.server.url, { headers: { "Accept-Encoding": "gzip, br", "If-None-Match": etag } });
  assert.equal(revalidated.status, 304);
});

// The font the page's style sheet names, and the style sheet's path.
async function fontOf() {
  const html = await (await fetch(shared.server.url)).text();
  const sheet = /href="(\/style\.[0-9a-f]{16}\.css)"/.exec(html)[1];
  const css = await (await fetch(shared.server.url + sheet.slice(1))).text();
  return { sheet, font: /url\("(\/font\/[^"]+)"\) format\("woff2"\)/.exec(css)[1] };
}

test("the font is WOFF2 under a hashed name, kept for a year, a third of its TrueType size", async () => {
  const { font } = await fontOf();
  assert.match(font, /^\/font\/terminal\.[0-9a-f]{16}\.woff2$/);
  const r = await fetch(shared.server.url + font.slice(1));
  assert.equal(r.status, 200);
  assert.equal(r.headers.get("content-type"), "font/woff2");
  assert.equal(r.headers.get("cache-control"), "public, max-age=31536000, immutable");
  const size = (await r.arrayBuffer()).byteLength;
  assert.ok(size > 20 * 1024 && size < 200 * 1024, "the font is " + size + " bytes");
});

test("while the font is on its way the screen is drawn in a local one, then in the font", async () => {
  const { sheet, font } = await fontOf();
  const context = await shared.browser.newContext();
  // As on a machine without the font: the style sheet names none locally,
  // and the font's answer waits until the test lets it go.
  await context.route("**" + sheet, async (route) => {
    const answer = await route.fetch();
    const css = (await answer.text()).replace(/local\("[^"]+"\), /g, "");
    await route.fulfill({ response: answer, body: css });
  });
  let release;
  const held = new Promise((r) => { release = r; });
  await context.route("**" + font, async (route) => {
    await held;
    await route.continue();
  });
  const page = await context.newPage();
  // The document's load waits for the font: the page does not.
  await page.goto(shared.server.url, { waitUntil: "commit" });
  const drawn = () => page.evaluate(() => {
    const rows = document.querySelector("#terminal .xterm-rows");
    return rows ? rows.textContent : "";
  });
  await s.waitUntil(async () => /WELCOME TO THE/.test(await drawn()), "the welcome screen drawn");
  assert.equal(await page.evaluate(() => document.fonts.check('16px "QUENDAR Terminal"')), false, "the font came already");
  release();
  await s.waitUntil(() => page.evaluate(() => document.fonts.check('16px "QUENDAR Terminal"')), "the font loaded");
  assert.match(await drawn(), /WELCOME TO THE/);
  await context.close();
});
