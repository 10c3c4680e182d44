"""`make uninstall` takes back what the install put: after the install of
both components (what `make install-web` runs once it has built) into a
prefix of the test's own, or staged with DESTDIR, nothing is left but
what was there before:
folders the install made go, a folder that was there stays with the
user's file in it, and the record goes too."""

import os
import tempfile

from package_support import BUILD, SOURCE, check, run, skip


def everything_under(root):
    found = set()
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def install_and_uninstall(top, record, prefix=None, destdir=None):
    """Installs under `prefix` (by default top/prefix), staged in `destdir`
    when given, and uninstalls."""
    prefix = prefix or os.path.join(top, "prefix")
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    run(["cmake", "-DACTION=install", "-DBUILD=" + BUILD, "-DRECORD=" + record, "-DPREFIX=" + prefix,
         "-DCOMPONENTS=default;web", "-P", os.path.join(SOURCE, "cmake/tracked_install.cmake")], env=env)
    for path in ["bin/quendar", "bin/quendar-web", "share/man/man1/quendar-web.1",
                 "share/quendar/web/index.html", "share/quendar/sample-db/JSUM.BIN"]:
        check(os.path.isfile((destdir or "") + os.path.join(prefix, path)), path + " was not installed")
    env.pop("DESTDIR", None)
    run(["make", "-C", SOURCE, "--no-print-directory", "uninstall", "BUILD=" + BUILD, "INSTALL_RECORD=" + record],
        env=env)


def test_a_new_prefix_goes_whole():
    with tempfile.TemporaryDirectory(prefix="quendar-uninstall-") as top:
        record = os.path.join(top, "record")
        install_and_uninstall(top, record)
        check(everything_under(top) == set(), "left behind: %r" % sorted(everything_under(top)))


def test_a_staged_install_goes_whole():
    with tempfile.TemporaryDirectory(prefix="quendar-uninstall-") as top:
        install_and_uninstall(top, os.path.join(top, "record"), prefix="/usr",
                              destdir=os.path.join(top, "stage"))
        check(everything_under(top) == set(), "left behind: %r" % sorted(everything_under(top)))


def test_what_was_there_stays():
    with tempfile.TemporaryDirectory(prefix="quendar-uninstall-") as top:
        mine = os.path.join(top, "prefix", "bin", "my-tool")
        os.makedirs(os.path.dirname(mine))
        open(mine, "w").close()
        os.makedirs(os.path.join(top, "prefix", "share", "man"))
        install_and_uninstall(top, os.path.join(top, "record"))
        check(everything_under(top) == {"prefix", "prefix/bin", "prefix/bin/my-tool", "prefix/share",
                                        "prefix/share/man"},
              "after the uninstall: %r" % sorted(everything_under(top)))


if __name__ == "__main__":
    if not os.path.exists(os.path.join(BUILD, "quendar-web")):
        skip("quendar-web is not built")
    test_a_new_prefix_goes_whole()
    test_a_staged_install_goes_whole()
    test_what_was_there_stays()
