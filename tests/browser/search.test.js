// The search page for everyone: a search typed and sent with JavaScript on
// and off, no WCAG 2.2 A or AA violation axe-core can find on the page's
// states, text that reflows at 320 CSS pixels and at 400 % zoom, the
// keyboard alone, the printed copy downloaded byte for byte as the
// terminal prints it, and a database rebuilt under the running server.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

const demand = s.onDemand(after);
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const shots = path.join(s.paths.build, "screenshots");

async function violations(page) {
  const { AxeBuilder } = require(path.join(process.env.QUENDAR_NODE_MODULES, "@axe-core/playwright"));
  const result = await new AxeBuilder({ page }).withTags(TAGS).analyze();
  return result.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
}

async function noViolations(page, state) {
  assert.deepEqual(await violations(page), [], state);
}

// axe-core is a script: where scripts are off it looks at the same address
// in a tab of its own (the pages have no script, so they are the same).
async function noViolationsAt(page, javaScript, state) {
  if (javaScript) return noViolations(page, state);
  const context = await (await demand.theBrowser()).newContext();
  const tab = await context.newPage();
  await tab.goto(page.url());
  await noViolations(tab, state + ", scripts off");
  await context.close();
}

async function shot(page, name) {
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true });
}

// Whether the page fits its viewport's width: nothing to scroll sideways.
async function fitsWidth(page) {
  return page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth);
}

for (const javaScript of [true, false]) {
  test("a search typed and sent gives the tool's count, with JavaScript " + (javaScript ? "on" : "off"), async () => {
    const server = await demand.server();
    const browser = await demand.theBrowser();
    const context = await browser.newContext({ javaScriptEnabled: javaScript });
    const page = await context.newPage();
    await page.goto(server.url + "search");
    await noViolationsAt(page, javaScript, "the empty form");
    await page.getByLabel("Descriptor terms, separated by commas").fill("math, -age 9, nosuch");
    await page.getByRole("button", { name: "Search" }).click();
    await page.waitForURL(/terms=math/);
    const count = s.countOf("math, -age 9");
    const heading = page.getByRole("heading", { level: 2 });
    assert.match(await heading.textContent(), new RegExp("^" + count + " findings"));
    assert.match(await page.title(), new RegExp("^" + count + " findings for MATH, -AGE 9"));
    assert.match(await page.locator(".unknown").textContent(), /nosuch/);
    await noViolationsAt(page, javaScript, "a page of results");
    // The form's own choices add to the typed line, and the URL holds the whole search.
    await page.getByText("Choose descriptors from the list").click();
    await page.getByLabel(/^35\. MALES/).selectOption("excluded");
    await page.getByRole("button", { name: "Search" }).click();
    await page.waitForURL(/d35=excluded/);
    const narrower = s.countOf("math, -age 9, -35");
    assert.match(await heading.textContent(), new RegExp("^" + narrower + " finding"));
    const again = await context.newPage();
    await again.goto(page.url());
    assert.equal(await again.getByRole("heading", { level: 2 }).textContent(), await heading.textContent());
    await context.close();
  });
}

test("a later page of results, the pages and the descriptor list have no violation and reflow at 320 px", async () => {
  const server = await demand.server();
  const browser = await demand.theBrowser();
  const count = s.countOf("-37");
  assert.ok(count > 50, "the sample has more than two pages without OTH LANG");
  for (const [name, where, size] of [
    ["search-desktop", "search?terms=-37&page=2", { width: 1280, height: 900 }],
    ["search-phone", "search?terms=-37&page=2", { width: 320, height: 640 }],
    ["search-zoom-400", "search?terms=math", { width: 320, height: 256 }],  // 1280 x 1024 at 400 %
    ["page-how-to-search", "search/pages/SB", { width: 320, height: 640 }],
    ["descriptors-phone", "search/descriptors", { width: 320, height: 640 }],
    ["descriptors-desktop", "search/descriptors", { width: 1280, height: 900 }],
    ["empty-phone", "search", { width: 320, height: 640 }],
  ]) {
    for (const scheme of ["light", "dark"]) {
      const context = await browser.newContext({ viewport: size, colorScheme: scheme });
      const page = await context.newPage();
      const answer = await page.goto(server.url + where);
      assert.equal(answer.status(), 200, where);
      await noViolations(page, where + " at " + size.width + " px, " + scheme);
      assert.ok(await fitsWidth(page), where + " scrolls sideways at " + size.width + " px");
      if (scheme === "light" || name === "search-phone") await shot(page, name + "-" + scheme);
      await context.close();
    }
  }
  const context = await browser.newContext({ forcedColors: "active" });
  const page = await context.newPage();
  await page.goto(server.url + "search?terms=-37");
  await noViolations(page, "forced colours");
  await context.close();
});

