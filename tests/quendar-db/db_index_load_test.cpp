// quendar-db reads the index files with the program's own loader: a file the
// program refuses is named with the program's message.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "database/memory_image.h"

namespace quendar::db::testing {
namespace {

// Builds a small database, spoils or removes one of its files as the case says, and checks that
// search and count both refuse it with status 1, nothing on the output and one exact message that
// names the file. The table in loadCases() becomes one test per row, and each test works in a
// temporary folder of its own, so no damage carries over to the next.
struct LoadCase {
    const char* name;
    const char* file;
    std::string bytes;  // empty: the file is removed
    const char* message;
};

std::vector<std::int16_t> summaryOf(std::int16_t total) {
    std::vector<std::int16_t> words(38, 0);
    words[0] = total;
    return words;
}

// 821 is one above the limit of 820, and -3 would slip past a check of the upper limit alone. In
// the short index, 200 words of 16 bits take 400 bytes, so its first 150 cannot hold them all.
const std::vector<LoadCase>& loadCases() {
    static const std::vector<LoadCase> cases = {
        {"missing summary", "JSUM.BIN", "", "JSUM.BIN: File not found"},
        {"summary of another kind", "JSUM.BIN", "not an image", "JSUM.BIN: Bad file mode"},
        {"count above the index", "JSUM.BIN", memoryImage(summaryOf(821)),
         "JSUM.BIN: the database claims 821 findings; it holds at most 820"},
        {"negative count", "JSUM.BIN", memoryImage(summaryOf(-3)),
         "JSUM.BIN: the database claims -3 findings; it holds at most 820"},
        {"missing index", "JINT.BIN", "", "JINT.BIN: File not found"},
        {"index cut short", "JINT.BIN", memoryImage(std::vector<std::int16_t>(200, 1)).substr(0, 150),
         "JINT.BIN: Input past end"},
        {"years of another kind", "REFYR.BIN", std::string(1, '\0'), "REFYR.BIN: Bad file mode"},
    };
    return cases;
}

// GoogleTest finds this by its name and shows the case's name in place of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

struct IndexLoadTest : ::testing::TestWithParam<LoadCase> {};

TEST_P(IndexLoadTest, SearchAndCountNameTheFileAndTheProgramsMessage) {
    const LoadCase& c = GetParam();
    TempFolder tmp;
    writeSmallSource(tmp.path / "src");
    ASSERT_EQ(runDb({"build", (tmp.path / "src").string(), (tmp.path / "db").string()}).status, 0);
    const fs::path file = tmp.path / "db" / c.file;
    if (c.bytes.empty()) fs::remove(file);
    else writeFile(file, c.bytes);
    const std::string expected = "quendar-db: " + (tmp.path / "db").string() + "/" + c.message + "\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"search", (tmp.path / "db").string(), "math"},
                                                 std::vector<std::string>{"count", (tmp.path / "db").string()}}) {
        const ToolRun run = runDb(args, "math\n");
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, expected) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Files, IndexLoadTest, ::testing::ValuesIn(loadCases()), [](const auto& named) {
    std::string name = named.param.name;
    // GoogleTest takes only letters, digits and underscores in a test name, so "negative count"
    // becomes "negative_count". Two cases must not end up with the same name.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
}  // namespace quendar::db::testing
