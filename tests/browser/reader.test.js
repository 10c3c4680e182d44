// Screen reader mode as a blind visitor meets it: a note before the
// terminal says that the mode exists; with the mode on, the welcome screen
// and each change after it are said as whole rows, top to bottom, each on a
// line of its own; the input is named after the question being answered;
// F9 says where the cursor is.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const shared = s.serverAndBrowser();

// A tab of a browser that remembers screen reader mode as on.
async function readerPage() {
  const context = await shared.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => {
    try { localStorage.setItem("quendar.screenReaderMode", "on"); } catch { /* a page without storage */ }
  });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  return { context, page };
}

// What the live region says, one entry a line.
const said = (page) => page.evaluate(() => [...document.getElementById("said").children].map((e) => e.textContent));

// Waits until the live region says something other than `before`.
function nextSaid(page, before) {
  return s.waitUntil(async () => {
    const now = await said(page);
    return JSON.stringify(now) !== JSON.stringify(before) && now.length > 0 ? now : null;
  }, "the live region to speak");
}

test("the note before the terminal tells of the mode and links the search page", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  const note = page.locator("#reader-note");
  assert.match(await note.textContent(), /Screen reader mode/);
  assert.equal(await note.getByRole("link", { name: "search page" }).getAttribute("href"), "/search");
  // Before the terminal in the page's order, and so heard first.
  assert.ok(await page.evaluate(() =>
    document.getElementById("reader-note").compareDocumentPosition(document.getElementById("terminal")) &
    Node.DOCUMENT_POSITION_FOLLOWING));
  await page.close();
});

test("the welcome screen is said whole, and then the rows a key changes, in order", async () => {
  const { context, page } = await readerPage();
  await s.waitForText(page, "WELCOME TO THE");
  const welcome = await s.waitUntil(async () => {
    const now = await said(page);
    return now.some((line) => line.includes("Telephone")) ? now : null;
  }, "the welcome screen said");
  const shown = (await s.rows(page)).filter((row) => row.trim() !== "");
  assert.deepEqual(welcome, shown);
  // A key: the Main Menu, said row by row as the screen now shows it.
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  const menu = await nextSaid(page, welcome);
  await s.waitUntil(async () => (await said(page)).some((l) => l.includes("Type I or S")), "the menu said");
  const before = await s.rows(page);
  // A wrong answer: the bell, and the row of the answer drawn again.
  assert.ok(menu.length > 1);
  await page.keyboard.press("Escape");
  await s.typeLine(page, "z");
  const wrong = await nextSaid(page, await said(page));
  assert.equal(wrong[0], "Beep.");
  // An answer that opens the Search Menu changes many rows: each said
  // whole, top to bottom, once.
  const last = await said(page);
  await s.typeLine(page, "s");
  await s.waitForText(page, "A, B, C, S or Q?");
  const search = await nextSaid(page, last);
  const after = await s.rows(page);
  const changed = after.filter((row, i) => row !== before[i] && row.trim() !== "");
  assert.ok(changed.length >= 2);
  assert.deepEqual(search, changed);
  // Breaks between the rows, as a screen reader's text has them.
  assert.equal((await page.locator("#said").innerText()).split("\n").length, changed.length);
  await context.close();
});

test("the input is named after the question on the cursor's row, and F9 says where the cursor is", async () => {
  const { context, page } = await readerPage();
  await s.waitForText(page, "WELCOME TO THE");
  await s.toSearchMode(page);
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  const input = page.getByRole("textbox", { name: /What variables do you want to include\?/ });
  await s.waitUntil(async () => (await input.count()) === 1, "the input named after the question");
  const before = await said(page);
  await page.keyboard.press("F9");
  const where = await nextSaid(page, before);
  const at = await s.cursor(page);
  assert.equal(where.length, 1);
  assert.match(where[0], new RegExp("^Row " + at.row + ", column " + at.column + "\\. .*What variables do you want to include\\?"));
  await context.close();
});

test("turning the mode on says the whole screen; off, nothing is said", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  await s.waitUntil(async () => (await s.rows(page)).some((r) => r.includes("Telephone")), "the welcome screen");
  assert.deepEqual(await said(page), []);
  await page.getByRole("button", { name: "Screen reader mode" }).click();
  const shown = (await s.rows(page)).filter((row) => row.trim() !== "");
  assert.deepEqual(await said(page), shown);
  assert.match(await page.getByRole("region", { name: "The screen's rows" }).innerText(), /WELCOME TO THE/);
  await page.getByRole("button", { name: "Screen reader mode" }).click();
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  assert.deepEqual(await said(page), []);
  await page.close();
});
