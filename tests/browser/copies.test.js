// Printed copies: a listing printed from the page downloads, through the
// "Printed copies" link, as exactly the bytes the same listing prints on a
// real terminal; each copy is there as soon as it is printed.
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
let expected;

before(async () => {
  server = await s.startServer();
  browser = await s.launchBrowser();
  expected = terminalCopy();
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

// Opens the list of copies and downloads copy `number`.
async function download(page, number) {
  const list = page.locator("#copies");
  if (!(await list.isVisible())) await page.getByRole("link", { name: /Printed copies/ }).click();
  const copyLink = page.getByRole("link", { name: new RegExp("^Copy " + number + " ") });
  await copyLink.waitFor();
  const [file] = await Promise.all([page.waitForEvent("download"), copyLink.click()]);
  assert.match(file.suggestedFilename(), new RegExp("^quendar-\\d{4}-\\d\\d-\\d\\d-\\d{4}-science-rural-copy-" + number + "\\.txt$"));
  return fs.readFileSync(await file.path());
}

test("a copy printed in the page downloads byte for byte as the terminal prints it", async () => {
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
  assert.match(download.suggestedFilename(), /^quendar-\d{4}-\d\d-\d\d-\d{4}-science-rural-copy-1\.txt$/);
  const got = fs.readFileSync(await download.path());
  assert.equal(got.length, expected.length, "the downloaded copy's length");
  assert.ok(got.equals(expected), "the downloaded copy differs from the terminal's");
  await page.close();
  // Tokens are secrets: the server's log never has one.
  assert.doesNotMatch(server.log, /[0-9a-f]{32}/);
});

test("each copy is listed and downloads as soon as it is printed, while the program runs", async () => {
  const page = await s.openSession(browser, server.url);
  const link = page.getByRole("link", { name: /Printed copies/ });
  await s.toSearchMode(page);
  await s.search(page, TERMS);
  for (const number of [1, 2]) {
    await s.printListing(page);
    await s.waitUntil(async () => (await link.isVisible()) && (await link.innerText()) === "Printed copies (" + number + ")",
      "the link to copy " + number);
    const got = await download(page, number);
    assert.ok(got.equals(expected), "copy " + number + " differs from the terminal's");
    assert.doesNotMatch(await page.locator("#status").innerText(), /ended/);
    assert.equal(s.childrenOf(server.pid).filter((p) => p.comm === "quendar").length, 1, "the program still runs");
    // Back to the terminal, as a person clicks it after a download.
    await page.locator("#terminal").click();
  }
  // The first copy is still whole beside the second.
  assert.ok((await download(page, 1)).equals(expected), "copy 1 changed when copy 2 was printed");
  await page.close();
});

test("a copy is reached only with its session's copy key, in a header and never in the URL", async () => {
  const page = await s.openSession(browser, server.url);
  await s.toSearchMode(page);
  await s.search(page, TERMS);
  await s.printListing(page);
  await s.waitUntil(() => page.getByRole("link", { name: /Printed copies/ }).isVisible(), "the Printed copies link");
  const { id, key, secret } = await page.evaluate(() => ({
    id: window.quendar.session.id, key: window.quendar.session.copyKey, secret: sessionStorage.getItem("quendar-secret"),
  }));
  const base = server.url + "copies/";
  const bearer = (k) => ({ headers: { Authorization: "Bearer " + k } });
  const cases = [
    { name: "the list with the key", target: base + id, init: bearer(key), status: 200 },
    { name: "the copy with the key", target: base + id + "/1", init: bearer(key), status: 200 },
    { name: "no key", target: base + id + "/1", init: {}, status: 404 },
    { name: "a wrong key", target: base + id + "/1", init: bearer("0".repeat(64)), status: 404 },
    { name: "the resume secret for the key", target: base + id + "/1", init: bearer(secret), status: 404 },
    { name: "the key of another id", target: base + "999/1", init: bearer(key), status: 404 },
    { name: "a copy never printed", target: base + id + "/2", init: bearer(key), status: 404 },
    { name: "a path in place of the id", target: base + "..%2f..%2fetc%2fpasswd/1", init: bearer(key), status: 404 },
  ];
  for (const c of cases) assert.equal((await fetch(c.target, c.init)).status, c.status, c.name);
  // A copy is text in UTF-8.
  assert.equal((await fetch(base + id + "/1", bearer(key))).headers.get("content-type"), "text/plain; charset=utf-8");
  const list = await (await fetch(base + id, bearer(key))).json();
  assert.deepEqual(list, { copies: [{ number: 1, size: expected.length }] });
  await page.close();
});
