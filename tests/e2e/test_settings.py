"""End-to-end: the run-time settings. The database folder and the printer
destination from the command line and the environment, the program started
in a folder of its own; --help, --version and what is refused."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture_db  # noqa: E402
import harness  # noqa: E402
from harness import new_search, check  # noqa: E402

PRINT_QUESTION = "Do you want to print a copy? (YES or [NO])"
USAGE = "Usage: quendar [-d DIR] [-p DEST] [--printer-encoding cp437|utf-8] [--help] [--version]"


def list_math_with_copy(s, answer="y"):
    """From the start: searches for math and lists it with a copy."""
    harness.to_search_mode(s)
    new_search(s, "math")
    s.type_line("L")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line(answer)
    return s.wait_for_text("End of listing.  Push any key to return to search menu.")


def wait_for_file_lines(s, path, count):
    def done(_rows):
        return os.path.exists(path) and open(path, "rb").read().count(b"\r\n") >= count
    s.wait_until(done, "%d printed lines in %s" % (count, path))
    with open(path, "rb") as f:
        return f.read()


def test_database_and_printer_named_on_the_command_line():
    with harness.fixture_folder() as db:
        before = sorted(os.listdir(db))
        here = tempfile.mkdtemp(prefix="quendar-here-")
        spool = tempfile.mkdtemp(prefix="quendar-spool-")
        try:
            copy = os.path.join(spool, "COPY.TXT")
            with harness.Session(here, command=[harness.quendar_binary(), "-d", db, "-p", copy]) as s:
                rows = list_math_with_copy(s)
                check(rows[3] == "Listing 2 Findings:   MATH", "fourth row: %r" % rows[3])
                data = wait_for_file_lines(s, copy, 66)
                check(data.count(b"\r\n") == 66, "a page of %d lines" % data.count(b"\r\n"))
                s.type("x")
                s.wait_for_text(harness.SEARCH_MODE_PROMPT)
            check(sorted(os.listdir(db)) == before, "the database folder changed: %r" % os.listdir(db))
            check(os.listdir(here) == [], "the current folder got %r" % os.listdir(here))
        finally:
            shutil.rmtree(here, ignore_errors=True)
            shutil.rmtree(spool, ignore_errors=True)


def test_database_and_printer_from_the_environment():
    with harness.fixture_folder() as db:
        here = tempfile.mkdtemp(prefix="quendar-here-")
        try:
            copy = os.path.join(here, "FROM-ENV.TXT")
            env = {"QUENDAR_DB": db, "QUENDAR_PRINTER": copy}
            with harness.Session(here, env=env) as s:
                list_math_with_copy(s)
                data = wait_for_file_lines(s, copy, 66)
                check(b"Nine-year-olds" in data, "the copy lacks the first finding")
            check(os.listdir(here) == ["FROM-ENV.TXT"], "the current folder holds %r" % os.listdir(here))
        finally:
            shutil.rmtree(here, ignore_errors=True)


def test_a_missing_index_file_is_named_with_its_folder():
    with harness.fixture_folder(omit=["JINT.BIN"]) as db:
        here = tempfile.mkdtemp(prefix="quendar-here-")
        try:
            with harness.Session(here, command=[harness.quendar_binary(), "--database", db]) as s:
                status = s.wait_exit()
                rows = s.history()
                check(status == 1, "exit status %d" % status)
                check(any(r.startswith("File not found in line ") for r in rows), "no report:\n" + "\n".join(rows))
                line = "quendar: JINT.BIN: not found in %s (use -d DIR or QUENDAR_DB)" % db
                check(rows[-1] == line, "no line %r at the end:\n%s" % (line, "\n".join(rows)))
        finally:
            shutil.rmtree(here, ignore_errors=True)


def make_edition(folder, which):
    """A new database folder whose page A says which edition it is."""
    os.mkdir(folder)
    fixture_db.write_database(folder, pages={"@HA.OVL": ["(heading)", "The %s edition of page HA." % which]})


def rebuild(db, which):
    """Replaces the database folder as a rebuild does: the new folder is made
    beside the old one and renamed into its place, and the old one removed."""
    make_edition(db + ".new", which)
    os.rename(db, db + ".old")
    os.rename(db + ".new", db)
    shutil.rmtree(db + ".old")


def to_information_menu(s):
    harness.to_main_menu(s)
    s.type_line("I")
    s.wait_for_text("We have information on:")


def show_page_a(s, which, copy=""):
    """From the Information Menu: page A, which must be of edition `which`, and back."""
    s.type_line("A")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line(copy)
    s.wait_for_text("The %s edition of page HA." % which)
    s.wait_for_text("End of information. Type any key to return.")
    s.type("x")
    s.wait_for_text("We have information on:")


def test_a_database_swapped_in_while_running_is_used_by_the_next_page():
    base = tempfile.mkdtemp(prefix="quendar-rebuild-")
    here = tempfile.mkdtemp(prefix="quendar-here-")
    try:
        db = os.path.join(base, "db")

        make_edition(db, "first")
        with harness.Session(here, command=[harness.quendar_binary(), "-d", db]) as s:
            to_information_menu(s)
            show_page_a(s, "first")
            rebuild(db, "second")
            show_page_a(s, "second")
            check(s.running(), "the program ended")
    finally:
        shutil.rmtree(base, ignore_errors=True)
        shutil.rmtree(here, ignore_errors=True)


def make_run_recipe(build):
    """The commands `make run` runs once the program and the sample database
    are built, for the build folder `build`, as one shell command line."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("MAKE")}
    result = subprocess.run(["make", "-s", "-n", "--no-print-directory", "-C", os.environ["QUENDAR_SOURCE"], "run",
                             "BUILD=" + build], capture_output=True, text=True, env=env, timeout=60)
    lines = result.stdout.splitlines()
    built = [i for i, line in enumerate(lines) if line.startswith("cmake --build")]
    check(result.returncode == 0 and built, "make -n run: %r" % (result,))
    return " && ".join(lines[built[-1] + 1:])


