"""The Debian packages build: `make deb` makes quendar and quendar-web, and
their -dbgsym packages, in the build folder's deb/, and leaves nothing in
the source tree (it builds on a copy)."""

import os
import shutil

from package_support import BUILD, DEB_OUT, SOURCE, check, packages, run, skip

TOOLS = ["dpkg-buildpackage", "dh", "lintian"]


def files_not_in_git():
    """The files of the tree that git does not track (ignored ones too),
    outside the build folder and the tests' own Python caches: a build on
    the tree itself would leave its own there (debian/tmp, obj-*,
    node_modules)."""
    if shutil.which("git") is None or run(["git", "-C", SOURCE, "rev-parse"], check_status=False).returncode:
        return None
    build = os.path.relpath(os.path.realpath(BUILD), os.path.realpath(SOURCE)) + "/"
    listed = run(["git", "-C", SOURCE, "status", "--porcelain", "--ignored"]).stdout
    return sorted(line[3:] for line in listed.splitlines()
                  if line[:2] in ("??", "!!") and not line[3:].startswith(build)
                  and not line.endswith("__pycache__/"))


def main():
    if os.geteuid() != 0 and any(shutil.which(tool) is None for tool in TOOLS):
        skip("building the packages needs dpkg-dev, debhelper and lintian (make installs them as root)")
    before = files_not_in_git()
    jobs = os.environ.get("QUENDAR_PACKAGE_JOBS", "1")
    run(["make", "-C", SOURCE, "--no-print-directory", "deb", "BUILD=" + BUILD, "JOBS=" + jobs], timeout=3000)
    built = packages()
    for name in ["quendar", "quendar-web", "quendar-dbgsym", "quendar-web-dbgsym"]:
        check(name in built, "%s was not built into %s: %r" % (name, DEB_OUT, sorted(built)))
    check(not os.path.exists(os.path.join(DEB_OUT, "source", "quendar")), "the build's copy of the tree was left")
    after = files_not_in_git()
    check(after == before, "the package build left files in the tree: %r" % sorted(set(after) - set(before)))


if __name__ == "__main__":
    main()
