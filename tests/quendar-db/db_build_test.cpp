// quendar-db build: the installed format it writes, every refusal with its
// file:line message, and the replace-as-a-whole rule for DEST.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace quendar::db::testing {
namespace {

// Runs the build command on a small source folder and reads back the bytes it installs, the
// messages it prints and the state of the folders around it. The fixture gives a fresh source and
// a destination that does not exist yet; a test then changes a source file or prepares the
// destination and builds. wordAt reads the index files, whose data follow a 7-byte header as words
// with the low byte first, so word 1 is bytes 9 and 10. siblings shows whether a build left
// anything beside the destination.
std::uint16_t wordAt(const std::string& image, std::size_t k) {
    // The unsigned casts keep bytes of 0x80 and above positive: 1979 is stored as BB 07, and a
    // signed BB would turn the high byte into FF.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(image[7 + 2 * k]) |
                                      (static_cast<unsigned char>(image[8 + 2 * k]) << 8));
}

// The names of the entries beside `path` (to find leftovers of a build).
std::vector<std::string> siblings(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path.parent_path())) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before a test compares them.
    std::sort(names.begin(), names.end());
    return names;
}

// tmp is declared first because src and dest are built from its path. dest is not created here,
// and the refusal tests rely on that.
struct BuildTest : ::testing::Test {
    TempFolder tmp;
    fs::path src = tmp.path / "src";
    fs::path dest = tmp.path / "db";
    void SetUp() override { writeSmallSource(src); }
};

TEST_F(BuildTest, WritesTheIndexFilesRecordsAndPages) {
    const ToolRun run = runDb({"build", src.string(), dest.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "built " + dest.string() + ": 2 findings, 2 references, 12 pages\n");

    const std::string jsum = readFile(dest / "JSUM.BIN");
    ASSERT_EQ(jsum.size(), 7u + 76u);
    EXPECT_EQ(jsum.substr(0, 7), std::string("\xFD\0\0\0\0\x4C\0", 7));  // segment and offset 0, length 76
    // Word 0 is the number of findings, and the word at a descriptor's number counts the findings
    // that have it: MATH is descriptor 2. A source may also name a descriptor by its number.
    EXPECT_EQ(wordAt(jsum, 0), 2);                                       // N
    EXPECT_EQ(wordAt(jsum, 2), 1);                                       // MATH
    EXPECT_EQ(wordAt(jsum, 8), 2);                                       // PERFORM, named as "8" in the second finding
    EXPECT_EQ(wordAt(jsum, 15), 1);                                      // AGE 13 as "a13"
    EXPECT_EQ(wordAt(jsum, 36), 1);                                      // FEMALES
    EXPECT_EQ(wordAt(jsum, 3), 0);

    const std::string jint = readFile(dest / "JINT.BIN");
    // Finding 1 has words 0 to 2 and finding 2 words 3 to 5; a set bit means that the descriptor
    // applies. In the last word the higher descriptor number sits in the lower bit: MATH, 2, is
    // bit 7 and PERFORM, 8, is bit 1, giving 128 + 2.
    ASSERT_EQ(jint.size(), 7u + 12u);  // 3 words a finding
    EXPECT_EQ(wordAt(jint, 0), 0);
    EXPECT_EQ(wordAt(jint, 1), 512);      // AGE 9: word 1, bit 9
    EXPECT_EQ(wordAt(jint, 2), 128 + 2);  // MATH bit 7, PERFORM bit 1 of word 2
    EXPECT_EQ(wordAt(jint, 3), 2);        // FEMALES: word 0, bit 1
    EXPECT_EQ(wordAt(jint, 4), 256);      // AGE 13: word 1, bit 8
    EXPECT_EQ(wordAt(jint, 5), 256 + 2);  // READING bit 8, PERFORM bit 1

    const std::string refyr = readFile(dest / "REFYR.BIN");
    // Sixty bytes are thirty words: A to Z are words 0 to 25, a to d words 26 to 29. A is not in
    // the references, so its year is 0.
    ASSERT_EQ(refyr.size(), 7u + 60u);
    EXPECT_EQ(wordAt(refyr, 1), 1979);   // B
    EXPECT_EQ(wordAt(refyr, 26), 1981);  // a
    EXPECT_EQ(wordAt(refyr, 0), 0);

    const std::string records = readFile(dest / "DBFIND.DAT");
    // Records are 256 bytes without separators: 4 for the id, 1 for the reference letter, 5 for
    // the page and 246 for the text, with short values padded by blanks. The second record
    // therefore starts at 256 and its text at 266.
    ASSERT_EQ(records.size(), 512u);
    EXPECT_EQ(records.substr(0, 10), "0001B45   ");
    EXPECT_EQ(records.substr(10, 30), "Nine-year-olds answered most o");
    EXPECT_EQ(records.substr(256, 10), "02  a     ");
    EXPECT_EQ(records.substr(256 + 10 + 50), std::string(246 - 50, ' '));  // the second text is 50 characters

    EXPECT_EQ(readFile(dest / "@HA.OVL"), "Title of HA\r\nFirst shown line\r\nSecond line\r\n\x1A");
    const std::string hg = readFile(dest / "@HG.OVL");
    EXPECT_NE(hg.find("B  1979  Tolvane Survey Report 10-MA-01"), std::string::npos);
    EXPECT_EQ(hg.back(), '\x1A');
    EXPECT_EQ(siblings(dest), (std::vector<std::string>{"db", "src"}));
}

// change gets the present content of the file, or an empty string when there is none, and returns
// the new content.
struct Refusal {
    std::string name;
    std::string file;  // the source file to change
    std::function<std::string(std::string)> change;
    std::string expected;  // file:line: error: message (or the part of it)
};

// Replaces the first match. A missing match is reported by the expectation, and replace then
// throws std::out_of_range, so a case cannot run on unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::string manyFindings(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += "id: " + std::to_string(i) + "\nref: B\npage:\ndescriptors: MATH\ntext: Finding " + std::to_string(i) +
               ".\n\n";
    return out;
}