def test_make_run_prints_in_a_folder_of_its_own_and_follows_a_rebuild():
    if shutil.which("make") is None or not os.environ.get("QUENDAR_SOURCE"):
        print("SKIPPED: make or the source folder is not at hand")
        return
    build = tempfile.mkdtemp(prefix="quendar-build-")
    try:
        os.symlink(harness.quendar_binary(), os.path.join(build, "quendar"))
        db = os.path.join(build, "sample-db")
        make_edition(db, "first")
        command = ["sh", "-c", make_run_recipe(build)]
        with harness.Session(os.environ["QUENDAR_SOURCE"], command=command) as s:
            to_information_menu(s)
            show_page_a(s, "first", copy="y")
            printed = os.path.join(build, "run", "PRINTER.TXT")
            check(os.path.isfile(printed), "no PRINTER.TXT in the run folder: %r" % os.listdir(build))
            check("PRINTER.TXT" not in os.listdir(db), "the copy went into the database folder")
            # The sample database rebuilt under the running program.
            rebuild(db, "second")
            show_page_a(s, "second")
            check(s.running(), "the program ended")
    finally:
        shutil.rmtree(build, ignore_errors=True)


def run_plain(args, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([harness.quendar_binary()] + args, capture_output=True, text=True,
                          env=full_env, stdin=subprocess.DEVNULL, timeout=30)


def test_help_version_and_refusals_need_no_terminal():
    result = run_plain(["--help"])
    check(result.returncode == 0 and "--database DIR" in result.stdout and result.stderr == "",
          "help: %r" % (result,))
    result = run_plain(["--version"])
    check(result.returncode == 0 and result.stdout.startswith("quendar ")
          and "version 1.16" in result.stdout, "version: %r" % (result,))
    missing = "/nonexistent-quendar-folder"
    for args, env, reason in [
        (["stray"], {}, "stray"),
        (["--no-such-option"], {}, "--no-such-option"),
        (["-d", missing], {}, "database folder " + missing),
        ([], {"QUENDAR_DB": missing}, "database folder " + missing),
        (["-p", missing + "/PRINTER.TXT"], {}, "printer " + missing + "/PRINTER.TXT"),
        (["-p", "|"], {}, "'|' names no command"),
    ]:
        result = run_plain(args, env)
        check(result.returncode == 2, "%r: status %d" % (args, result.returncode))
        check(result.stdout == "", "%r wrote %r" % (args, result.stdout))
        lines = result.stderr.splitlines()
        check(len(lines) == 2 and lines[0].startswith("quendar: ") and reason in lines[0] and lines[1] == USAGE,
              "%r: %r" % (args, result.stderr))


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_database_and_printer_named_on_the_command_line,
        test_database_and_printer_from_the_environment,
        test_a_missing_index_file_is_named_with_its_folder,
        test_a_database_swapped_in_while_running_is_used_by_the_next_page,
        test_make_run_prints_in_a_folder_of_its_own_and_follows_a_rebuild,
        test_help_version_and_refusals_need_no_terminal,
    ])
