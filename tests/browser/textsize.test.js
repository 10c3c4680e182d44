// Text that grows: the screen's font follows the browser's zoom (twice the
// zoom, twice the text, the screen scrolling in its box), the page's A- /
// A+ control, remembered in the browser, and on a phone text of at least
// 12 CSS px under a header folded to one line, upright and sideways.
// Screenshots of each are kept in the build folder's screenshots/.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

const shared = s.serverAndBrowser();
const shots = path.join(s.paths.build, "screenshots");
fs.mkdirSync(shots, { recursive: true });

// The screen's font in CSS and in device pixels, and the page's own size.
function measured(page) {
  return page.evaluate(() => {
    const css = window.quendar.term.options.fontSize;
    const header = document.querySelector("header").getBoundingClientRect();
    const box = document.getElementById("screen").getBoundingClientRect();
    return {
      css, device: css * window.devicePixelRatio, ratio: window.devicePixelRatio,
      header: header.height, boxRight: box.right, width: document.documentElement.clientWidth,
      scrollWidth: document.documentElement.scrollWidth,
    };
  });
}

// Browser zoom as the page sees it: the window's CSS pixels fewer and
// larger, by `zoom`, on a screen of 1366 x 768.
async function zoomTo(page, zoom) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setDeviceMetricsOverride", {
    width: Math.round(1366 / zoom), height: Math.round(768 / zoom), deviceScaleFactor: zoom, mobile: false,
  });
  await s.waitUntil(() => page.evaluate((z) => window.devicePixelRatio === z, zoom), "the zoom");
  // Fitted at the next frame.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

test("at 200 % zoom the screen's text is twice as large as at 100 %", async () => {
  const context = await shared.browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  const full = await measured(page);
  await page.screenshot({ path: path.join(shots, "zoom-100.png") });
  await zoomTo(page, 2);
  const twice = await measured(page);
  await page.screenshot({ path: path.join(shots, "zoom-200.png") });
  assert.ok(twice.device >= 1.9 * full.device, JSON.stringify({ full, twice }));
  // The page does not scroll sideways: the screen does, in its box.
  assert.ok(twice.scrollWidth <= twice.width, JSON.stringify(twice));
  assert.deepEqual(await s.accessibilityViolations(page), [], "at 200 %");
  // The keys still reach the program, whose cursor stays in view.
  await page.keyboard.press("x");
  await s.waitForText(page, "Type I or S and then hit the Carriage Return.");
  await zoomTo(page, 1);
  assert.equal((await measured(page)).device, full.device);
  await context.close();
});

test("A+ and A- change the text's size, which the browser remembers", async () => {
  const context = await shared.browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  const sizes = page.getByRole("group", { name: "Text size" });
  const before = (await measured(page)).css;
  await sizes.getByRole("button", { name: /A\+/ }).click();
  await sizes.getByRole("button", { name: /A\+/ }).click();
  const larger = (await measured(page)).css;
  assert.ok(larger >= before * 1.4, before + " -> " + larger);
  await page.screenshot({ path: path.join(shots, "text-larger.png") });
  // A new tab of the same browser starts at the larger size.
  const again = await context.newPage();
  await again.goto(shared.server.url);
  await s.waitForText(again, "WELCOME TO THE");
  assert.equal((await measured(again)).css, larger);
  await again.getByRole("group", { name: "Text size" }).getByRole("button", { name: /A-/ }).click();
  await again.getByRole("group", { name: "Text size" }).getByRole("button", { name: /A-/ }).click();
  assert.equal((await measured(again)).css, before);
  await context.close();
});

const PHONES = [
  { name: "upright", viewport: { width: 390, height: 844 } },
  { name: "sideways", viewport: { width: 844, height: 390 } },
];

test("on a phone, upright and sideways, the text is 12 CSS px or more under a one-line header", async () => {
  for (const phone of PHONES) {
    const context = await shared.browser.newContext({
      viewport: phone.viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    });
    const page = await context.newPage();
    await page.goto(shared.server.url);
    await s.waitForText(page, "WELCOME TO THE");
    const m = await measured(page);
    await page.screenshot({ path: path.join(shots, "phone-" + phone.name + ".png") });
    assert.ok(m.css >= 12, phone.name + ": " + JSON.stringify(m));
    assert.ok(m.header <= 40, phone.name + ": the header takes " + m.header + " px");
    assert.ok(m.scrollWidth <= m.width && m.boxRight <= m.width, phone.name + ": " + JSON.stringify(m));
    assert.deepEqual(await s.accessibilityViolations(page), [], phone.name);
    // The help is a tap away.
    await page.getByText("How to type here").tap();
    assert.ok(await page.getByText("answer each prompt and press Enter", { exact: false }).isVisible());
    await context.close();
  }
});
