"""End-to-end: Search Mode on a real terminal, reached from the Search Menu;
a new search, an addition, a drop, a wrong answer and quitting, each typed
as real keys, with the result line and the selection read off the pane."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture_db  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402

PROMPT = harness.SEARCH_MODE_PROMPT
INCLUDE = "What variables do you want to include? (Commas between variables.)"
ADD = "What variables do you want to add? (Commas between variables.)"
DROP = "What variables do you wish to drop? (Commas between variables.)"

# Descriptor ids of the default findings: 2 MATHEMATICS, 8 PERFORMANCE DATA, 14 NINE YEAR OLDS.
FINDINGS = fixture_db.DEFAULT_FINDINGS
ENTRIES = fixture_db.entry_counts(FINDINGS)


def entries(d):
    return ENTRIES[d - 1]


def result_line(required=(), excluded=()):
    count = fixture_db.count_matching(FINDINGS, required, excluded)
    return "The following search has resulted in %d findings:" % count


def with_session(test):
    with harness.fixture_session() as s:
        test(s)


def type_terms(s, text):
    """Types a line literally, also one that begins with "-" (which tmux
    would otherwise take for a flag of send-keys)."""
    s.tmux("send-keys", "-t", harness.TARGET, "-l", "--", text)
    s.send_keys("Enter")


def answer(s, letter, question, terms, prompt_row):
    """One editing answer: the letter, its question, the typed terms; returns
    the pane once the screen is drawn again with its prompt."""
    s.type_line(letter)
    s.wait_for_text(question)
    type_terms(s, terms)
    s.wait_for_text_gone(question)
    return s.wait_for_text(PROMPT, row=prompt_row)


def test_empty_search_mode_screen():
    def run(s):
        rows = harness.to_search_mode(s)
        check(rows[0].startswith("TOLV Information Retrieval System"), rows[0])
        check(s.text_at(1, 55, 11) == "Search Mode", "no Search Mode at column 55: %r" % rows[0])
        check(rows[2].startswith(" 1. READING     2. MATH        3. SCIENCE"), rows[2])
        check(rows[9] == "36. FEMALE     37. OTH LANG", rows[9])
        for r in (11, 12, 13, 14):
            check(rows[r - 1] == "", "row %d is not empty: %r" % (r, rows[r - 1]))
        check(rows[14] == "         Do you want to:", rows[14])
        check(s.cursor() == (22, 31), "cursor not after the prompt: %r" % (s.cursor(),))
    with_session(run)


def test_new_search_add_drop_wrong_answer_and_quit():
    def run(s):
        harness.to_search_mode(s)

        rows = answer(s, "s", INCLUDE, "math, -age 9", 23)
        check(rows[12] == result_line([2], [14]), "result line: %r" % rows[12])
        check(rows[13] == "    MATH(%d),  -AGE 9(%d)" % (entries(2), entries(14)), "selection: %r" % rows[13])

        rows = answer(s, "A", ADD, "per", 23)
        check(rows[12] == result_line([2, 8], [14]), "result line after A: %r" % rows[12])
        check(rows[13] == "    MATH(%d),  -AGE 9(%d),  PERFORM(%d)" % (entries(2), entries(14), entries(8)),
              "selection after A: %r" % rows[13])

        rows = answer(s, "d", DROP, "-a9", 23)
        check(rows[12] == result_line([2, 8]), "result line after D: %r" % rows[12])
        check(rows[13] == "    MATH(%d),  PERFORM(%d)" % (entries(2), entries(8)), "selection after D: %r" % rows[13])

        # A wrong answer: the same result, drawn without a new evaluation, one row higher.
        s.type_line("x")
        rows = s.wait_for_text(PROMPT, row=22)
        check(rows[11] == result_line([2, 8]), "result line after a wrong answer: %r" % rows[11])
        check(rows[12] == "    MATH(%d),  PERFORM(%d)" % (entries(2), entries(8)), rows[12])

        s.type_line("q")
        rows = s.wait_for_text(harness.SEARCH_MENU_PROMPT, row=harness.SEARCH_MENU_PROMPT_ROW)
        check(s.text_at(1, 60, 11) == "Search Menu", "not back at the Search Menu: %r" % rows[0])

        # Search Mode again starts with an empty selection.
        s.type_line("s")
        rows = s.wait_for_text(PROMPT, row=22)
        check(rows[11] == "" and rows[12] == "", "a result is shown on a new visit:\n" + "\n".join(rows))
    with_session(run)


def test_drop_on_an_empty_selection_is_refused():
    def run(s):
        harness.to_search_mode(s)
        s.type_line("D")
        # The message follows the answer on row 23 and the bell's line scrolls the screen up one row.
        rows = s.wait_for_text("You can't drop variables yet", row=22)
        check(not any(DROP in r for r in rows), "the drop question was asked")
        # After the pause the screen comes back, still without a result.
        s.wait_for_text_gone("You can't drop variables yet")
        rows = s.wait_for_text(PROMPT, row=22)
        check(rows[12] == "", "a result line appeared: %r" % rows[12])
    with_session(run)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_empty_search_mode_screen,
        test_new_search_add_drop_wrong_answer_and_quit,
        test_drop_on_an_empty_selection_is_refused,
    ])