TEST_F(BuildTest, RefusesEachFaultWithItsFileAndLine) {
    const std::string f = (src / "findings.txt").string();
    const std::string r = (src / "references.txt").string();
    const std::vector<Refusal> cases = {
        {"more than 820 findings", "findings.txt", [](std::string) { return manyFindings(821); },
         f + ":4921: error: finding 821: a database holds at most 820 findings (this file has 821)"},
        {"a text over 246 characters", "findings.txt",
         [](std::string s) { return replaced(s, "text: Reading", "text: " + std::string(200, 'x') + " Reading"); },
         f + ":14: error: text has 251 characters; at most 246"},
        {"an unknown descriptor term", "findings.txt",
         [](std::string s) { return replaced(s, "MATH, AGE 9", "MATH, ALGEBRA, AGE 9"); },
         f + ":6: error: unknown descriptor term \"ALGEBRA\""},
        {"an excluded descriptor", "findings.txt",
         [](std::string s) { return replaced(s, "MATH, AGE 9", "-MATH, AGE 9"); },
         f + ":6: error: descriptor term \"-MATH\" excludes a descriptor"},
        {"a descriptor named twice", "findings.txt",
         [](std::string s) { return replaced(s, "MATH, AGE 9", "MATH, AGE 9, 2"); },
         f + ":6: error: descriptor MATH is named twice (\"MATH\" and \"2\")"},
        {"an id over 4 characters", "findings.txt", [](std::string s) { return replaced(s, "id: 02", "id: 00002"); },
         f + ":10: error: id \"00002\" has 5 characters; at most 4"},
        {"a duplicate id", "findings.txt", [](std::string s) { return replaced(s, "id: 02", "id: 0001"); },
         f + ":10: error: duplicate id \"0001\" (the finding at line 3 has it too)"},
        {"a reference letter without a year", "findings.txt",
         [](std::string s) { return replaced(s, "ref: a", "ref: C"); },
         f + ":10: error: reference letter C has no year: references.txt does not list it"},
        {"a letter that is no reference letter", "findings.txt",
         [](std::string s) { return replaced(s, "ref: a", "ref: e"); },
         f + ":11: error: reference letter \"e\" is not one letter A-Z or a-d"},
        {"a page over 5 characters", "findings.txt",
         [](std::string s) { return replaced(s, "page: 45", "page: 123456"); },
         f + ":5: error: page \"123456\" has 6 characters; at most 5"},
        {"a missing key", "findings.txt", [](std::string s) { return replaced(s, "page:\n", ""); },
         f + ":10: error: the finding has no \"page:\" line"},
        {"two findings without a blank line between", "findings.txt",
         [](std::string s) { return replaced(s, "assessment.\n\nid: 02", "assessment.\nid: 02"); },
         f + ":9: error: \"id:\" given twice in one finding (first at line 3)"},
        {"a duplicate reference letter", "references.txt", [](std::string s) { return s + "B 1980 Another report.\n"; },
         r + ":4: error: reference letter B is listed twice (first at line 2)"},
        {"a year that is no number", "references.txt", [](std::string s) { return replaced(s, "B 1979", "B 19x9"); },
         r + ":2: error: reference B: year \"19x9\" is not a number from 1 to 32767"},
        {"a missing page", "pages/HA.txt", [](std::string) { return std::string("\x01"); },  // removed below
         (src / "pages" / "HA.txt").string() + ": error: no such file; every page of the database is needed"},
        {"an empty page", "pages/SD.txt", [](std::string) { return std::string(); },
         (src / "pages" / "SD.txt").string() + ": error: is empty"},
        {"an unknown page", "pages/XY.txt", [](std::string) { return std::string("title\n"); },
         (src / "pages" / "XY.txt").string() + ": error: is no page of the database"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is rewritten for every case so that one change does not reach the next.
        // XY.txt is not part of it and has to be removed separately.
        writeSmallSource(src);
        std::error_code ec;
        fs::remove(src / "pages" / "XY.txt", ec);
        const fs::path file = src / c.file;
        const std::string changed = c.change(fs::exists(file) ? readFile(file) : "");
        // The single byte 1 is a marker from the missing page case and asks for the file to be
        // deleted instead of written.
        if (changed == "\x01") fs::remove(file);
        else writeFile(file, changed);

        const ToolRun run = runDb({"build", src.string(), dest.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("build refused"), std::string::npos);
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_EQ(siblings(dest), (std::vector<std::string>{"src"}));
    }
}

TEST_F(BuildTest, WarnsAboutTextsTheListingWouldHideButBuilds) {
    // Three blanks after 64 letters hide what follows in the listing. That is a warning, so the
    // status stays 0, and it is reported at the id line of the finding, not at its text line.
    writeFile(src / "findings.txt",
              replaced(smallFindings, "text: Reading scores", "text: " + std::string(64, 'r') + "   Reading scores"));
    const ToolRun run = runDb({"build", src.string(), dest.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find((src / "findings.txt").string() +
                           ":10: warning: finding 2 (id \"02\"): the listing hides the text"),
              std::string::npos)
        << run.err;
}

TEST_F(BuildTest, AFailedBuildLeavesTheOldDatabaseAsItWas) {
    ASSERT_EQ(runDb({"build", src.string(), dest.string()}).status, 0);
    const auto before = folderContents(dest);
    // Letter Q has no year in the references, so the second build is refused while a valid
    // database is already in place.
    writeFile(src / "findings.txt", replaced(smallFindings, "ref: a", "ref: Q"));
    EXPECT_EQ(runDb({"build", src.string(), dest.string()}).status, 1);
    EXPECT_EQ(folderContents(dest), before);
    EXPECT_EQ(siblings(dest), (std::vector<std::string>{"db", "src"}));
}

TEST_F(BuildTest, ARebuildReplacesTheWholeFolder) {
    // In std::filesystem a path that ends in a separator has an empty file name and the folder
    // itself as its parent, so a work folder meant to stand beside dest could land inside it.
    ASSERT_EQ(runDb({"build", src.string(), dest.string() + "/"}).status,
              0);  // a trailing separator is the same folder
    // A file with a page name does not stop the replacement, unlike notes.txt in a later test, but
    // it must be gone afterwards.
    writeFile(dest / "@HK.OVL", "left from an older database");
    writeFile(src / "findings.txt", manyFindings(3));
    const ToolRun run = runDb({"build", src.string(), dest.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dest / "@HK.OVL"));
    EXPECT_EQ(readFile(dest / "DBFIND.DAT").size(), 3u * 256u);
    EXPECT_EQ(siblings(dest), (std::vector<std::string>{"db", "src"}));
}

TEST_F(BuildTest, ARebuildKeepsThePrintedCopiesOfTheProgram) {
    ASSERT_EQ(runDb({"build", src.string(), dest.string()}).status, 0);
    writeFile(dest / "PRINTER.TXT", "an earlier printed copy\r\n");
    // PRINTER.TXT does not come from build, yet it neither blocks the replacement nor gets lost:
    // it has to appear in the new folder.
    const ToolRun run = runDb({"build", src.string(), dest.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dest / "PRINTER.TXT"), "an earlier printed copy\r\n");
    EXPECT_EQ(siblings(dest), (std::vector<std::string>{"db", "src"}));
}

TEST_F(BuildTest, NeverReplacesAFolderThatHoldsOtherFiles) {
    // No database is built first, so the folder holds this one foreign file.
    writeFile(dest / "notes.txt", "mine");
    ToolRun run = runDb({"build", src.string(), dest.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds \"notes.txt\", which the tool does not write; not replacing it"), std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(dest / "notes.txt"), "mine");

    // The source folder itself is no database either.
    run = runDb({"build", src.string(), src.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::exists(src / "findings.txt"));

    writeFile(tmp.path / "plain", "x");
    run = runDb({"build", src.string(), (tmp.path / "plain").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("exists and is not a folder"), std::string::npos);
}

}  // namespace
}  // namespace quendar::db::testing
