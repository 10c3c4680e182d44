// Printed copies: a listing printed from the page downloads, through the
// "Printed copies" link, as exactly the bytes the same listing prints on a
// real terminal.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

const TERMS = "science, rural";

let server;
let browser;

before(async () => {
  server = await s.startServer();
  browser = await s.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await s.stopServer(server);
});

function terminalCopy() {
  const folder = s.tempFolder("quendar-copy-");
  const out = path.join(folder, "PRINTER.TXT");
  try {
    execFileSync("python3", [path.join(__dirname, "terminal_copy.py"), s.paths.sampleDb, out, TERMS],
      { env: { ...process.env, QUENDAR_BIN: s.paths.program }, stdio: ["ignore", "inherit", "inherit"] });
    return fs.readFileSync(out);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

test("a copy printed in the page downloads byte for byte as the terminal prints it", async () => {
  const expected = terminalCopy();
  assert.ok(expected.includes("\r\n"), "the terminal's copy has no CR LF line ends");

  const page = await s.openSession(browser, server.url);
  const link = page.getByRole("link", { name: /Printed copies/ });
  assert.equal(await link.isVisible(), false, "the link is there before any copy");
  await s.toSearchMode(page);
  await s.search(page, TERMS);
  await s.typeLine(page, "l");
  await s.waitForText(page, "Do you want to print a copy?");
  await s.typeLine(page, "y");
  await s.waitForText(page, "End of listing.");
  await s.screenshot(page, "web-listing-copy.png");
  await page.keyboard.press("Enter");
  await s.waitForText(page, s.SEARCH_PROMPT);
  // The Break key ends the program; its copies stay to download.
  await page.keyboard.press("Control+c");
  await s.waitUntil(async () => (await page.locator("#status").innerText()).includes("ended"), "the ended notice");
  await s.waitUntil(() => link.isVisible(), "the Printed copies link");
  assert.equal(await link.innerText(), "Printed copies (1)");

  await link.click();
  const copyLink = page.getByRole("link", { name: /^Copy 1 / });
  await copyLink.waitFor();
  const [download] = await Promise.all([page.waitForEvent("download"), copyLink.click()]);
  assert.equal(download.suggestedFilename(), "quendar-copy-1.txt");
  const got = fs.readFileSync(await download.path());
  assert.equal(got.length, expected.length, "the downloaded copy's length");
  assert.ok(got.equals(expected), "the downloaded copy differs from the terminal's");
  await page.close();
  // Tokens are secrets: the server's log never has one.
  assert.doesNotMatch(server.log, /[0-9a-f]{32}/);
});

test("a copy's link works only with its session's token", async () => {
  const base = server.url + "copies/";
  const cases = [
    { name: "a token never given", target: base + "0".repeat(64), status: 404 },
    { name: "a short token", target: base + "abc/1", status: 404 },
    { name: "a path in place of the token", target: base + "..%2f..%2fetc%2fpasswd/1", status: 404 },
  ];
  for (const c of cases) assert.equal((await fetch(c.target)).status, c.status, c.name);
});
