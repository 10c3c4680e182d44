// Runs one browser test file under node's test runner. Started as root, a
// server runs its sessions as nobody, who may not be able to enter the build
// folder (a clone under /root, or in a folder of mode 0700), and the server
// rightly refuses to start where its sessions' user cannot reach the program,
// the database or the page. So, as root, the test gets copies of those in a
// folder of its own that every user may enter (QUENDAR_SESSION_FILES names
// it; support.js hands them to the servers it starts), removed when the test
// ends. Without the user nobody the test is reported to ctest as skipped.
"use strict";

const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const SKIP = 77;
const script = process.argv[2];

// The page as built: its file table, and each file the table names with
// the compressed copies beside it.
function copyPage(from, to) {
  fs.mkdirSync(to, { mode: 0o755 });
  const table = fs.readFileSync(path.join(from, "files.txt"), "utf8");
  const names = new Set(["files.txt"]);
  for (const line of table.split("\n")) {
    const file = line.split(" ")[1];
    if (!file) continue;
    for (const name of [file, file + ".gz", file + ".br"]) if (fs.existsSync(path.join(from, name))) names.add(name);
  }
  for (const name of names) copyReadable(path.join(from, name), path.join(to, name), 0o644);
}

function copyReadable(from, to, mode) {
  fs.copyFileSync(from, to);
  fs.chmodSync(to, mode);
}

// The program, the sample database and the page, where every user reaches them.
function copySessionFiles() {
  const build = process.env.QUENDAR_BUILD;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "quendar-session-files-"));
  fs.chmodSync(folder, 0o755);
  copyReadable(process.env.QUENDAR_BIN, path.join(folder, "quendar"), 0o755);
  const database = path.join(folder, "sample-db");
  fs.mkdirSync(database, { mode: 0o755 });
  for (const name of fs.readdirSync(path.join(build, "sample-db")))
    copyReadable(path.join(build, "sample-db", name), path.join(database, name), 0o644);
  copyPage(path.join(build, "web"), path.join(folder, "web"));
  return folder;
}

const env = { ...process.env };
let folder = null;
if (process.getuid() === 0) {
  if (spawnSync("id", ["-u", "nobody"]).status !== 0) {
    console.log("skipped: there is no user nobody to run the sessions as");
    process.exit(SKIP);
  }
  folder = copySessionFiles();
  env.QUENDAR_SESSION_FILES = folder;
}
const removeCopies = () => {
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
  folder = null;
};
process.on("exit", removeCopies);

const run = spawn(process.execPath, ["--test", script], { stdio: "inherit", env });
// A stop of the run stops the test, and the copies go once it has ended.
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, () => run.kill(signal));
run.on("exit", (code, signal) => process.exit(code === null ? 128 + os.constants.signals[signal] : code));
