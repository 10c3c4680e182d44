// The page in windows of any size: the whole 80 x 25 screen and the
// session's links in view without scrolling, and on a phone text of a
// readable size, the soft keyboard opened by a tap, and a key bar for the
// keys a phone's keyboard lacks, whose Break asks first. Screenshots of each size are kept in
// the build folder's screenshots/ for a person to look at.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

const shared = s.serverAndBrowser();
const shots = path.join(s.paths.build, "screenshots");
fs.mkdirSync(shots, { recursive: true });

// Where the screen and the session's controls stand, and whether the page
// scrolls either way.
function placing(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, shown: r.width > 0 };
    };
    const controls = [...document.querySelectorAll("#bar a, #bar button, #news a")]
      .filter((e) => e.getClientRects().length > 0).map((e) => ({ name: e.textContent, ...box(e) }));
    return {
      screen: box(document.querySelector("#terminal .xterm-screen")),
      controls,
      width: document.documentElement.clientWidth, height: window.innerHeight,
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
      fontSize: window.quendar.term.options.fontSize,
    };
  });
}

function assertInView(p, what) {
  const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= p.width && b.bottom <= p.height;
  assert.ok(inside(p.screen), what + ": the screen is out of view " + JSON.stringify(p));
  for (const c of p.controls) assert.ok(inside(c), what + ": " + c.name + " is out of view " + JSON.stringify(p));
  assert.ok(p.scrollWidth <= p.width, what + ": the page scrolls sideways " + JSON.stringify(p));
}

const SIZES = [[1024, 600], [800, 500], [1000, 700], [1280, 800], [1920, 1080]];

test("the whole screen and the session's links are in view at every window size", async () => {
  const context = await shared.browser.newContext({ viewport: { width: SIZES[0][0], height: SIZES[0][1] } });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  await s.toSearchMode(page);
  await s.search(page, "science, rural");
  // A copy, so that its link and announcement are on the page too.
  await s.typeLine(page, "l");
  await s.waitForText(page, "Do you want to print a copy?");
  await s.typeLine(page, "y");
  await s.waitForText(page, "End of listing.");
  await s.waitUntil(async () => (await page.locator("#news").innerText()).includes("Copy 1 printed"), "the copy");
  const sizes = [];
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await s.waitUntil(async () => {
      const p = await placing(page);
      return p.width === width && p.screen.bottom <= p.height ? p : null;
    }, "the screen fitted to " + width + " x " + height).catch(() => {});
    const p = await placing(page);
    assertInView(p, width + " x " + height);
    assert.ok(p.scrollHeight <= p.height, width + " x " + height + ": the page scrolls " + JSON.stringify(p));
    sizes.push(p.fontSize);
    await page.screenshot({ path: path.join(shots, "page-" + width + "x" + height + ".png") });
  }
  // The text grows with the window, and is readable at 1024 x 600.
  assert.ok(sizes[0] >= 12, "the text at 1024 x 600 is " + sizes[0] + " px");
  assert.ok(sizes[1] < sizes[0] && sizes[0] < sizes[sizes.length - 1], JSON.stringify(sizes));
  await context.close();
});

test("on a phone the text is readable, a tap opens the keyboard, and the key bar sends its keys", async () => {
  const context = await shared.browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  // The screen scrolls sideways in its box; the page itself does not.
  const p = await placing(page);
  assert.ok(p.fontSize >= 12, "the text is " + p.fontSize + " CSS px");
  assert.ok(p.scrollWidth <= p.width, "the page scrolls sideways " + JSON.stringify(p));
  for (const c of p.controls) assert.ok(c.right <= p.width, c.name + " is out of view " + JSON.stringify(p));
  // Pinch zoom stays allowed.
  assert.doesNotMatch(await page.locator('meta[name="viewport"]').getAttribute("content"), /user-scalable=no|maximum-scale/);
  await page.screenshot({ path: path.join(shots, "page-phone-390x844.png") });

  await page.evaluate(() => document.activeElement.blur());
  await page.locator("#terminal .xterm-screen").tap({ position: { x: 40, y: 40 } });
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea),
    "a tap puts the focus in the terminal's input, which opens the soft keyboard");

  // The bar's keys, as the page sends them from the keyboard.
  const bar = page.getByRole("group", { name: "Keys a phone's keyboard lacks" });
  for (const name of ["Esc", "Tab", "Left", "Right", "Ins", "Del", "End", "Enter", "Break"])
    assert.ok(await bar.getByRole("button", { name, exact: true }).isVisible(), name);
  await page.locator("#terminal .xterm-screen").tap({ position: { x: 40, y: 40 } });  // ends the welcome wait
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  await page.keyboard.type("xyz");
  await s.waitForText(page, "xyz");
  await bar.getByRole("button", { name: "Esc", exact: true }).tap();
  await s.waitUntil(async () => !(await s.rows(page)).some((r) => r.includes("xyz")), "Esc clearing the entry");
  await page.keyboard.type("s");
  await bar.getByRole("button", { name: "Enter", exact: true }).tap();
  await s.waitForText(page, "A, B, C, S or Q?");
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea),
    "the focus, and with it the soft keyboard, stays in the terminal");
  // Break is Ctrl-C, which ends the program: asked once, and kept running
  // when the answer is no.
  const ask = page.getByRole("group", { name: "End the program?" });
  await bar.getByRole("button", { name: "Break", exact: true }).tap();
  // The safe answer has the focus.
  assert.equal(await page.evaluate(() => document.activeElement.id), "ask-no");
  await ask.getByRole("button", { name: "Keep it running" }).tap();
  assert.ok(await ask.isHidden());
  await page.keyboard.type("s");
  await bar.getByRole("button", { name: "Enter", exact: true }).tap();
  await s.waitForText(page, s.SEARCH_PROMPT);
  await bar.getByRole("button", { name: "Break", exact: true }).tap();
  await ask.getByRole("button", { name: "End it" }).tap();
  await s.waitForText(page, "*Break*");
  await context.close();
});

test("the key bar's buttons send the bytes the keyboard's keys send", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  await s.toSearchMode(page);  // cursor key mode and key reports set by the program
  const sent = await page.evaluate(async () => {
    const out = {};
    const t = window.quendar.term;
    for (const button of document.querySelectorAll("#keybar button")) {
      let bytes = null;
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) { bytes = new TextDecoder().decode(data); };
      button.click();
      // Break asks first, and sends nothing until it is answered.
      if (button.dataset.key === "Break") {
        await new Promise((r) => setTimeout(r));
        if (bytes !== null) out.asked = false;
        document.getElementById("ask-yes").click();
        await new Promise((r) => setTimeout(r));
      }
      WebSocket.prototype.send = send;
      out[button.dataset.key] = bytes;
    }
    return { out, app: t.modes.applicationCursorKeysMode };
  });
  const pressed = {};
  for (const [key, name] of [["Escape", "Esc"], ["Tab", "Tab"], ["ArrowLeft", "Left"], ["ArrowRight", "Right"],
    ["Insert", "Ins"], ["Delete", "Del"], ["End", "End"], ["Enter", "Enter"]]) {
    await page.evaluate(() => {
      window.sentNow = null;
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) { window.sentNow = new TextDecoder().decode(data); WebSocket.prototype.send = send; };
    });
    await page.keyboard.press(key);
    pressed[name] = await page.evaluate(() => window.sentNow);
  }
  pressed.Break = "\x03";
  assert.deepEqual(sent.out, pressed);
  await page.close();
});
