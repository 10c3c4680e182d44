"""Writes a small QUENDAR database into a folder for the end-to-end tests:
the three memory-image index files (JSUM.BIN, JINT.BIN, REFYR.BIN), the
finding records (DBFIND.DAT) and the text page files (@HA.OVL to @HJ.OVL,
@SB.OVL, @SD.OVL; @HG.OVL is one of the first).

    folder = fixture_db.make_folder()                 # the default findings
    folder = fixture_db.make_folder(omit=["JINT.BIN"])
    fixture_db.write_database(folder, findings=[Finding("X001", "B", "12", "Text.", [2, 14])])

The default findings carry known descriptors, so a test can predict counts:
see DEFAULT_FINDINGS and count_matching().
"""

import os
import struct
import tempfile
from dataclasses import dataclass, field

DESCRIPTOR_COUNT = 37
INDEX_CAPACITY = 820
RECORD_LENGTH = 256
TEXT_WIDTH = 246
MARKER = 0xFD
CTRL_Z = b"\x1a"


@dataclass
class Finding:
    finding_id: str  # 4 characters, shown as stored
    reference: str  # one letter, "A"-"Z" or "a"-"z"
    page: str  # up to 5 characters; "" when no page is cited
    text: str  # up to 246 characters
    descriptors: list = field(default_factory=list)  # ids 1-37


# Descriptor ids used below: 1 READING, 2 MATHEMATICS, 3 SCIENCE, 8 PERFORMANCE
# DATA, 9 ATTITUDE DATA, 14 NINE YEAR OLDS, 15 THIRTEEN YEAR OLDS, 16 SEVENTEEN
# YEAR OLDS, 24 ADVANTAGED COMMUNITY, 35 MALES, 36 FEMALES, 37 OTHER LANGUAGE.
DEFAULT_FINDINGS = [
    Finding("M001", "A", "12", "Nine-year-olds answered more mathematics exercises correctly "
            "than in the assessment before.", [2, 8, 14]),
    Finding("M002", "B", "40-41", "Thirteen-year-olds in advantaged communities did better "
            "in mathematics than the nation as a whole.", [2, 8, 15, 24]),
    Finding("R001", "A", "7", "Reading performance of nine-year-olds rose slightly.", [1, 8, 14]),
    Finding("R002", "C", "", "Seventeen-year-olds who read for pleasure said they liked "
            "reading more than those who did not.", [1, 9, 16]),
    Finding("S001", "a", "103", "Males answered more science exercises correctly than females "
            "at age seventeen.", [3, 8, 16, 35, 36]),
    Finding("S002", "D", "9", "Students who spoke another language at home did as well in "
            "science at age nine.", [3, 8, 14, 37]),
]

# Years of the reference letters used above ("A"-"Z" are entries 0-25,
# "a"-"d" entries 26-29).
DEFAULT_YEARS = {"A": 1979, "B": 1980, "C": 1981, "D": 1983, "a": 1977}

PAGE_FILES = ["@H%s.OVL" % letter for letter in "ABCDEFGHIJ"] + ["@SB.OVL", "@SD.OVL"]


HEADER = struct.Struct("<BHHH")  # marker, segment, offset, length (data bytes)


def memory_image(words, segment=0, offset=0, length=None):
    """A memory-image file: 0xFD, segment, offset and length words, then the
    words, all little-endian. `length` (in bytes) defaults to the data's."""
    data = b"".join(struct.pack("<h", w) for w in words)
    if length is None:
        length = len(data)
    return HEADER.pack(MARKER, segment & 0xFFFF, offset & 0xFFFF, length) + data


def memory_image_words(raw):
    """The words of a memory-image file's data part (as far as the file holds
    them); ValueError when it has no whole header or another marker."""
    if len(raw) < HEADER.size:
        raise ValueError("a memory image has a %d-byte header" % HEADER.size)
    marker, _segment, _offset, length = HEADER.unpack_from(raw)
    if marker != MARKER:
        raise ValueError("not a memory image (marker 0x%02X)" % marker)
    data = raw[HEADER.size:HEADER.size + length]
    return list(struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))


