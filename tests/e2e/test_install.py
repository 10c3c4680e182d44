"""End-to-end: the installation. `cmake --install` of the build (what
`make install` runs) into a staging folder under the prefix /usr/local
puts the programs, the sample database, the manual pages, the README and the
licence in place; the installed program runs the sample database from
another folder; both manual pages render and name every option and command
the programs' --help shows; installs run at once, to other prefixes, each get
pages that name their own prefix."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import new_search, check  # noqa: E402

PREFIX = "/usr/local"
EXPECTED = [
    "bin/quendar",
    "bin/quendar-db",
    "share/man/man1/quendar.1",
    "share/man/man1/quendar-db.1",
    "share/doc/quendar/README.md",
    "share/doc/quendar/LICENSE",
] + ["share/quendar/sample-db/" + name for name in
     ["JSUM.BIN", "JINT.BIN", "REFYR.BIN", "DBFIND.DAT", "@HG.OVL", "@SB.OVL", "@SD.OVL"]
     + ["@H%s.OVL" % letter for letter in "ABCDEFGHIJ"]]


def build_folder():
    return os.environ.get("QUENDAR_BUILD") or os.path.dirname(harness.quendar_binary())


def install(stage):
    env = dict(os.environ, DESTDIR=stage)
    result = subprocess.run(["cmake", "--install", build_folder(), "--prefix", PREFIX], env=env,
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "the install failed:\n" + result.stdout + result.stderr)
    return stage + PREFIX


def run(args):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)


def rendered(page):
    """The manual page as `man -l` shows it, with its warnings checked."""
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C", MANPAGER="cat", PAGER="cat")
    result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env,
                            timeout=60)
    check(result.returncode == 0, "man -l %s failed: %s" % (page, result.stderr))
    check(result.stderr.strip() == "", "man -l %s warns: %s" % (page, result.stderr))
    return result.stdout


def test_install_places_every_file_and_the_program_runs_from_anywhere():
    stage = tempfile.mkdtemp(prefix="quendar-stage-")
    here = tempfile.mkdtemp(prefix="quendar-here-")
    try:
        root = install(stage)
        missing = [name for name in EXPECTED if not os.path.isfile(os.path.join(root, name))]
        check(not missing, "not installed: %r" % missing)
        check(not os.path.exists(os.path.join(root, "share/quendar/sample-db/PRINTER.TXT")),
              "a printed copy was installed with the sample database")
        for program in ("bin/quendar", "bin/quendar-db"):
            check(os.access(os.path.join(root, program), os.X_OK), program + " is not executable")
        with open(os.path.join(root, "share/doc/quendar/LICENSE")) as f:
            check("Apache License" in f.read(2000), "the licence is not the Apache License")

        release = run([os.path.join(root, "bin/quendar"), "--version"]).stdout.split("\n")[0]
        check(re.fullmatch(r"quendar \d+\.\d+\.\d+", release), "quendar --version: %r" % release)
        tool = run([os.path.join(root, "bin/quendar-db"), "--version"]).stdout.strip()
        check(tool == "quendar-db " + release.split()[1], "quendar-db --version: %r" % tool)

        sample = os.path.join(root, "share/quendar/sample-db")
        with harness.Session(here, command=[os.path.join(root, "bin/quendar"), "-d", sample]) as s:
            harness.to_search_mode(s)
            new_search(s, "math")
            check(s.running(), "the installed program ended")
        check(os.listdir(here) == [], "the program wrote %r into the folder it ran in" % os.listdir(here))
    finally:
        shutil.rmtree(stage, ignore_errors=True)
        shutil.rmtree(here, ignore_errors=True)


def help_words(text, pattern):
    return sorted(set(re.findall(pattern, text, re.M)))


def test_manual_pages_render_and_keep_in_step_with_the_help():
    if shutil.which("man") is None:
        harness.skip("man is not installed")
    stage = tempfile.mkdtemp(prefix="quendar-stage-")
    try:
        root = install(stage)
        program = rendered(os.path.join(root, "share/man/man1/quendar.1"))
        tool = rendered(os.path.join(root, "share/man/man1/quendar-db.1"))
        for section in ("NAME", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "KEYS", "EXIT STATUS"):
            check(re.search("^" + section + "$", program, re.M), "quendar(1) has no %s section" % section)
        for section in ("NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS"):
            check(re.search("^" + section + "$", tool, re.M), "quendar-db(1) has no %s section" % section)
        check(PREFIX + "/share/quendar/sample-db" in program, "quendar(1) does not name the installed sample")

        # Every long option of quendar --help, and every command and option of
        # quendar-db --help and its commands' --help, is in the page.
        binary = os.path.join(root, "bin/quendar")
        options = help_words(run([binary, "--help"]).stdout, r"(--[a-z][a-z-]+)")
        absent = [o for o in options if o not in program]
        check(options and not absent, "quendar(1) lacks %r" % absent)
        tool_binary = os.path.join(root, "bin/quendar-db")
        commands = help_words(run([tool_binary, "--help"]).stdout, r"^  ([a-z]+) ")
        check(len(commands) >= 5, "no commands in quendar-db --help: %r" % commands)
        words = list(help_words(run([tool_binary, "--help"]).stdout, r"(--[a-z][a-z-]+)"))
        for command in commands:
            check(re.search(r"^       %s\b" % command, tool, re.M), "quendar-db(1) does not describe %r" % command)
            words += help_words(run([tool_binary, command, "--help"]).stdout, r"(--[a-z][a-z-]+)")
        absent = sorted(set(w for w in words if w not in tool))
        check(not absent, "quendar-db(1) lacks %r" % absent)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def test_installs_at_once_each_get_pages_for_their_own_prefix():
    stage = tempfile.mkdtemp(prefix="quendar-stage-")
    prefixes = ["/usr/local", "/usr/local", "/opt/quendar", "/srv/q"] * 2
    try:
        installs = []
        for number, prefix in enumerate(prefixes):
            env = dict(os.environ, DESTDIR=os.path.join(stage, str(number)))
            installs.append(subprocess.Popen(["cmake", "--install", build_folder(), "--prefix", prefix],
                                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                             text=True))
        for number, (prefix, process) in enumerate(zip(prefixes, installs)):
            output = process.communicate(timeout=120)[0]
            check(process.returncode == 0, "install %d to %s failed:\n%s" % (number, prefix, output))
            for page in ("quendar.1", "quendar-db.1"):
                with open(os.path.join(stage, str(number) + prefix, "share/man/man1", page)) as f:
                    text = f.read()
                check("@PREFIX@" not in text, "%s of install %d was not filled in" % (page, number))
                others = [p for p in set(prefixes) if p != prefix and p + "/share" in text]
                check(not others, "%s installed to %s names %r" % (page, prefix, others))
            with open(os.path.join(stage, str(number) + prefix, "share/man/man1/quendar.1")) as f:
                check(prefix + "/share/quendar/sample-db" in f.read(),
                      "quendar(1) installed to %s does not name its sample database" % prefix)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_install_places_every_file_and_the_program_runs_from_anywhere,
        test_manual_pages_render_and_keep_in_step_with_the_help,
        test_installs_at_once_each_get_pages_for_their_own_prefix,
    ])
