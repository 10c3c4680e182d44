// quendar-db dump and generate: build, dump and build again gives the same
// bytes, on a small source, on the generated 820-finding database and on the
// sample; the generator is reproducible and its texts wrap cleanly.
#include <gtest/gtest.h>

#include <functional>

#include "db_fixture.h"

namespace quendar::db::testing {
namespace {

// build SRC -> db1, dump db1 -> out, build out -> db2; the two databases must be equal.
void expectRoundTrip(const fs::path& src, const fs::path& work) {
    // The callers look into db1, out and db2 under these names afterwards. A failed ASSERT leaves
    // only this helper, so the caller still goes on to its own checks.
    const fs::path db1 = work / "db1", out = work / "out", db2 = work / "db2";
    ToolRun run = runDb({"build", src.string(), db1.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    run = runDb({"dump", db1.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = runDb({"build", out.string(), db2.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto first = folderContents(db1);
    // A fixed count of files keeps two empty or equally incomplete folders from passing as equal.
    EXPECT_EQ(first.size(), 16u);
    EXPECT_TRUE(first == folderContents(db2));
}

TEST(RoundTrip, SmallSourceGivesTheSameBytesAndItsOwnSourceForm) {
    TempFolder tmp;
    writeSmallSource(tmp.path / "src");
    expectRoundTrip(tmp.path / "src", tmp.path);

    // The dump is the canonical form: abbreviations in id order, and the
    // references page left to build because it can be made again.
    const std::string findings = readFile(tmp.path / "out" / "findings.txt");
    EXPECT_NE(findings.find("descriptors: READING, PERFORM, AGE 13, FEMALE\n"), std::string::npos) << findings;
    // A long text is wrapped, and each further line starts with two blanks that mark it as a
    // continuation.
    EXPECT_NE(findings.find("text: Nine-year-olds answered most of the computation items correctly, and\n"
                            "  more of them did so than in the earlier assessment.\n"),
              std::string::npos);
    // A finding without a page keeps its field, written with nothing after the colon.
    EXPECT_NE(findings.find("page:\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp.path / "out" / "pages" / "HG.txt"));
    EXPECT_NE(readFile(tmp.path / "out" / "references.txt").find("a 1981 Tolvane Survey Report 12-RE-02"),
              std::string::npos);

    // A second dump of the rebuilt database is the same source again.
    ASSERT_EQ(runDb({"dump", (tmp.path / "db2").string(), (tmp.path / "out2").string()}).status, 0);
    EXPECT_TRUE(folderContents(tmp.path / "out") == folderContents(tmp.path / "out2"));
}

TEST(RoundTrip, ABlanksInTextsAndAReferencesPageOfItsOwnSurvive) {
    TempFolder tmp;
    const fs::path src = tmp.path / "src";
    writeSmallSource(src);
    std::string findings = smallFindings;
    // The 14 is the length of "Reading scores". If the small source no longer held these words,
    // find would give npos and replace would throw, so the test cannot pass without the blanks.
    findings.replace(findings.find("Reading scores"), 14, "Reading  scores   (two and three blanks)");
    writeFile(src / "findings.txt", findings);
    // This page cannot be made again from references.txt, so the dump has to write it out, unlike
    // in the test above where HG.txt is left out.
    writeFile(src / "pages" / "HG.txt", "References\n\n  B is the mathematics report.\n");
    expectRoundTrip(src, tmp.path);
    EXPECT_EQ(readFile(tmp.path / "out" / "pages" / "HG.txt"), "References\n\n  B is the mathematics report.\n");
    // Looks in the rebuilt database itself, since the blanks must survive in the record and not
    // just in the source text.
    EXPECT_NE(readFile(tmp.path / "db2" / "DBFIND.DAT").find("Reading  scores   (two"), std::string::npos);
}

TEST(RoundTrip, GeneratedFullDatabase) {
    TempFolder tmp;
    const fs::path gen = tmp.path / "gen";
    ToolRun run = runDb({"generate", gen.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    expectRoundTrip(gen, tmp.path);
    // One record of 256 bytes for each of the 820 findings, 209920 bytes in all.
    EXPECT_EQ(readFile(tmp.path / "db1" / "DBFIND.DAT").size(), 820u * 256u);

    run = runDb({"check", (tmp.path / "db1").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "generated texts wrap cleanly";
    EXPECT_NE(run.out.find("820 findings, 0 errors, 0 warnings"), std::string::npos) << run.out;

    // Same seed, same files; another seed, other findings.
    ASSERT_EQ(runDb({"generate", (tmp.path / "again").string(), "--seed", "1"}).status, 0);
    // The first folder was generated without --seed, so this also holds the default seed to 1.
    EXPECT_TRUE(folderContents(gen) == folderContents(tmp.path / "again"));
    ASSERT_EQ(runDb({"generate", (tmp.path / "other").string(), "--seed", "2", "--findings", "50"}).status, 0);
    EXPECT_NE(readFile(gen / "findings.txt"), readFile(tmp.path / "other" / "findings.txt"));
}

TEST(RoundTrip, SampleDatabase) {
    const fs::path sample = fs::path(QUENDAR_SOURCE_DIR) / "data" / "sample";
    if (!fs::exists(sample / "findings.txt")) GTEST_SKIP() << "no data/sample yet";
    TempFolder tmp;
    expectRoundTrip(sample, tmp.path);
    const ToolRun run = runDb({"check", (tmp.path / "db1").string()});
    // Only the status counts here; the generated database above must also leave the error output
    // empty.
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Dump, RefusesADatabaseThatFailsItsCheckOrCannotBeWrittenBack) {
    TempFolder tmp;
    writeSmallSource(tmp.path / "src");
    const fs::path db = tmp.path / "db";
    ASSERT_EQ(runDb({"build", (tmp.path / "src").string(), db.string()}).status, 0);

    std::string records = readFile(db / "DBFIND.DAT");
    // Four bytes replace four, so every record stays at its place in the file and the leading
    // blanks are the only damage.
    records.replace(10, 4, "  Ni");  // the text of finding 1 now begins with blanks
    writeFile(db / "DBFIND.DAT", records);
    ToolRun run = runDb({"dump", db.string(), (tmp.path / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("finding 1: the text begins with a blank, which the source form cannot hold"),
              std::string::npos)
        << run.err;
    // The refusal has to come before anything is written: not even an empty destination folder may
    // be left.
    EXPECT_FALSE(fs::exists(tmp.path / "out"));

    // The cut falls on a record boundary: 256 bytes are one whole record, so what is wrong is the
    // number of records, 1 for 2 findings, and not a torn one.
    writeFile(db / "DBFIND.DAT", records.substr(0, 256));
    run = runDb({"dump", db.string(), (tmp.path / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds 1 records; each of the 2 findings needs one"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(tmp.path / "out"));
}

// dump and generate write a source folder only where there is none, into
// an empty one, or over one that the tool wrote and nobody changed since.
TEST(Dump, WritesOverNoFolderItDidNotWrite) {
    TempFolder tmp;
    const fs::path src = tmp.path / "src", db = tmp.path / "db", out = tmp.path / "out";
    writeSmallSource(src);
    ASSERT_EQ(runDb({"build", src.string(), db.string()}).status, 0);
    struct Case {
        std::string name;
        std::function<void()> prepare;  // makes `out` what the case needs
        int status;
        // Part of the expected message, looked for only when status is not 0.
        std::string err;
    };
    // The lambdas hold db and out by reference and run later, in the loop below, so both paths
    // must outlive this table.
    const std::vector<Case> cases = {
        {"no folder", [] {}, 0, ""},
        {"an empty folder", [&] { fs::create_directory(out); }, 0, ""},
        {"a dump",
         [&] {
             runDb({"dump", db.string(), out.string()});
         },
         0, ""},
        {"a generated folder",
         [&] {
             // Each command may replace what the other wrote: this case runs dump over a generated
             // folder, and the one before it runs generate over a dump.
             runDb({"generate", out.string(), "--findings", "3"});
         },
         0, ""},
        {"a source written by hand", [&] { writeSmallSource(out); }, 1,
         "no .quendar-db.json says that the tool wrote them"},
        {"a dump edited since",
         [&] {
             runDb({"dump", db.string(), out.string()});
             // The names of the files stay the same, so the change can be noticed only from what
             // the file holds.
             writeFile(out / "findings.txt", readFile(out / "findings.txt") + "# a comment of mine\n");
         },
         1, "\"findings.txt\" was changed after the tool wrote it"},
        {"a dump with a file added",
         [&] {
             runDb({"dump", db.string(), out.string()});
             // The added file lies in a subfolder, so a look at the top level alone would miss it.
             writeFile(out / "pages" / "NOTES.txt", "mine");
         },
         1, "holds \"pages/NOTES.txt\", which the tool did not write"},
        {"a dump whose marker is not the tool's",
         [&] {
             runDb({"dump", db.string(), out.string()});
             // A marker that cannot be read counts as none: the expected message is the one for a
             // source written by hand, though the other files are the tool's.
             writeFile(out / ".quendar-db.json", "not JSON");
         },
         1, "no .quendar-db.json says"},
    };
    for (const Case& c : cases) {
        // A std::string and not the literal's pointer, so that == below compares the text and +
        // can join it.
        for (const std::string command : {"dump", "generate"}) {
            SCOPED_TRACE(command + " over " + c.name);
            // Cleared and prepared anew for each command, as a successful dump would otherwise
            // leave generate a different folder from the one the case describes.
            fs::remove_all(out);
            c.prepare();
            // Only the refused cases use this copy, and in those the folder exists; the empty map
            // stands in for the case with no folder.
            const auto before = fs::exists(out) ? folderContents(out) : std::map<std::string, std::string>{};
            const ToolRun run = command == "dump" ? runDb({"dump", db.string(), out.string()})
                                                  : runDb({"generate", out.string(), "--findings", "2"});
            EXPECT_EQ(run.status, c.status) << run.err;
            if (c.status == 0) {
                EXPECT_TRUE(fs::exists(out / "findings.txt"));
                // check takes a source folder as well as a database, so this shows that what was
                // written is a complete source.
                EXPECT_EQ(runDb({"check", out.string()}).status, 0);
            } else {
                EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
                // Compares the files' contents and not just their names, so a refusal that had
                // already rewritten one file would fail here.
                EXPECT_EQ(folderContents(out), before) << "the folder was changed";
            }
        }
    }
}

}  // namespace
}  // namespace quendar::db::testing
