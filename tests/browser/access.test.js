// The page for everyone: no WCAG 2.1 A or AA violation axe-core can find in
// each state a session passes through, the program's colours readable
// against its background, the screen's rows in the accessibility tree in
// screen reader mode, a finished copy announced, the title telling the
// state, and the keyboard alone getting everywhere.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const shared = s.serverAndBrowser();

async function noViolations(page, state) {
  assert.deepEqual(await s.accessibilityViolations(page), [], state);
}

test("axe-core finds no violation at the welcome screen, a menu, a listing and the copies list", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  await noViolations(page, "the welcome screen");
  await s.toSearchMode(page);
  await noViolations(page, "Search Mode");
  await s.search(page, "math, -age 9");
  await s.typeLine(page, "l");
  await s.waitForText(page, "Do you want to print a copy?");
  await s.typeLine(page, "n");
  await s.waitForText(page, "Type 'S' to stop, or press 'Carriage Return' to continue.");
  await noViolations(page, "a listing");
  await s.typeLine(page, "s");
  await s.waitForText(page, s.SEARCH_PROMPT);
  await s.search(page, "science, rural");
  await s.printListing(page);
  await page.getByRole("link", { name: /Printed copies/ }).click();
  await page.getByRole("link", { name: /^Copy 1 / }).waitFor();
  await noViolations(page, "the copies list open");
  await page.keyboard.press("Escape");
  // A question of the page's own: a paste of several lines.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "a\nb");
    window.quendar.term.textarea.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await page.getByRole("group", { name: /Type these 2 lines/ }).waitFor();
  await noViolations(page, "the page's question");
  await page.getByRole("button", { name: "Cancel" }).click();
  // The session's end, the focus on Start again.
  await page.keyboard.press("Control+c");
  await page.getByRole("button", { name: "Start again" }).waitFor();
  await noViolations(page, "the session ended");
  await page.close();
});

test("screen reader mode puts the screen's rows in the accessibility tree, and is remembered", async () => {
  const context = await shared.browser.newContext();
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  const button = page.getByRole("button", { name: "Screen reader mode" });
  assert.equal(await button.getAttribute("aria-pressed"), "false");
  assert.doesNotMatch(await page.locator("main").ariaSnapshot(), /INFORMATION RETRIEVAL SYSTEM/);
  await button.click();
  assert.equal(await button.getAttribute("aria-pressed"), "true");
  await s.waitUntil(async () => /INFORMATION RETRIEVAL SYSTEM/.test(
    await page.getByRole("region", { name: "The screen's rows" }).ariaSnapshot()), "the screen's text in the accessibility tree");
  await noViolations(page, "screen reader mode");
  // A later visit in the same browser starts in screen reader mode.
  const again = await context.newPage();
  await again.goto(shared.server.url);
  await s.waitForText(again, "WELCOME TO THE");
  assert.equal(await again.getByRole("button", { name: "Screen reader mode" }).getAttribute("aria-pressed"), "true");
  assert.ok(await again.evaluate(() => window.quendar.reader.on));
  await context.close();
});

// WCAG's contrast ratio of two "rgb(r, g, b)" colours.
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, bl] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test("every colour the program draws stands out from its background by 4.5 to 1", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  await s.toSearchMode(page);
  // "Searching ..." blinks while a search runs: the same colour.
  await s.search(page, "math");
  const drawn = await page.evaluate(() => {
    const background = getComputedStyle(document.querySelector(".xterm-viewport")).backgroundColor;
    const colours = new Set();
    for (const span of document.querySelectorAll(".xterm-rows span")) {
      if (span.textContent.trim()) colours.add(getComputedStyle(span).color);
    }
    for (const row of document.querySelectorAll(".xterm-rows > div")) {
      if (row.childElementCount === 0 && row.textContent.trim()) colours.add(getComputedStyle(row).color);
    }
    return { background, colours: [...colours] };
  });
  assert.ok(drawn.colours.length > 0);
  for (const colour of drawn.colours)
    assert.ok(contrast(colour, drawn.background) >= 4.5, colour + " on " + drawn.background + ": " +
      contrast(colour, drawn.background).toFixed(2));
  await page.close();
});

test("a finished copy is announced with its link, and after its download the keys go to the screen", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  assert.match(await page.title(), /running/);
  await s.toSearchMode(page);
  await s.search(page, "science, rural");
  await s.printListing(page);
  const news = page.locator("#news");
  await s.waitUntil(async () => (await news.innerText()).includes("Copy 1 printed"), "the first copy announced");
  await s.printListing(page);
  await s.waitUntil(async () => (await news.innerText()).includes("Copy 2 printed"), "the second copy announced");
  assert.equal(await news.getAttribute("aria-live"), "polite");
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    news.getByRole("link", { name: "Download copy 2" }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^quendar-\d{4}-\d\d-\d\d-\d{4}-science-rural-copy-2\.txt$/);
  assert.match(await (await download.createReadStream()).toArray().then((c) => Buffer.concat(c).toString("latin1")),
    /Listing +\d+ +Findings:/);
  await s.waitUntil(() => page.evaluate(() => document.activeElement === window.quendar.term.textarea),
    "the focus back in the screen");
  // The keys do reach the program.
  await s.typeLine(page, "r");
  await s.waitForText(page, "Do you want to print a copy?");
  await s.typeLine(page, "n");
  await page.keyboard.press("Control+c");
  await s.waitUntil(async () => /ended/.test(await page.title()), "the title saying that the session ended");
  await page.close();
});

test("the keyboard alone reaches the session's controls and comes back to the screen", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  // Shift-Tab leaves the screen for the control before it, and sends nothing.
  await page.evaluate(() => {
    window.sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) { window.sent.push(data); return send.call(this, data); };
  });
  // Back through the controls before it: text size, sound, screen reader mode.
  const passed = [];
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press("Shift+Tab");
    passed.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(passed, ["larger", "smaller", "sound", "reader"]);
  assert.equal(await page.evaluate(() => window.sent.length), 0);
  await page.keyboard.press("Enter");
  assert.equal(await page.getByRole("button", { name: "Screen reader mode" }).getAttribute("aria-pressed"), "true");
  await page.keyboard.press("Enter");
  // Tab goes on into the screen, where the keys reach the program.
  for (let i = 0; i < 4; i++) await page.keyboard.press("Tab");
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  await page.close();
});
