// What the page tells a visitor beyond the screen: the program's bell as a
// flash of the screen's border, the end of a session with the focus on
// "Start again" and the earlier session's copies still listed, the copies
// list taking the focus and closing on Esc, "Retry now" while the
// connection is away, and a page without JavaScript pointing to the search
// page.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const { server, theBrowser } = s.onDemand(after);
const relays = [];
after(async () => { for (const relay of relays) await relay.close(); });

// A session that has printed a listing, and its "Printed copies" link once
// the page shows it.
async function sessionWithACopy() {
  const srv = await server();
  const page = await s.openSession(await theBrowser(), srv.url);
  await s.toSearchMode(page);
  await s.search(page, "science, rural");
  await s.printListing(page);
  const link = page.getByRole("link", { name: /Printed copies/ });
  await s.waitUntil(() => link.isVisible(), "the copies link");
  return { page, link };
}

test("a wrong answer's bell flashes the screen's border", async () => {
  const srv = await server();
  const page = await s.openSession(await theBrowser(), srv.url);
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  await page.keyboard.press("Escape");
  await page.evaluate(() => {
    window.flashes = 0;
    new MutationObserver(() => {
      if (document.getElementById("screen").classList.contains("bell")) window.flashes++;
    }).observe(document.getElementById("screen"), { attributes: true, attributeFilter: ["class"] });
  });
  await s.typeLine(page, "z");
  await s.waitUntil(() => page.evaluate(() => window.flashes > 0), "the flash");
  // The flash is seen: the border's colour changes.
  const border = await page.evaluate(() => getComputedStyle(document.getElementById("terminal")).borderTopColor);
  assert.notEqual(border, "rgb(85, 85, 85)");
  await s.waitUntil(() => page.evaluate(() => !document.getElementById("screen").classList.contains("bell")),
    "the flash over");
  // Sound is the visitor's choice, off at first: turned on, the bell is a tone.
  const sound = page.getByRole("button", { name: "Sound" });
  assert.equal(await sound.getAttribute("aria-pressed"), "false");
  await page.evaluate(() => {
    window.tones = 0;
    const make = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () { window.tones++; return make.call(this); };
  });
  await sound.click();
  assert.equal(await sound.getAttribute("aria-pressed"), "true");
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  await s.typeLine(page, "z");
  await s.waitUntil(() => page.evaluate(() => window.tones > 0), "the bell's tone");
  await page.close();
});

test("after the end the focus is on Start again, which keeps the earlier copies listed", async () => {
  const { page, link } = await sessionWithACopy();
  // Where copies first appear, the page says what they are.
  assert.match(await page.locator("#news").innerText(), /Printed copies are offered here as text files/);
  await page.keyboard.press("Control+c");
  await s.waitUntil(() => page.evaluate(() => document.activeElement.id === "restart"), "the focus on Start again");
  assert.equal(await page.locator("#restart").innerText(), "Start again");
  await page.keyboard.press("Enter");
  await s.waitForText(page, "WELCOME TO THE");
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  // The earlier session's copy is still offered.
  assert.equal(await link.innerText(), "Printed copies (1)");
  await link.click();
  const box = page.locator("#copies");
  await box.getByRole("heading", { name: "The session before" }).waitFor();
  const copy = box.getByRole("link", { name: /^Copy 1 / });
  await copy.waitFor();
  const [download] = await Promise.all([page.waitForEvent("download"), copy.click()]);
  assert.match(download.suggestedFilename(), /^quendar-\d{4}-\d\d-\d\d-\d{4}-science-rural-copy-1\.txt$/);
  await page.close();
});

test("the copies list takes the focus when opened and closes on Esc from anywhere in it", async () => {
  const { page, link } = await sessionWithACopy();
  const box = page.locator("#copies");
  const inBox = () => page.evaluate(() => document.getElementById("copies").contains(document.activeElement));
  // From the list itself, from a copy's link in it, and from the link that opened it.
  for (const where of ["the list", "a copy", "the link"]) {
    await link.focus();
    await page.keyboard.press("Enter");
    await box.getByRole("link", { name: /^Copy 1 / }).waitFor();
    assert.ok(await inBox(), where + ": the focus went into the list");
    if (where === "a copy") await box.getByRole("link", { name: /^Copy 1 / }).focus();
    if (where === "the link") await link.focus();
    await page.keyboard.press("Escape");
    assert.ok(await box.isHidden(), where);
    assert.equal(await link.getAttribute("aria-expanded"), "false");
    assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea), where);
  }
  // What they are, and how long the server keeps them, is said beside them.
  await link.click();
  assert.match(await box.innerText(), /offered here as text files/);
  assert.match(await box.innerText(), /keeps them for 10 minutes after their session ends/);
  await page.close();
});

test("while the connection is away, Retry now tries at once", async () => {
  const relay = await s.startRelay();
  relays.push(relay);
  const srv = await server({ resumeGrace: 60, drainTimeout: 1, allowedHosts: [relay.host] });
  relay.to(srv);
  const page = await s.openSession(await theBrowser(), relay.url);
  const retry = page.getByRole("button", { name: "Retry now" });
  assert.ok(await retry.isHidden());
  relay.refuse(true);
  relay.cut();
  await retry.waitFor();
  // Tries that fail back off: once the next is seconds away, Retry now
  // does not wait for it.
  const wait = await s.waitUntil(async () => {
    const m = /Reconnecting in (\d+) s/.exec(await page.locator("#status").innerText());
    return m && Number(m[1]) >= 4 ? Number(m[1]) : null;
  }, "a wait of some seconds before the next try");
  relay.refuse(false);
  await retry.click();
  await s.waitUntil(async () => /running/.test(await page.title()), "the connection back", (wait - 2) * 1000);
  assert.ok(await retry.isHidden());
  await page.close();
});

test("without JavaScript the page points to the search page and says no Connecting", async () => {
  const srv = await server();
  const context = await (await theBrowser()).newContext({ javaScriptEnabled: false });
  const page = await context.newPage();
  await page.goto(srv.url);
  const notice = page.locator(".notice");
  assert.ok(await notice.isVisible());
  assert.match(await notice.innerText(), /needs JavaScript/);
  assert.equal(await notice.getByRole("link", { name: "search page" }).getAttribute("href"), "/search");
  assert.ok(await page.locator("#status").isHidden());
  await context.close();
});
