"""The configuration file of the package and quendar-web(1) keep in step with
quendar-web's options: the file names every option (most commented out,
with its default) and no option that quendar-web does not have, and the
manual page describes every one."""

import os
import re

from package_support import BUILD, SOURCE, check, run, skip

CONFFILE = os.path.join(SOURCE, "debian/conf/quendar-web.conf")
MANUAL = os.path.join(SOURCE, "man/quendar-web.1")
# Options of the command line alone.
NOT_SETTINGS = {"help", "version", "config"}


def main():
    program = os.path.join(BUILD, "quendar-web")
    if not os.path.exists(program):
        skip("quendar-web is not built")
    options = set(re.findall(r"--([a-z][a-z0-9-]+)", run([program, "--help"]).stdout))
    if "config" not in options:
        skip("quendar-web has no --config yet: its options cannot be set from a file")
    settings = options - NOT_SETTINGS
    text = open(CONFFILE).read()
    named = set(re.findall(r"^#?([a-z][a-z0-9-]+) = ", text, re.M))
    check(not settings - named, "the configuration file lacks %r" % sorted(settings - named))
    check(not named - settings, "the configuration file names unknown options %r" % sorted(named - settings))
    manual = open(MANUAL).read().replace("\\-", "-")
    described = set(re.findall(r"^\.TP\n\.B[IR]? [^\n]*?--([a-z][a-z0-9-]+)", manual, re.M))
    check(not options - described, "quendar-web(1) does not describe %r" % sorted(options - described))


if __name__ == "__main__":
    main()