test("the keyboard alone skips to the content, searches and turns the page", async () => {
  const server = await demand.server();
  const page = await (await demand.theBrowser()).newPage();
  await page.goto(server.url + "search");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.textContent), "Skip to the content");
  await page.keyboard.press("Enter");
  assert.match(page.url(), /#main$/);
  // From the content, the next stops reach the terms field.
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press("Tab");
    if (await page.evaluate(() => document.activeElement.id === "terms")) break;
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), "terms");
  await page.keyboard.type("-37");
  await page.keyboard.press("Enter");
  await page.waitForURL(/terms=-37/);
  for (let i = 0; i < 400; i++) {
    await page.keyboard.press("Tab");
    if (await page.evaluate(() => document.activeElement.rel === "next")) break;
  }
  assert.equal(await page.evaluate(() => document.activeElement.textContent), "Next page");
  await page.keyboard.press("Enter");
  await page.waitForURL(/page=2/);
  assert.match(await page.getByRole("heading", { level: 2 }).textContent(), /page 2 of/);
  await page.close();
});

test("the printed copy downloads byte for byte as the terminal prints it", async () => {
  const terms = "science, rural";
  const folder = s.tempFolder("quendar-search-copy-");
  const out = path.join(folder, "PRINTER.TXT");
  let expected;
  try {
    execFileSync("python3", [path.join(__dirname, "terminal_copy.py"), s.paths.sampleDb, out, terms],
      { env: { ...process.env, QUENDAR_BIN: s.paths.program }, stdio: ["ignore", "inherit", "inherit"] });
    expected = fs.readFileSync(out);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  assert.ok(expected.every((b) => b < 128), "the copy is ASCII, the same in code page 437 and UTF-8");
  const server = await demand.server();
  const page = await (await demand.theBrowser()).newPage();
  await page.goto(server.url + "search?terms=" + encodeURIComponent(terms));
  const [file] = await Promise.all([page.waitForEvent("download"),
    page.getByRole("link", { name: "the printed copy" }).click()]);
  assert.match(file.suggestedFilename(), /^quendar-SCIENCE_RURAL-\d{4}-\d\d-\d\d\.txt$/);
  const got = fs.readFileSync(await file.path());
  assert.equal(got.length, expected.length, "the downloaded copy's length");
  assert.ok(got.equals(expected), "the downloaded copy differs from the terminal's");
  await page.close();
});

test("a database rebuilt under the running server answers the next request", async () => {
  const folder = s.tempFolder("quendar-search-rebuild-");
  fs.chmodSync(folder, 0o755);
  const database = path.join(folder, "db");
  const build = (findings) => {
    const source = path.join(folder, "src-" + findings);
    execFileSync(s.paths.db, ["generate", source, "--seed", "3", "--findings", String(findings)]);
    execFileSync(s.paths.db, ["build", source, database]);
    execFileSync("chmod", ["-R", "a+rX", database]);
  };
  try {
    build(40);
    const server = await demand.server({ database });
    const total = async () => (await (await fetch(server.url + "api/v1/descriptors")).json()).total_findings;
    assert.equal(await total(), 40);
    build(70);
    assert.equal(await total(), 70);
    assert.equal((await fetch(server.url + "healthz")).status, 200);
    fs.renameSync(database, database + ".away");
    assert.equal((await fetch(server.url + "healthz")).status, 503);
    assert.equal((await fetch(server.url + "search?terms=math")).status, 503);
    fs.renameSync(database + ".away", database);
    assert.equal((await fetch(server.url + "healthz")).status, 200);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test("a folder that is no database stops the server at start with status 2", async () => {
  const child = require("node:child_process").spawnSync(s.paths.web,
    ["--listen", "127.0.0.1:0", "--database", path.join(s.paths.source, "src"),
      ...(process.getuid() === 0 ? ["--user", "nobody"] : [])], { encoding: "utf8", timeout: 10000 });
  assert.equal(child.status, 2);
  assert.match(child.stderr, /JSUM\.BIN: File not found/);
});

test("headers: a policy without inline scripts, no sniffing, gzip when asked, a bounded query", async () => {
  const server = await demand.server();
  const answer = await fetch(server.url + "search?terms=-37", { headers: { "Accept-Encoding": "gzip" } });
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get("content-encoding"), "gzip");
  assert.equal(answer.headers.get("x-content-type-options"), "nosniff");
  assert.doesNotMatch(answer.headers.get("content-security-policy"), /unsafe-inline/);
  const big = await fetch(server.url + "search?terms=" + "a".repeat(100 * 1024));
  assert.equal(big.status, 400);
  // The same Host rules as the rest of the server (fetch may not set Host).
  const refused = await new Promise((resolve, reject) => {
    const u = new URL(server.url);
    require("node:http").get({ host: u.hostname, port: u.port, path: "/search", headers: { Host: "attacker.example" } },
      (r) => { r.resume(); resolve(r.statusCode); }).on("error", reject);
  });
  assert.equal(refused, 403);
  // A first visit: the page and its style sheet, compressed, well under 30 KB.
  const page = await s.launchBrowser();
  try {
    const tab = await page.newPage();
    let bytes = 0;
    tab.on("response", async (r) => { bytes += Number(r.headers()["content-length"] || 0); });
    await tab.goto(server.url + "search?terms=math");
    await tab.waitForLoadState("networkidle");
    assert.ok(bytes < 30 * 1024, "a first visit moved " + bytes + " bytes");
  } finally {
    await page.close();
  }
});
