"""What the package tests share: the source and build folders, the built
packages, running a command, a check that fails the test, and a skip that
ctest reports as a skip with its reason."""

import glob
import os
import shutil
import subprocess
import sys
import urllib.request

SOURCE = os.environ["QUENDAR_SOURCE"]
BUILD = os.environ["QUENDAR_BUILD"]
DEB_OUT = os.path.join(BUILD, "deb")
# The skip status the tests' SKIP_RETURN_CODE names.
SKIP = 77
MIRROR = os.environ.get("QUENDAR_DEBIAN_MIRROR", "http://deb.debian.org/debian")


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def check(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)


def run(command, timeout=120, check_status=True, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)
    if check_status:
        check(result.returncode == 0, "%s exited with %d:\n%s%s"
              % (" ".join(command), result.returncode, result.stdout[-4000:], result.stderr[-4000:]))
    return result


def need_root(what):
    if os.geteuid() != 0:
        skip(what + " needs root")


def need_programs(*names):
    absent = [name for name in names if shutil.which(name) is None]
    if absent:
        skip("not installed: " + ", ".join(absent))


def packages():
    """The built packages by name (quendar, quendar-web and their -dbgsym
    packages), or a skip when `make deb` (the test package_build) made none."""
    found = {}
    for path in glob.glob(os.path.join(DEB_OUT, "*.deb")):
        found[os.path.basename(path).split("_")[0]] = path
    if "quendar" not in found or "quendar-web" not in found:
        skip("no packages in %s (package_build builds them)" % DEB_OUT)
    return found


def mirror_reachable():
    try:
        with urllib.request.urlopen(MIRROR + "/dists/bookworm/InRelease", timeout=15) as answer:
            return answer.status == 200
    except OSError:
        return False


def extract(deb_paths, root):
    for path in deb_paths:
        run(["dpkg-deb", "-x", path, root])
