// Splits the terminal component's bundle into two scripts that the browser
// compiles side by side while the page loads, each on a thread of its own:
// the first half of the bundle's module table, and the rest of the bundle,
// which takes that half back into its table before it runs. Both are marked
// to be compiled whole as they load, since the page runs most of what they
// hold as it starts; the pointer to the source map (not served) is left out.
//
// Run by build-page.cmake: node split-component.js BUNDLE FIRST REST
// The module table's place is found by its bounds in the bundle and checked
// whole: evaluating the table's text makes its functions (and runs none),
// and their own texts, put back together, must be the table exactly. A
// bundle laid out otherwise stops the build.
"use strict";

const fs = require("node:fs");
const vm = require("node:vm");

const HINT = "//# allFunctionsCalledOnLoad\n";
const HANDOVER = "quendarComponentModules";
const TABLE_START = '"use strict";var e={';
const TABLE_END = "},t={};function i(";

function fail(why) {
  process.stderr.write("split-component: " + why + "\n");
  process.exit(1);
}

const [bundlePath, firstPath, restPath] = process.argv.slice(2);
if (!restPath) fail("usage: node split-component.js BUNDLE FIRST REST");
const bundle = fs.readFileSync(bundlePath, "utf8").replace(/\n\/\/# sourceMappingURL=[^\n]*\n?$/, "\n");

function onlyPlace(text) {
  const at = bundle.indexOf(text);
  if (at < 0 || bundle.indexOf(text, at + 1) >= 0) fail("the bundle does not hold " + JSON.stringify(text) + " once");
  return at;
}
const open = onlyPlace(TABLE_START) + TABLE_START.length - 1;
const close = onlyPlace(TABLE_END) + 1;
if (close <= open) fail("the module table's bounds are out of order");
const table = bundle.slice(open, close);

let modules;
try {
  modules = vm.runInNewContext("(" + table + ")", Object.create(null), { timeout: 5000 });
} catch (e) {
  fail("the module table does not read as an object: " + e.message);
}
const entries = Object.entries(modules).map(([id, factory]) => {
  if (typeof factory !== "function") fail("module " + id + " is not a function");
  const text = id + ":" + factory.toString();
  return { text, at: table.indexOf(text) };
}).sort((a, b) => a.at - b.at);
if (entries.length < 2 || "{" + entries.map((e) => e.text).join(",") + "}" !== table)
  fail("the module table is not made of its modules alone");

// The first part: the modules up to half the table's length.
let size = 0;
let cut = 0;
while (cut < entries.length - 1 && size < table.length / 2) size += entries[cut++].text.length + 1;
const list = (part) => "{" + part.map((e) => e.text).join(",") + "}";

fs.writeFileSync(firstPath, HINT + '"use strict";\nglobalThis.' + HANDOVER + " = " + list(entries.slice(0, cut)) + ";\n");
const takeBack = "((first) => (delete globalThis." + HANDOVER + ", Object.assign(first, " + list(entries.slice(cut)) +
  ")))(globalThis." + HANDOVER + ")";
fs.writeFileSync(restPath, HINT + bundle.slice(0, open) + takeBack + bundle.slice(close));
