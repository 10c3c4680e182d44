// Runs one browser test file under node's test runner, or reports a skip to
// ctest (status 77) where its servers cannot run: started as root, a server
// runs its sessions as nobody, who must reach the program and the database
// in the build folder, and a build under a folder only root may enter (such
// as /root) leaves the server refusing to start.
"use strict";

const { spawnSync } = require("node:child_process");

const SKIP = 77;
const script = process.argv[2];

function unreachableByNobody(paths) {
  if (process.getuid() !== 0) return null;
  const id = (flag) => Number(spawnSync("id", [flag, "nobody"], { encoding: "utf8" }).stdout.trim());
  const uid = id("-u");
  const gid = id("-g");
  for (const p of paths) {
    const probe = spawnSync("test", ["-x", p], { uid, gid });
    if (probe.status !== 0) return p;
  }
  return null;
}

const unreachable = unreachableByNobody([process.env.QUENDAR_BIN, process.env.QUENDAR_BUILD + "/sample-db"]);
if (unreachable) {
  console.log("skipped: user nobody, who runs the sessions when the tests run as root, cannot reach " +
              unreachable + " (build in a folder every user may enter)");
  process.exit(SKIP);
}
const run = spawnSync(process.execPath, ["--test", script], { stdio: "inherit" });
process.exit(run.status === null ? 1 : run.status);
