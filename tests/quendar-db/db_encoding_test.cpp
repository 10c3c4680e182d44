// One encoding end to end: UTF-8 sources become code page 437 in the
// database, come back unchanged from dump, and are UTF-8 in every output.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace quendar::db::testing {
namespace {

// The small source with `text` in place of the first finding's text.
void writeSourceWithText(const fs::path& src, const std::string& text, const std::string& lineEnd = "\n",
                         const std::string& lead = "") {
    // This writes the references and pages too; the findings file it creates is overwritten at the
    // end of the function.
    writeSmallSource(src);
    std::string findings = smallFindings;
    // The range runs from the first finding's text line to the blank line before the second
    // finding, so the folded continuation line goes as well. Both markers must match smallFindings
    // exactly; if the first were not found, replace would throw.
    const std::size_t from = findings.find("text: Nine");
    const std::size_t to = findings.find("\n\nid: 02");
    findings.replace(from, to - from, "text: " + text);
    std::string ended;
    // Each line feed in the file becomes lineEnd, and other bytes, a carriage return inside the
    // text included, are copied as they are.
    for (char c : findings) ended += c == '\n' ? lineEnd : std::string(1, c);
    writeFile(src / "findings.txt", lead + ended);
}

// One character in the three forms it takes: UTF-8 in sources, text and CSV, a single byte in the
// database, and an ASCII escape in JSON.
struct HeldCase {
    const char* utf8;
    unsigned char code;  // in code page 437
    const char* json;
};

const HeldCase heldCases[] = {
    {"\xC3\xA9", 0x82, "\\u00e9"},      // é
    {"\xC3\xB1", 0xA4, "\\u00f1"},      // ñ
    {"\xC2\xA3", 0x9C, "\\u00a3"},      // £
    {"\xC2\xBD", 0xAB, "\\u00bd"},      // ½
    {"\xE2\x96\x91", 0xB0, "\\u2591"},  // light shade
    {"\xCE\xB1", 0xE0, "\\u03b1"},      // α
    {"\xC2\xB7", 0xFA, "\\u00b7"},      // middle dot
    {"\xE2\x82\xA7", 0x9E, "\\u20a7"},  // peseta
};

TEST(Encoding, CharactersOfTheCodePageGoInAndComeBackTheSame) {
    for (const HeldCase& c : heldCases) {
        SCOPED_TRACE(c.utf8);
        TempFolder tmp;
        writeSourceWithText(tmp.path / "src", std::string("Na") + c.utf8 + "ve text.");
        const ToolRun built = runDb({"build", (tmp.path / "src").string(), (tmp.path / "db").string()});
        ASSERT_EQ(built.status, 0) << built.err;
        const std::string records = readFile(tmp.path / "db" / "DBFIND.DAT");
        // The first record's text starts at byte 10. It is 2 + 1 + 8 = 11 bytes long only if the
        // character, two or three bytes in UTF-8, was stored as one.
        EXPECT_EQ(records.substr(10, 11), std::string("Na") + static_cast<char>(c.code) + "ve text.");

        EXPECT_NE(runDb({"search", (tmp.path / "db").string(), "math"}).out.find(std::string("Na") + c.utf8 + "ve"),
                  std::string::npos);
        EXPECT_NE(
            runDb({"search", "--csv", (tmp.path / "db").string(), "math"}).out.find(std::string("Na") + c.utf8 + "ve"),
            std::string::npos);
        EXPECT_NE(
            runDb({"search", "--json", (tmp.path / "db").string(), "math"}).out.find(std::string("Na") + c.json + "ve"),
            std::string::npos);

        ASSERT_EQ(runDb({"dump", (tmp.path / "db").string(), (tmp.path / "out").string()}).status, 0);
        EXPECT_NE(readFile(tmp.path / "out" / "findings.txt").find(std::string("Na") + c.utf8 + "ve"),
                  std::string::npos);
        ASSERT_EQ(runDb({"build", (tmp.path / "out").string(), (tmp.path / "again").string()}).status, 0);
        // Building from the dump must give the same file names and bytes as the first build, so
        // nothing is lost on the way out and back in.
        EXPECT_EQ(folderContents(tmp.path / "again"), folderContents(tmp.path / "db"));
    }
}

// The message starts with the column at which the tool must place the error.
struct RefusedCase {
    const char* name;
    std::string text;
    std::string message;  // after "findings.txt:7:"
};

TEST(Encoding, ACharacterWithoutACodePageFormIsRefusedAtItsPlace) {
    // The text begins at column 7, after "text: ". In "Rose " five characters precede the dash,
    // which puts it at column 12; in "Happy " six put the picture at 13. Only ASCII precedes each
    // bad character, so counting bytes or characters gives the same column.
    const std::vector<RefusedCase> cases = {
        {"dash", "Rose \xE2\x80\x94 a lot.", "12: error: the character U+2014 has no form in code page 437"},
        {"euro", "Cost \xE2\x82\xAC 5.", "12: error: the character U+20AC"},
        {"smiley picture", "Happy \xE2\x98\xBA.", "13: error: the character U+263A"},
        {"outside the plane", "Face \xF0\x9F\x98\x80.", "12: error: the character U+1F600"},
        {"Latin-1 byte", "Caf\xE9 open.", "10: error: byte \\xe9 is not UTF-8"},
        {"cut sequence", "Caf\xC3", "10: error: byte \\xc3 is not UTF-8"},
        {"overlong", "A \xC0\xAF b.", "9: error: byte \\xc0 is not UTF-8"},
        {"a lone carriage return", "Old\rline ends.", "10: error: a carriage return without a line feed"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        writeSourceWithText(tmp.path / "src", c.text);
        const ToolRun run = runDb({"build", (tmp.path / "src").string(), (tmp.path / "db").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find((tmp.path / "src" / "findings.txt").string() + ":7:" + c.message), std::string::npos)
            << run.err;
        // A refused build must not leave even an empty destination folder behind.
        EXPECT_FALSE(fs::exists(tmp.path / "db"));
        // check must report the same place and message as build for the same source.
        const ToolRun check = runDb({"check", (tmp.path / "src").string()});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.err.find(":7:" + c.message), std::string::npos) << check.err;
    }
}

TEST(Encoding, AByteOrderMarkAndCrLfLineEndsBuildTheSameDatabase) {
    TempFolder tmp;
    writeSourceWithText(tmp.path / "plain", "Plain text.");
    // The mark is put before the file's first byte, and every line, not just the text, ends in CR
    // LF.
    writeSourceWithText(tmp.path / "marked", "Plain text.", "\r\n", "\xEF\xBB\xBF");
    for (const char* name : {"plain", "marked"})
        ASSERT_EQ(
            runDb({"build", (tmp.path / name).string(), (tmp.path / (std::string(name) + "-db")).string()}).status, 0)
            << name;
    // Paths are compared relative to each folder, so the different folder names do not matter.
    // Equal contents show that neither the mark nor the carriage returns reached the database.
    EXPECT_EQ(folderContents(tmp.path / "plain-db"), folderContents(tmp.path / "marked-db"));
}

}  // namespace
}  // namespace quendar::db::testing
