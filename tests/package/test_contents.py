"""What the packages hold: every file where the service expects it, the
configuration file as a conffile, the binaries stripped (their debug
information in the -dbgsym packages) and quendar-web under 10 MB, lintian
without an error."""

import os
import re
import tempfile

from package_support import DEB_OUT, check, extract, need_programs, packages, run

EXPECTED = {
    "quendar": ["usr/bin/quendar", "usr/bin/quendar-db", "usr/share/quendar/sample-db/JSUM.BIN",
                "usr/share/quendar/sample-db/DBFIND.DAT", "usr/share/man/man1/quendar.1.gz",
                "usr/share/man/man1/quendar-db.1.gz", "usr/share/doc/quendar/copyright",
                "usr/share/doc/quendar/LICENSE.gz", "usr/share/doc/quendar/README.md.gz"],
    "quendar-web": ["usr/bin/quendar-web", "usr/share/quendar/web/index.html",
                    "usr/share/quendar/web/files.txt",
                    "usr/share/quendar/web/node_modules/@xterm/xterm/LICENSE",
                    "usr/share/man/man1/quendar-web.1.gz", "etc/quendar/quendar-web.conf",
                    "lib/systemd/system/quendar-web.service", "lib/systemd/system/quendar-web@.service",
                    "usr/lib/sysctl.d/quendar-web.conf", "usr/lib/sysusers.d/quendar-web.conf"],
}
BINARIES = ["usr/bin/quendar", "usr/bin/quendar-db", "usr/bin/quendar-web"]


def main():
    need_programs("dpkg-deb", "readelf", "lintian")
    built = packages()
    with tempfile.TemporaryDirectory(prefix="quendar-debs-") as root:
        for name, paths in EXPECTED.items():
            where = os.path.join(root, name)
            extract([built[name]], where)
            missing = [path for path in paths if not os.path.isfile(os.path.join(where, path))]
            check(not missing, "%s lacks %r" % (name, missing))
        # The page as built: the terminal component's script and style sheet
        # under their hashed names, each with its compressed copies; of its
        # npm package only the licence.
        web = os.path.join(root, "quendar-web/usr/share/quendar/web")
        for pattern in (r"xterm\.[0-9a-f]+\.js", r"xterm\.[0-9a-f]+\.css"):
            named = [f for f in os.listdir(web) if re.fullmatch(pattern, f)]
            check(len(named) == 1, "the page holds %r for %s" % (named, pattern))
            for coding in (".gz", ".br"):
                check(os.path.isfile(os.path.join(web, named[0] + coding)), named[0] + coding + " is missing")
        # The terminal's font, converted to WOFF2 by the page build.
        fonts = [f for f in os.listdir(web) if re.fullmatch(r"terminal\.[0-9a-f]{16}\.woff2", f)]
        check(len(fonts) == 1, "the page holds %r for its font" % fonts)
        modules = os.path.join(web, "node_modules")
        check(sorted(os.listdir(modules)) == ["@xterm"], "node_modules holds %r" % os.listdir(modules))
        for binary in BINARIES:
            path = os.path.join(root, "quendar" if binary != "usr/bin/quendar-web" else "quendar-web", binary)
            sections = run(["readelf", "-S", "-W", path]).stdout
            check(".debug_info" not in sections and ".symtab" not in sections, binary + " is not stripped")
        size = os.path.getsize(os.path.join(root, "quendar-web/usr/bin/quendar-web"))
        check(size < 10 * 1024 * 1024, "quendar-web is %d bytes" % size)

    fields = run(["dpkg-deb", "-f", built["quendar-web"]]).stdout
    listed = run(["dpkg-deb", "--info", built["quendar-web"], "conffiles"]).stdout.split()
    check(listed == ["/etc/quendar/quendar-web.conf"], "the conffiles are %r" % listed)
    check(re.search(r"^Depends:.*\bquendar \(= ", fields, re.M), "quendar-web does not depend on its quendar")

    changes = [name for name in os.listdir(DEB_OUT) if name.endswith(".changes")]
    check(len(changes) == 1, "one .changes file is wanted in %s: %r" % (DEB_OUT, changes))
    report = run(["lintian", "--fail-on", "error", os.path.join(DEB_OUT, changes[0])],
                 check_status=False, timeout=600)
    print(report.stdout)
    check(report.returncode == 0 and not re.search(r"^E: ", report.stdout, re.M),
          "lintian reports errors:\n" + report.stdout + report.stderr)


if __name__ == "__main__":
    main()
