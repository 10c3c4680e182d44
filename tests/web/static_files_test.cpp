// How the page's files are answered: the content coding by Accept-Encoding,
// the caching of hashed and revalidated files, 304 for a known ETag, and
// nothing served that the file table does not name.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "web/http/static_files.h"

namespace quendar::web {
namespace {

namespace fs = std::filesystem;

// Lays out a small built page in a temporary folder and checks what answerStatic replies to
// requests for it. The fixture writes the files and the table files.txt, and its get method passes
// the folder, the font's path and the request's headers on to answerStatic. Two tests call the
// helpers chooseEncoding and etagMatches directly, as they need no files. The remaining tests
// compare status, body, tag and caching, and some change the folder between requests to see
// whether the next answer follows.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// An answer without a body reads as an empty string, so a 304 can be compared like the others.
std::string bodyOf(const StaticAnswer& answer) { return answer.body ? *answer.body : std::string(); }

// A built page in a folder of its own: a hashed script with both compressed
// copies, index.html with gzip only, a style sheet with none.
class StaticFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quendar-static-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The copies are not really compressed. Each holds a different text, so the body alone
        // shows which one was picked.
        writeFile(root / "app.0123456789abcdef.js", "plain script");
        writeFile(root / "app.0123456789abcdef.js.gz", "gzip script");
        writeFile(root / "app.0123456789abcdef.js.br", "brotli script");
        writeFile(root / "index.html", "<!doctype html>");
        writeFile(root / "index.html.gz", "gzip page");
        writeFile(root / "style.fedcba9876543210.css", "body {}");
        // This file exists so that a 404 for /secret can only come from the table not naming it.
        writeFile(root / "secret", "not to be served");
        writeFile(root / "font.ttf", "font bytes");
        // A row holds the request path, the file under the root, the tag, the caching rule, the
        // codings on offer ("-" for none) and the content type. The type takes the rest of the
        // line, since it may contain a space, as in "text/javascript; charset=utf-8".
        writeFile(root / "files.txt",
                  "/app.0123456789abcdef.js app.0123456789abcdef.js 0123456789abcdef immutable gzip,br "
                  "text/javascript; charset=utf-8\n"
                  "/ index.html 1111222233334444 revalidate gzip text/html; charset=utf-8\n"
                  "/style.fedcba9876543210.css style.fedcba9876543210.css fedcba9876543210 immutable - "
                  "text/css; charset=utf-8\n"
                  "/up ../secret 0000 revalidate - text/plain\n"
                  "/hidden .secret 0000 revalidate - text/plain\n");
    }
    void TearDown() override { fs::remove_all(root); }

    // An empty accept or ifNoneMatch stands for a request without that header.
    StaticAnswer get(std::string_view target, std::string_view accept = "", std::string_view ifNoneMatch = "") {
        return answerStatic(target, accept, ifNoneMatch, root.string(), (root / "font.ttf").string());
    }

    fs::path root;
};

