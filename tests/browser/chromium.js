// Debian's chromium under Playwright, launched the one way the browser tests
// and the page benchmark use: found on PATH, headless, with no background
// networking. QUENDAR_NODE_MODULES names the folder of playwright-core.
"use strict";

const path = require("node:path");
const { execFileSync } = require("node:child_process");

const modules = process.env.QUENDAR_NODE_MODULES;
if (!modules) throw new Error("QUENDAR_NODE_MODULES is not set (it names the folder of playwright-core)");
const { chromium } = require(path.join(modules, "playwright-core"));

// Playwright adds --no-sandbox and a fresh, empty --user-data-dir itself.
const CHROMIUM_FLAGS = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync",
];

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", "command -v " + name], { encoding: "utf8" }).trim();
    } catch { /* next */ }
  }
  throw new Error("chromium is not installed (make test installs it)");
}

async function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: CHROMIUM_FLAGS });
}

module.exports = { launchBrowser };
