"""The Debian packages build: `make deb` makes quendar and quendar-web, and
their -dbgsym packages, in the build folder's deb/, and leaves the source
tree exactly as it was (it builds on a copy)."""

import os
import shutil

from package_support import BUILD, DEB_OUT, SOURCE, check, packages, run, skip

TOOLS = ["dpkg-buildpackage", "dh", "lintian"]


def tree_state():
    if shutil.which("git") is None or run(["git", "-C", SOURCE, "rev-parse"], check_status=False).returncode:
        return None
    return run(["git", "-C", SOURCE, "status", "--porcelain", "--untracked-files=all"]).stdout


def main():
    if os.geteuid() != 0 and any(shutil.which(tool) is None for tool in TOOLS):
        skip("building the packages needs dpkg-dev, debhelper and lintian (make installs them as root)")
    before = tree_state()
    jobs = os.environ.get("QUENDAR_PACKAGE_JOBS", "1")
    run(["make", "-C", SOURCE, "--no-print-directory", "deb", "BUILD=" + BUILD, "JOBS=" + jobs], timeout=3000)
    built = packages()
    for name in ["quendar", "quendar-web", "quendar-dbgsym", "quendar-web-dbgsym"]:
        check(name in built, "%s was not built into %s: %r" % (name, DEB_OUT, sorted(built)))
    check(not os.path.exists(os.path.join(DEB_OUT, "source", "quendar")), "the build's copy of the tree was left")
    check(tree_state() == before, "the package build changed the source tree:\n%s" % tree_state())


if __name__ == "__main__":
    main()