TEST(ChooseEncodingTest, BrotliBeforeGzipAndNeitherWhereRefused) {
    struct Case {
        const char* accept;
        const char* available;
        const char* chosen;
    };
    // An empty choice means the plain file. A quality of 0 refuses a coding, so "br;q=0,
    // gzip;q=0.5" gives gzip though br is available. The star speaks for codings not named, so "*,
    // br;q=0" gives gzip too. Names are matched in either case, and a quality that cannot be read
    // counts as a refusal.
    const Case cases[] = {
        {"gzip, deflate, br, zstd", "gzip,br", "br"},
        {"gzip, deflate", "gzip,br", "gzip"},
        {"br", "gzip", ""},
        {"", "gzip,br", ""},
        {"identity", "gzip,br", ""},
        {"br;q=0, gzip;q=0.5", "gzip,br", "gzip"},
        {"BR;Q=1", "gzip,br", "br"},
        {"*", "gzip,br", "br"},
        {"*;q=0", "gzip,br", ""},
        {"*, br;q=0", "gzip,br", "gzip"},
        {"gzip;q=0.000", "gzip", ""},
        {"gzip;q=nonsense", "gzip", ""},
        {"br", "-", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseEncoding(c.accept, c.available), c.chosen) << c.accept << " of " << c.available;
}

TEST(EtagMatchesTest, ListsWeakTagsAndTheStar) {
    EXPECT_TRUE(etagMatches("\"abc\"", "\"abc\""));
    // The W/ prefix is ignored, as HTTP asks for weak comparison in If-None-Match.
    EXPECT_TRUE(etagMatches("\"x\", W/\"abc\"", "\"abc\""));
    EXPECT_TRUE(etagMatches("*", "\"abc\""));
    EXPECT_FALSE(etagMatches("", "\"abc\""));
    // A tag has to match as a whole, quotes included: neither the longer "abc-br" nor a bare abc
    // will do.
    EXPECT_FALSE(etagMatches("\"abc-br\"", "\"abc\""));
    EXPECT_FALSE(etagMatches("abc", "\"abc\""));
}

TEST_F(StaticFilesTest, AHashedFileIsSentCompressedAsAcceptedAndKeptForAYear) {
    const StaticAnswer br = get("/app.0123456789abcdef.js", "gzip, deflate, br");
    EXPECT_EQ(br.status, 200);
    EXPECT_EQ(bodyOf(br), "brotli script");
    EXPECT_EQ(br.contentEncoding, "br");
    EXPECT_EQ(br.contentType, "text/javascript; charset=utf-8");
    // The 31536000 seconds are 365 days of 86400. A file may be kept that long because its name
    // carries a hash, so changed contents come under a new path.
    EXPECT_EQ(br.cacheControl, "public, max-age=31536000, immutable");
    // The body depends on Accept-Encoding, and a cache that was not told so could hand brotli
    // bytes to a client that cannot read them.
    EXPECT_TRUE(br.varies);
    const StaticAnswer gz = get("/app.0123456789abcdef.js", "gzip");
    EXPECT_EQ(bodyOf(gz), "gzip script");
    EXPECT_EQ(gz.contentEncoding, "gzip");
    const StaticAnswer plain = get("/app.0123456789abcdef.js");
    EXPECT_EQ(bodyOf(plain), "plain script");
    EXPECT_EQ(plain.contentEncoding, "");
    // Each coding is its own representation, with its own tag.
    EXPECT_NE(br.etag, gz.etag);
    EXPECT_NE(gz.etag, plain.etag);
    // The plain file's tag is the one from its table row, put in quotes.
    EXPECT_EQ(plain.etag, "\"0123456789abcdef\"");
}

TEST_F(StaticFilesTest, IndexIsRevalidatedAndAKnownTagGetsNotModified) {
    // Brotli is accepted as well, but the row for / offers only gzip, so gzip is sent.
    const StaticAnswer first = get("/", "gzip, br");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(bodyOf(first), "gzip page");
    EXPECT_EQ(first.contentEncoding, "gzip");
    EXPECT_EQ(first.cacheControl, "no-cache");
    const StaticAnswer again = get("/", "gzip, br", first.etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(bodyOf(again), "");
    // A 304 has no body but repeats the tag, the caching rule and the varying, so the client's
    // stored copy keeps the right headers.
    EXPECT_EQ(again.etag, first.etag);
    EXPECT_EQ(again.cacheControl, "no-cache");
    EXPECT_TRUE(again.varies);
    // The tag of another coding is no match: the bytes would differ.
    EXPECT_EQ(get("/", "", first.etag).status, 200);
    EXPECT_EQ(get("/", "gzip", "\"0000\"").status, 200);
}

TEST_F(StaticFilesTest, AFileWithoutCompressedCopiesDoesNotVary) {
    const StaticAnswer css = get("/style.fedcba9876543210.css", "gzip, br");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(bodyOf(css), "body {}");
    EXPECT_EQ(css.contentEncoding, "");
    // With no codings on offer, each client gets the same bytes and a cache needs only one copy.
    EXPECT_FALSE(css.varies);
}

TEST_F(StaticFilesTest, OnlyWhatTheTableNamesIsServedAndNothingOutsideTheRoot) {
    // The .gz and .br files are on disk and back other answers, yet asking for them by name fails
    // because no row has that path.
    for (const char* target : {"/secret", "/files.txt", "/index.html.gz", "/app.js", "/up", "/hidden", "/../secret",
                               "/app.0123456789abcdef.js.br", ""})
        EXPECT_EQ(get(target, "gzip, br").status, 404) << target;
    // The requests above have already used the table, so this also shows that a remembered table
    // is not served from once its file is gone.
    fs::remove(root / "files.txt");
    EXPECT_EQ(get("/").status, 404);
}

TEST_F(StaticFilesTest, AListedFileThatIsGoneIsNotFound) {
    // The table still offers br for this path. The answer is then 404 and not the plain file,
    // while gzip, whose copy is still there, goes on working.
    fs::remove(root / "app.0123456789abcdef.js.br");
    EXPECT_EQ(get("/app.0123456789abcdef.js", "br").status, 404);
    EXPECT_EQ(get("/app.0123456789abcdef.js", "gzip").status, 200);
}

// Each file is read once and its one copy shared by every answer, until it
// is replaced: then its new bytes are served.
TEST_F(StaticFilesTest, AFileIsReadOnceAndAgainOnlyOnceChanged) {
    const StaticAnswer first = get("/style.fedcba9876543210.css");
    const StaticAnswer second = get("/style.fedcba9876543210.css");
    ASSERT_TRUE(first.body && second.body);
    // Comparing the pointers, not the texts, is what proves that the second answer did not read
    // the file again.
    EXPECT_EQ(first.body.get(), second.body.get()) << "one copy in memory";
    // Writing under another name and renaming puts the new file in place in one step, so a
    // half-written style sheet is never seen under the served name.
    writeFile(root / "style.fedcba9876543210.css.new", "body { color: black }");
    fs::rename(root / "style.fedcba9876543210.css.new", root / "style.fedcba9876543210.css");
    EXPECT_EQ(bodyOf(get("/style.fedcba9876543210.css")), "body { color: black }");
    EXPECT_EQ(bodyOf(first), "body {}") << "an answer on its way keeps the bytes it was given";
    writeFile(root / "files.txt", "/other.css style.fedcba9876543210.css fedcba9876543210 immutable - text/css\n");
    EXPECT_EQ(get("/style.fedcba9876543210.css").status, 404) << "a new file table is read too";
    EXPECT_EQ(get("/other.css").status, 200);
}

TEST_F(StaticFilesTest, TheFontIsRevalidatedByItsTag) {
    // No table row names this path: the bytes come from the font path that get passes separately.
    const StaticAnswer font = get("/font/terminal.ttf", "gzip, br");
    EXPECT_EQ(font.status, 200);
    EXPECT_EQ(bodyOf(font), "font bytes");
    EXPECT_EQ(font.contentType, "font/ttf");
    EXPECT_EQ(font.cacheControl, "no-cache");
    // The tag came from a request that accepted gzip and br and still matches without them, since
    // the font has a single representation.
    EXPECT_EQ(get("/font/terminal.ttf", "", font.etag).status, 304);
    // The new text has another length, so the file's size changes even if both writes fall within
    // one tick of its modification time.
    writeFile(root / "font.ttf", "another font, longer");
    EXPECT_EQ(get("/font/terminal.ttf", "", font.etag).status, 200);
    fs::remove(root / "font.ttf");
    EXPECT_EQ(get("/font/terminal.ttf").status, 404);
}

}  // namespace
}  // namespace quendar::web
