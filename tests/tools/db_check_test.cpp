// quendar-db check: a sound database passes; each fault the program would
// trip over is an error; texts the listing would cut or hide are warnings.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace quendar::db::testing {
namespace {

// Words are stored low byte first after the seven bytes that open the image, so word k takes bytes
// 7 + 2k and 8 + 2k. For example, setWord(s, 0, 821) puts 0x35 in byte 7 and 0x03 in byte 8.
// Nothing checks the range: the image must already hold word k.
void setWord(std::string& image, std::size_t k, std::uint16_t value) {
    image[7 + 2 * k] = static_cast<char>(value & 0xFF);
    image[8 + 2 * k] = static_cast<char>(value >> 8);
}

struct CheckTest : ::testing::Test {
    TempFolder tmp;
    // Must stay below tmp: members are initialized in the order they are declared, and this one
    // reads tmp.path.
    fs::path db = tmp.path / "db";
    // Each test builds a database of its own, so it may damage the files without touching another
    // test. The assertion is fatal, and googletest skips the test body when SetUp fails that way.
    void SetUp() override {
        writeSmallSource(tmp.path / "src");
        ASSERT_EQ(runDb({"build", (tmp.path / "src").string(), db.string()}).status, 0);
    }
    std::string file(const char* name) const { return (db / name).string(); }
};

TEST_F(CheckTest, PassesABuiltDatabase) {
    const ToolRun run = runDb({"check", db.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, db.string() + ": installed database, 2 findings, 0 errors, 0 warnings - the database is sound\n");
}

TEST_F(CheckTest, ReportsEachFaultAsAnError) {
    struct Fault {
        std::string name;
        // Gets the folder of a copy to damage; the fixture's db stays whole because every fault
        // starts from it.
        std::function<void(const fs::path&)> apply;
        std::string expected;
    };
    const std::vector<Fault> faults = {
        {"N above the index length",
         [](const fs::path& d) {
             std::string s = readFile(d / "JSUM.BIN");
             // Raises N from 2 to 3 and leaves JINT.BIN alone. At three words a finding the index
             // then needs 9 words but holds 6.
             setWord(s, 0, 3);
             writeFile(d / "JSUM.BIN", s);
         },
         file("JINT.BIN") + ": error: holds 6 words, index rows for 2 findings; JSUM.BIN gives N = 3, which needs 9"},
        {"entries that disagree with the index",
         [](const fs::path& d) {
             std::string s = readFile(d / "JSUM.BIN");
             setWord(s, 2, 5);
             writeFile(d / "JSUM.BIN", s);
         },
         file("JSUM.BIN") + ": error: entries of descriptor 2 (MATH) are 5, the index gives 1 findings"},
        {"N above 820",
         [](const fs::path& d) {
             std::string s = readFile(d / "JSUM.BIN");
             setWord(s, 0, 821);
             writeFile(d / "JSUM.BIN", s);
         },
         file("JSUM.BIN") + ": error: N is 821; a database holds 0 to 820 findings"},
        {"a finding without a record", [](const fs::path& d) { writeFile(d / "DBFIND.DAT", readFile(d / "DBFIND.DAT").substr(0, 256)); },
         file("DBFIND.DAT") + ": error: holds 1 records; each of the 2 findings needs one"},
        {"no DBFIND.DAT", [](const fs::path& d) { fs::remove(d / "DBFIND.DAT"); }, file("DBFIND.DAT") + ": error: no such file"},
        {"not a memory image",
         [](const fs::path& d) {
             std::string s = readFile(d / "JINT.BIN");
             s[0] = 'X';
             writeFile(d / "JINT.BIN", s);
         },
         file("JINT.BIN") + ": error: the program cannot load it: \"Bad file mode\""},
        {"a data part cut short within its block",
         [](const fs::path& d) { const std::string s = readFile(d / "REFYR.BIN"); writeFile(d / "REFYR.BIN", s.substr(0, s.size() - 4)); },
         file("REFYR.BIN") + ": error: the header gives 60 data bytes, the file holds 56"},
        {"a missing index file", [](const fs::path& d) { fs::remove(d / "JSUM.BIN"); },
         file("JSUM.BIN") + ": error: no such file (the program stops with \"File not found\")"},
        {"a missing page", [](const fs::path& d) { fs::remove(d / "@SB.OVL"); }, file("@SB.OVL") + ": error: no such file"},
        {"an empty page", [](const fs::path& d) { writeFile(d / "@HA.OVL", "\x1A"); },
         file("@HA.OVL") + ": error: holds no line (the program stops with \"Input past end\")"},
        {"a reference letter without a year",
         [](const fs::path& d) {
             std::string s = readFile(d / "REFYR.BIN");
             // Word 1 belongs to reference letter B, and a zero there counts as no year.
             setWord(s, 1, 0);
             writeFile(d / "REFYR.BIN", s);
         },
         file("DBFIND.DAT") + ": error: finding 1 (id \"0001\"): reference letter B has no year in REFYR.BIN"},
        {"two findings with one id",
         [](const fs::path& d) {
             std::string s = readFile(d / "DBFIND.DAT");
             // Records are 256 bytes long, so offset 256 is the start of the second one, where its
             // id stands. Four characters replace four, which keeps the record length.
             s.replace(256, 4, "0001");
             writeFile(d / "DBFIND.DAT", s);
         },
         file("DBFIND.DAT") + ": error: finding 2 (id \"0001\"): finding 1 has the same id"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A new folder for each fault keeps the faults from adding up.
        TempFolder copy;
        const fs::path d = copy.path / "db";
        fs::copy(db, d);
        fault.apply(d);
        const ToolRun run = runDb({"check", d.string()});
        EXPECT_EQ(run.status, 1);
        std::string expected = fault.expected;
        // The expected text was built with file() and so begins with the path of db, but the tool
        // was run on the copy. Only that prefix is exchanged; the rest of the message stays.
        expected.replace(0, db.string().size(), d.string());
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    }
}

TEST_F(CheckTest, WarnsAboutFindingsTheListingWouldCutOrHide) {
    std::string records = readFile(db / "DBFIND.DAT");
    std::string hidden = std::string(64, 'h') + "   more";
    // Padded to the full 246 characters of the text field, so that the replacement neither
    // shortens record 1 nor shifts record 2. Blanks at positions 65 to 67 put "more" at position
    // 68, the number the warning gives.
    hidden.resize(246, ' ');
    records.replace(10, 246, hidden);
    std::string cut = std::string(80, 'c');
    cut.resize(246, ' ');
    // The text field begins 10 bytes into a record, so finding 2's runs from byte 266 to 511. Its
    // 80 letters leave no blank in the first 65 positions.
    records.replace(256 + 10, 246, cut);
    writeFile(db / "DBFIND.DAT", records);

    const ToolRun run = runDb({"check", db.string()});
    EXPECT_EQ(run.status, 0) << "warnings alone leave the database sound";
    EXPECT_NE(run.err.find(file("DBFIND.DAT") + ": warning: finding 1 (id \"0001\"): the listing hides the text from position 68 on"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("finding 2 (id \"02\"): the listing cuts the text: no blank among positions 1 to 65"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("0 errors, 2 warnings"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quendar::db::testing