def index_row(descriptors):
    """The three index words of a finding: descriptor d at position 37 - d,
    14 positions to a word, word 0 holding the lowest."""
    words = [0, 0, 0]
    for d in descriptors:
        if not 1 <= d <= DESCRIPTOR_COUNT:
            raise ValueError("descriptor id out of range: %r" % d)
        p = DESCRIPTOR_COUNT - d
        words[p // 14] |= 1 << (p % 14)
    return words


def read_index(folder):
    """The finding count of a database folder and each finding's set of
    descriptors, read from its JSUM.BIN and JINT.BIN."""
    def words(name):
        with open(os.path.join(folder, name), "rb") as f:
            return memory_image_words(f.read())
    summary, jint = words("JSUM.BIN"), words("JINT.BIN")
    total = summary[0]
    carried = []
    for f in range(total):
        row = jint[3 * f:3 * f + 3] + [0, 0, 0]
        carried.append({d for d in range(1, DESCRIPTOR_COUNT + 1)
                        if row[(DESCRIPTOR_COUNT - d) // 14] & (1 << ((DESCRIPTOR_COUNT - d) % 14))})
    return total, carried


def entry_counts(findings):
    """Word k of JSUM.BIN, k = 1-37: how many findings carry descriptor k."""
    return [sum(1 for f in findings if d in f.descriptors) for d in range(1, DESCRIPTOR_COUNT + 1)]


def count_matching(findings, required=(), excluded=()):
    """How many findings carry every required descriptor and no excluded one."""
    return sum(1 for f in findings
               if all(d in f.descriptors for d in required)
               and not any(d in f.descriptors for d in excluded))


def finding_record(f):
    """One 256-byte DBFIND.DAT record: id (4), reference (1), page (5), text (246)."""
    def fixed(text, width):
        raw = text.encode("latin-1")
        if len(raw) > width:
            raise ValueError("%r is longer than %d" % (text, width))
        return raw.ljust(width, b" ")
    record = fixed(f.finding_id, 4) + fixed(f.reference, 1) + fixed(f.page, 5) + fixed(f.text, TEXT_WIDTH)
    assert len(record) == RECORD_LENGTH
    return record


def page_file(lines, ctrl_z=True):
    """A text page file: lines ended by CR LF, optionally closed by Ctrl-Z.
    The first line is a heading the viewer never shows."""
    data = b"".join(line.encode("latin-1") + b"\r\n" for line in lines)
    return data + (CTRL_Z if ctrl_z else b"")


def default_page(name):
    """A short page whose lines say which file they come from."""
    stem = name[1:-4]
    return ["(%s heading, never shown)" % name,
            "This is page %s." % stem,
            "",
            "    Its second paragraph, indented.",
            "Last line of %s." % stem]


def write_database(folder, findings=None, years=None, pages=None, omit=(), total=None):
    """Writes the database files into `folder` (which must exist).

    findings: list of Finding (DEFAULT_FINDINGS when None).
    years: reference letter -> year (DEFAULT_YEARS when None).
    pages: file name -> list of lines, or bytes as stored; replaces or adds
           to the default pages.
    omit: file names not to write (e.g. "JINT.BIN", "DBFIND.DAT").
    total: JSUM.BIN word 0 when it should differ from len(findings).
    """
    findings = DEFAULT_FINDINGS if findings is None else findings
    years = DEFAULT_YEARS if years is None else years
    if len(findings) > INDEX_CAPACITY:
        raise ValueError("at most %d findings" % INDEX_CAPACITY)

    year_words = [0] * 30
    for letter, year in years.items():
        if "A" <= letter <= "Z":
            year_words[ord(letter) - 65] = year
        elif "a" <= letter <= "d":
            year_words[ord(letter) - 71] = year
        else:
            raise ValueError("no year entry for reference %r" % letter)

    files = {
        "JSUM.BIN": memory_image([len(findings) if total is None else total] + entry_counts(findings)),
        "JINT.BIN": memory_image([w for f in findings for w in index_row(f.descriptors)]),
        "REFYR.BIN": memory_image(year_words),
        "DBFIND.DAT": b"".join(finding_record(f) for f in findings),
    }
    page_contents = {name: default_page(name) for name in PAGE_FILES}
    page_contents.update(pages or {})
    for name, content in page_contents.items():
        files[name] = content if isinstance(content, bytes) else page_file(content)

    for name, data in files.items():
        if name in omit:
            continue
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder


def make_folder(**kwargs):
    """A new temporary folder holding a database (arguments as write_database).
    The caller removes it (shutil.rmtree) when done."""
    folder = tempfile.mkdtemp(prefix="quendar-db-")
    return write_database(folder, **kwargs)
