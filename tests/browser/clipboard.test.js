// Copy and paste as people know them: Ctrl-C with text selected copies it
// and the program runs on; Ctrl-V and the browser's paste type the
// clipboard's text as keys, within what the program's entry takes.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const shared = s.serverAndBrowser();

async function clipboardPage() {
  const context = await shared.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: shared.server.url });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  return { context, page };
}

test("Ctrl-C with text selected copies it and clears the selection; the program runs on", async () => {
  const { context, page } = await clipboardPage();
  await s.toSearchMode(page);
  for (const shortcut of ["Control+c", "Control+Shift+c"]) {
    // The first word of the top row, as a person selects it with the mouse.
    const selected = await page.evaluate(() => {
      const t = window.quendar.term;
      const word = t.buffer.active.getLine(t.buffer.active.viewportY).translateToString(true).split(" ")[0];
      t.select(0, 0, word.length);
      return [t.getSelection(), word];
    });
    assert.ok(selected[0].length > 0);
    assert.equal(selected[0], selected[1]);
    await page.evaluate(() => navigator.clipboard.writeText("before"));
    await page.keyboard.press(shortcut);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), selected[0], shortcut);
    assert.equal(await page.evaluate(() => window.quendar.term.hasSelection()), false, shortcut);
  }
  // No Break reached the program: it still answers.
  await s.search(page, "math");
  assert.equal(await page.evaluate(() => window.quendar.session.state), "running");
  // Without a selection Ctrl-C is the Break key.
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  await page.keyboard.press("Control+c");
  await s.waitForText(page, "*Break*");
  await context.close();
});

test("Ctrl-V types the clipboard's text into the entry, and the search runs", async () => {
  const { context, page } = await clipboardPage();
  await s.toSearchMode(page);
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  await page.evaluate(() => navigator.clipboard.writeText("math\n"));
  await page.keyboard.press("Control+v");
  const screen = await s.waitForText(page, "The following search has resulted in");
  assert.ok(screen.includes("The following search has resulted in " + s.countOf("math") + " findings:"), screen.join("\n"));
  // The paste of the browser's own menu: the same keys.
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "read\x07ing\r\n");
    window.quendar.term.textarea.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  // The earlier result stays on the screen until the new one is drawn over it.
  const again = await s.waitForText(page, "READING(");
  assert.ok(again.includes("The following search has resulted in " + s.countOf("reading") + " findings:"), again.join("\n"));
  await context.close();
});

// Each case: the clipboard's text, and the keys it is typed as.
const PASTES = [
  { name: "a line end of each kind is Enter", text: "a\r\nb\rc\nd", keys: "a\rb\rc\rd" },
  { name: "Tab is kept", text: "a\tb", keys: "a\tb" },
  { name: "other control characters are dropped", text: "a\x00\x1b[2J\x07\x7f\x9bb", keys: "a[2Jb" },
  { name: "characters beyond ASCII stay", text: "Ärger ½", keys: "Ärger ½" },
  { name: "an answer is cut at what the entry takes", text: "x".repeat(300) + "\ny", keys: "x".repeat(255) + "\ry" },
  // The entry refuses the Tab, and takes the letters after it.
  { name: "a Tab counts as the blanks it enters", text: "x".repeat(250) + "\tzz", keys: "x".repeat(250) + "zz" },
  { name: "nothing but control characters", text: "\x1b\x03", keys: "" },
];

test("a paste becomes keys: Tab kept, line ends as Enter, control characters dropped, answers cut", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  for (const c of PASTES)
    assert.equal(JSON.stringify(await page.evaluate((text) => window.quendar.pastedKeys(text), c.text)),
      JSON.stringify(c.keys), c.name);
  // A long paste of many answers stays within what the server takes at once.
  const many = await page.evaluate(() => window.quendar.pastedKeys(("y".repeat(200) + "\n").repeat(100)));
  assert.ok(many.length <= 4000 && many.length > 3000, String(many.length));
  await page.close();
});

test("a paste the session cannot take so soon after another is told in the status line", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  const paste = "y".repeat(200) + "\n";
  // Two long pastes at once: the second is over what a session takes in a second.
  await page.evaluate((text) => {
    for (let i = 0; i < 2; i++) {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      window.quendar.term.textarea.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }
  }, paste.repeat(19));
  await page.locator("#status").filter({ hasText: "bytes were not typed" }).waitFor();
  assert.match(await page.locator("#status").textContent(), /^Typed or pasted too fast: \d+ bytes were not typed\./);
  await page.close();
});
