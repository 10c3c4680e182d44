// quendar-db check: a sound database passes; each fault the program would
// trip over is an error; texts the listing would cut or hide are warnings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "db_fixture.h"
#include "io/fatal.h"
#include "support/program_harness.h"

namespace quendar::db::testing {
namespace {

// Damages a database or a source folder in one place at a time, runs the check command on it and
// looks for the expected message, and in most tests for the exit status or the summary as well.
// SetUp builds a sound database that the tests copy or alter, and setWord changes a word of an
// index file behind its 7-byte header, low byte first. For index files that are no plain file the
// expected text is not fixed: programReport starts the program itself on the same files, and check
// has to quote the same message.
void setWord(std::string& image, std::size_t k, std::uint16_t value) {
    image[7 + 2 * k] = static_cast<char>(value & 0xFF);
    image[8 + 2 * k] = static_cast<char>(value >> 8);
}

// The assertion in SetUp is fatal, so a test body does not run on a database that failed to build.
// file gives a path as the tool prints it.
struct CheckTest : ::testing::Test {
    TempFolder tmp;
    fs::path db = tmp.path / "db";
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
    EXPECT_EQ(run.out,
              db.string() + ": installed database, 2 findings, 0 errors, 0 warnings - the database is sound\n");
}

TEST_F(CheckTest, ReportsEachFaultAsAnError) {
    struct Fault {
        std::string name;
        std::function<void(const fs::path&)> apply;
        std::string expected;
    };
    const std::vector<Fault> faults = {
        {"N above the index length",
         [](const fs::path& d) {
             std::string s = readFile(d / "JSUM.BIN");
             // The index still holds two rows of three words, 6 in all, while N = 3 needs 9.
             setWord(s, 0, 3);
             writeFile(d / "JSUM.BIN", s);
         },
         file("JINT.BIN") + ": error: holds 6 words, index rows for 2 findings; JSUM.BIN gives N = 3, which needs 9"},
        {"entries that disagree with the index",
         [](const fs::path& d) {
             std::string s = readFile(d / "JSUM.BIN");
             // One finding has MATH, so the index gives 1 against the 5 written here.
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
        {"a finding without a record",
         [](const fs::path& d) { writeFile(d / "DBFIND.DAT", readFile(d / "DBFIND.DAT").substr(0, 256)); },
         file("DBFIND.DAT") + ": error: holds 1 records; each of the 2 findings needs one"},
        {"no DBFIND.DAT", [](const fs::path& d) { fs::remove(d / "DBFIND.DAT"); },
         file("DBFIND.DAT") + ": error: no such file"},
        {"not a memory image",
         [](const fs::path& d) {
             std::string s = readFile(d / "JINT.BIN");
             // The first header byte marks the file as a memory image; with X in its place the
             // program cannot load it.
             s[0] = 'X';
             writeFile(d / "JINT.BIN", s);
         },
         file("JINT.BIN") + ": error: the program cannot load it: \"Bad file mode\""},
        {"a data part cut short within its block",
         [](const fs::path& d) {
             const std::string s = readFile(d / "REFYR.BIN");
             // The header keeps its length of 60 while four of the data bytes are gone, so 56
             // remain.
             writeFile(d / "REFYR.BIN", s.substr(0, s.size() - 4));
         },
         file("REFYR.BIN") + ": error: the header gives 60 data bytes, the file holds 56"},
        {"a missing index file", [](const fs::path& d) { fs::remove(d / "JSUM.BIN"); },
         file("JSUM.BIN") + ": error: no such file (the program stops with \"File not found\")"},
        {"a missing page", [](const fs::path& d) { fs::remove(d / "@SB.OVL"); },
         file("@SB.OVL") + ": error: no such file"},
        {"an empty page", [](const fs::path& d) { writeFile(d / "@HA.OVL", "\x1A"); },
         file("@HA.OVL") + ": error: holds no line (the program stops with \"Input past end\")"},
        {"a reference letter without a year",
         [](const fs::path& d) {
             std::string s = readFile(d / "REFYR.BIN");
             // Word 1 is the year of B, and 0 means no year. Finding 1 cites B, so the error is
             // reported for DBFIND.DAT and not for the file that was changed.
             setWord(s, 1, 0);
             writeFile(d / "REFYR.BIN", s);
         },
         file("DBFIND.DAT") + ": error: finding 1 (id \"0001\"): reference letter B has no year in REFYR.BIN"},
        {"two findings with one id",
         [](const fs::path& d) {
             std::string s = readFile(d / "DBFIND.DAT");
             // The second record starts at byte 256 with its 4-byte id.
             s.replace(256, 4, "0001");
             writeFile(d / "DBFIND.DAT", s);
         },
         file("DBFIND.DAT") + ": error: finding 2 (id \"0001\"): finding 1 has the same id"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A fresh copy for each fault keeps the faults apart and leaves db intact.
        TempFolder copy;
        const fs::path d = copy.path / "db";
        fs::copy(db, d);
        fault.apply(d);
        const ToolRun run = runDb({"check", d.string()});
        EXPECT_EQ(run.status, 1);
        std::string expected = fault.expected;
        // The expected text was built with the path of db; that leading part is exchanged for the
        // path of the copy, which is what the tool prints.
        expected.replace(0, db.string().size(), d.string());
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    }
}

TEST_F(CheckTest, WarnsAboutFindingsTheListingWouldCutOrHide) {
    std::string records = readFile(db / "DBFIND.DAT");
    // 64 letters and three blanks fill positions 1 to 67, so "more" is hidden from position 68 on.
    // Padding to 246 keeps the record at 256 bytes.
    std::string hidden = std::string(64, 'h') + "   more";
    hidden.resize(246, ' ');
    records.replace(10, 246, hidden);
    // With 80 letters in a row there is no blank among the first 65 positions where the line could
    // be broken.
    std::string cut = std::string(80, 'c');
    cut.resize(246, ' ');
    records.replace(256 + 10, 246, cut);
    writeFile(db / "DBFIND.DAT", records);

    const ToolRun run = runDb({"check", db.string()});
    EXPECT_EQ(run.status, 0) << "warnings alone leave the database sound";
    EXPECT_NE(run.err.find(file("DBFIND.DAT") +
                           ": warning: finding 1 (id \"0001\"): the listing hides the text from position 68 on"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("finding 2 (id \"02\"): the listing cuts the text: no blank among positions 1 to 65"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("0 errors, 2 warnings"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quendar::db::testing

namespace quendar::db::testing {
namespace {

// What the program itself reports when it starts on the folder's index
// files: the message of its fatal error.
std::string programReport(const fs::path& folder) {
    quendar::testing::ProgramHarness h;
    // The harness brings its own database, which is cleared out so that the program sees nothing
    // but the files of folder.
    for (const auto& entry : fs::directory_iterator(h.dir.path)) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path to = h.dir.path / entry.path().filename();
        // Links are tested first because status follows them and would throw on a link to itself;
        // they must also stay links for the program to meet the same case. A pipe is made anew,
        // since fs::copy reports an error for one.
        if (entry.is_symlink()) fs::copy_symlink(entry.path(), to);
        else if (entry.status().type() == fs::file_type::fifo) ::mkfifo(to.c_str(), 0644);
        else fs::copy(entry.path(), to, fs::copy_options::recursive);
    }
    // The directory must be set before startUp, which loads the index files from it and throws
    // FatalError when one cannot be loaded. An empty result means that the program started.
    h.p().files.directory = h.dir.path.string();
    try {
        h.startUp();
    } catch (const FatalError& e) {
        return std::string(errorMessage(e.code));
    }
    return "";
}

struct SpecialFile {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// Index files that are no plain file: check reports what the program would
// report, does not wait or read without end, and still gives its summary.
TEST_F(CheckTest, AnIndexFileThatIsNoPlainFileGetsTheProgramsOwnReport) {
    // The link to itself has its own file name as a relative target, so opening it runs into a
    // loop. The link to nothing points to a name that is not in the folder.
    const std::vector<SpecialFile> kinds = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a link to nothing", [](const fs::path& p) { fs::create_symlink("no-such-file", p); }},
    };
    for (const char* index : {"JSUM.BIN", "REFYR.BIN"}) {
        for (const SpecialFile& kind : kinds) {
            SCOPED_TRACE(std::string(index) + " as " + kind.name);
            TempFolder copy;
            const fs::path d = copy.path / "db";
            fs::copy(db, d);
            // The name has to be free, because creating a link or a pipe fails when it exists.
            fs::remove(d / index);
            kind.make(d / index);
            const std::string report = programReport(d);
            // Without a fatal error from the program there would be no message to compare with.
            ASSERT_FALSE(report.empty()) << "the program starts";
            const ToolRun run = runDb({"check", d.string()});
            EXPECT_EQ(run.status, 1);
            const std::string said = (d / index).string() + ": error: ";
            // A link whose target is missing counts as a missing file; the other four kinds exist
            // but cannot be opened as index files.
            const std::string expected = std::string(kind.name) == "a link to nothing"
                                             ? "no such file (the program stops with \"" + report + "\")"
                                             : "the program cannot open it: \"" + report + "\"";
            EXPECT_NE(run.err.find(said + expected), std::string::npos) << run.err;
            EXPECT_NE(run.out.find(d.string() + ": installed database, "), std::string::npos) << run.out;
        }
    }
}

// Page files that build would refuse, and one far larger than a page.
TEST_F(CheckTest, FlagsPagesBuildWouldRefuse) {
    const std::vector<std::tuple<const char*, std::string, std::string>> pages = {
        {"a line over 255 characters", "title\r\n" + std::string(300, 'x') + "\r\n\x1A",
         "@HB.OVL:2: error: the line has 300 characters; at most 255"},
        {"a control byte", "title\r\nbell \x07 here\r\n\x1A",
         "@HB.OVL:2: error: the line holds the control character 7"},
        {"a line past the screen's width", "title\r\n" + std::string(80, 'y') + "\r\n\x1A",
         "@HB.OVL:2: warning: the line has 80 characters; past 75"},
    };
    // The status is not compared, because the last case is a warning and not an error. Each round
    // overwrites @HB.OVL, so nothing needs restoring in between.
    for (const auto& [name, bytes, expected] : pages) {
        SCOPED_TRACE(name);
        writeFile(db / "@HB.OVL", bytes);
        const ToolRun run = runDb({"check", db.string()});
        EXPECT_NE(run.err.find(db.string() + "/" + expected), std::string::npos) << run.err;
    }
    // 3L << 30 is 3221225472, too large for a 32-bit int, hence the L. The size alone must rule
    // the file out, as the limit is 1048576 bytes.
    ASSERT_EQ(::truncate((db / "@HB.OVL").c_str(), 3L << 30), 0);  // sparse: nothing is written
    const ToolRun huge = runDb({"check", db.string()});
    EXPECT_NE(huge.err.find("@HB.OVL: error: is 3221225472 bytes; the tool reads page files of at most 1048576"),
              std::string::npos)
        << huge.err;
}

struct SourceFault {
    const char* name;
    std::function<void(const fs::path&)> apply;
    std::string expected;  // after the source folder's path
};

// A source folder is checked as build reads it, each error at its place.
TEST_F(CheckTest, ChecksASourceFolderWithoutBuilding) {
    const std::vector<SourceFault> faults = {
        {"an unknown descriptor",
         [](const fs::path& s) {
             std::string f = readFile(s / "findings.txt");
             // Four characters, the length of MATH, are replaced, so the list becomes "ALGEBRA,
             // AGE 9".
             f.replace(f.find("MATH, AGE 9"), 4, "ALGEBRA");
             writeFile(s / "findings.txt", f);
         },
         "/findings.txt:6: error: unknown descriptor term \"ALGEBRA\""},
        {"an id too long",
         [](const fs::path& s) {
             std::string f = readFile(s / "findings.txt");
             f.replace(f.find("id: 02"), 6, "id: 00002");
             writeFile(s / "findings.txt", f);
         },
         "/findings.txt:10: error: id \"00002\" has 5 characters; at most 4"},
        {"a character outside the code page",
         [](const fs::path& s) { writeFile(s / "pages" / "HA.txt", "Title\nA \xE2\x80\x94 dash\n"); },
         "/pages/HA.txt:2:3: error: the character U+2014"},
        {"no references", [](const fs::path& s) { fs::remove(s / "references.txt"); },
         "/references.txt: error: no such file"},
        {"a missing page", [](const fs::path& s) { fs::remove(s / "pages" / "SD.txt"); },
         "/pages/SD.txt: error: no such file; every page of the database is needed"},
        {"a pipe for findings.txt",
         [](const fs::path& s) {
             fs::remove(s / "findings.txt");
             ASSERT_EQ(::mkfifo((s / "findings.txt").c_str(), 0644), 0);
         },
         "/findings.txt: error: is not a regular file"},
    };
    for (const SourceFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        TempFolder copy;
        writeSmallSource(copy.path / "src");
        fault.apply(copy.path / "src");
        const ToolRun run = runDb({"check", (copy.path / "src").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find((copy.path / "src").string() + fault.expected), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(": source folder, "), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(copy.path / "db")) << "check builds nothing";
    }
    // tmp.path holds src and db as subfolders but is itself neither kind of folder.
    const ToolRun neither = runDb({"check", tmp.path.string()});
    EXPECT_EQ(neither.status, 1);
    EXPECT_NE(neither.err.find("neither a source folder"), std::string::npos) << neither.err;
}

// A source file that cannot be read is one error: none of the checks that
// need what it holds ("holds no findings", a reference letter without a
// year, an empty page) is made without it, in check and in build alike.
TEST_F(CheckTest, AnUnreadableSourceFileIsOneError) {
    // 4L << 20 is 4194304, the limit, so one byte more is the smallest size that is refused.
    // truncate extends an existing file and does not create one.
    const auto oversize = [](const fs::path& f) { ASSERT_EQ(::truncate(f.c_str(), (4L << 20) + 1), 0); };
    const auto pipe = [](const fs::path& f) {
        fs::remove(f);
        ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
    };
    const std::string over = ": error: is 4194305 bytes; the tool reads files of at most 4194304\n";
    const std::vector<std::tuple<const char*, std::function<void(const fs::path&)>, std::string>> files = {
        {"findings.txt", oversize, over},
        {"references.txt", oversize, over},
        {"pages/HB.txt", oversize, over},
        {"pages/HG.txt", oversize, over},  // a page of its own instead of the one made from the references
        {"references.txt", pipe, ": error: is not a regular file (a pipe, socket or device); not read\n"},
    };
    for (const auto& [name, apply, expected] : files) {
        SCOPED_TRACE(name);
        TempFolder copy;
        const fs::path src = copy.path / "src";
        writeSmallSource(src);
        // HG.txt has to exist for the case that enlarges it. The other cases get it too, where it
        // is a valid page and adds no error.
        writeFile(src / "pages" / "HG.txt", "References\nB 1979\n");
        apply(src / name);
        const ToolRun checked = runDb({"check", src.string()});
        EXPECT_EQ(checked.status, 1);
        // The whole error output is compared, not searched, so a follow-up error from a check that
        // lacked its input would fail the test.
        EXPECT_EQ(checked.err, (src / name).string() + expected);
        EXPECT_NE(checked.out.find(", 1 error, 0 warnings\n"), std::string::npos) << checked.out;
        const ToolRun built = runDb({"build", src.string(), (copy.path / "db").string()});
        EXPECT_EQ(built.status, 1);
        // build prints the same single error and adds its refusal, which counts 1 error and names
        // the destination as unchanged.
        EXPECT_EQ(built.err, (src / name).string() + expected + "quendar-db: build refused (1 error); " +
                                 (copy.path / "db").string() + " is unchanged\n");
    }
}

}  // namespace
}  // namespace quendar::db::testing
