"""End-to-end: the three listings with real keys. A search's findings are
listed and a copy is printed into PRINTER.TXT in the program's folder; a
help page is shown and printed; the descriptor list is paged through."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import (new_search, SEARCH_MENU_PROMPT, SEARCH_MENU_PROMPT_ROW, SEARCH_MODE_PROMPT, check,  # noqa: E402
                     to_main_menu, to_search_menu, to_search_mode)

TITLE = "TOLV Information Retrieval System"
PRINT_QUESTION = "Do you want to print a copy? (YES or [NO])"


def with_session(test, **db):
    with harness.fixture_session(**db) as s:
        test(s, s.folder)


def printed_lines(folder):
    """PRINTER.TXT cut into lines at CR LF."""
    with open(os.path.join(folder, "PRINTER.TXT"), "rb") as f:
        data = f.read()
    check(b"\f" not in data, "a form feed was printed")
    check(data.endswith(b"\r\n"), "the copy does not end with a line end")
    return data[:-2].decode("latin-1").split("\r\n")


def wait_printed(s, folder, count):
    """Waits until PRINTER.TXT holds `count` lines."""
    path = os.path.join(folder, "PRINTER.TXT")

    def done(_rows):
        return os.path.exists(path) and open(path, "rb").read().count(b"\r\n") >= count
    s.wait_until(done, "%d printed lines" % count)
    return printed_lines(folder)


def test_listing_a_search_with_a_printed_copy():
    def run(s, folder):
        to_search_mode(s)
        new_search(s, "math")
        s.type_line("L")
        s.wait_for_text(PRINT_QUESTION)
        s.type_line("y")
        rows = s.wait_for_text("End of listing.  Push any key to return to search menu.")
        check(s.text_at(1, 60, 13) == "List Findings", "no screen name at column 60: %r" % rows[0])
        check(rows[3] == "Listing 2 Findings:   MATH", "fourth row: %r" % rows[3])
        check(rows[5].startswith("    1.  Nine-year-olds answered"), "first finding: %r" % rows[5])
        citation = "(ID: M001, REFERENCE A, 1979, Page 12)"
        cited = [r for r in rows if citation in r]
        check(len(cited) == 1 and cited[0].index("(ID:") == 31, "citation not at column 32:\n" + "\n".join(rows))
        check(rows[11].startswith("    2.  Thirteen-year-olds"), "second finding on row 12: %r" % rows[11])

        printed = wait_printed(s, folder, 66)
        check(len(printed) == 66, "a page of %d lines" % len(printed))
        check(printed[0] == "", "the page does not begin with an empty line")
        check(printed[1].startswith("    " + TITLE) and printed[1][54:] == "Page  1  of  1 ",
              "page line: %r" % printed[1])
        check(printed[4] == "    Listing  2  Findings:    MATH", "listing line: %r" % printed[4])
        check(printed[6].startswith("         1.  Nine-year-olds answered"), "first printed finding: %r" % printed[6])
        check(any(line.index("(ID:") == 36 for line in printed if "(ID: M001" in line),
              "printed citation not at column 37")
        check(all(line == "" for line in printed[18:]), "lines after the two findings are not empty")

        s.type("x")
        s.wait_for_text(SEARCH_MODE_PROMPT)
        check(s.running(), "the program ended")
    with_session(run)


def test_help_page_shown_and_printed_continuously():
    def run(s, folder):
        to_main_menu(s)
        s.type_line("I")
        s.wait_for_text("A, B, C, D, E, F, G, H, I, J or Q?", row=21)
        s.type_line("a")
        s.wait_for_text(PRINT_QUESTION, row=22)
        s.type_line("c")
        rows = s.wait_for_text("End of information. Type any key to return.")
        check(rows[0] == TITLE and rows[2] == "", "page header: %r" % rows[:3])
        check(rows[3:8] == ["    This is page HA.", "", "        Its second paragraph, indented.",
                            "    Last line of HA.", ""], "page lines:\n" + "\n".join(rows[3:8]))
        check("(@HA.OVL heading" not in s.screen(), "the first line of the file was shown")

        printed = wait_printed(s, folder, 66)
        check(len(printed) == 66, "a page of %d lines" % len(printed))
        check(printed[2] == TITLE + " " * 26 + "Page  1 ", "page line: %r" % printed[2])
        check(printed[6] == "    This is page HA.", "first printed line: %r" % printed[6])
        check(all(line == "" for line in printed[10:]), "the page is not filled with empty lines")

        s.type("x")
        s.wait_for_text("Information Menu", row=1)
    with_session(run)


def test_descriptor_list_pages_and_returns_to_the_search_menu():
    def run(s, folder):
        to_search_menu(s)
        s.type_line("B")
        s.wait_for_text(PRINT_QUESTION, row=23)
        s.type_line("")
        rows = s.wait_for_text("Type 'Carriage Return' to continue.", row=24)
        reading = "%12s  %-29s%-11s%-8s%4d" % ("1.", "READING", "READING", "RDG", 2)
        check(reading in rows, "no row for descriptor 1:\n" + "\n".join(rows))
        check(rows[21].startswith("         20.  NORTHEASTERN STATES"), "row 22: %r" % rows[21])
        check(not any(" 21." in r for r in rows), "descriptor 21 shown before the pause")
        s.type_line("")
        rows = s.wait_for_text("end of descriptor list")
        last = "%12s  %-29s%-11s%-8s%4d" % ("37.", "OTHER LANGUAGE", "OTH LANG", "OL", 1)
        check(last in rows, "no row for descriptor 37:\n" + "\n".join(rows))
        check(s.text_at(rows.index(last) + 2, 40, 22) == "end of descriptor list", "closing line not at column 40")
        s.type_line("")
        s.wait_for_text(SEARCH_MENU_PROMPT, row=SEARCH_MENU_PROMPT_ROW)
        check(not os.path.exists(os.path.join(folder, "PRINTER.TXT")), "a copy was printed without being asked")
    with_session(run)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_listing_a_search_with_a_printed_copy,
        test_help_page_shown_and_printed_continuously,
        test_descriptor_list_pages_and_returns_to_the_search_menu,
    ])
