// Escaping, and the frame every page shares.
#include <gtest/gtest.h>

#include "web/pages/html.h"

namespace quendar::web {
namespace {

// The input is taken as plain text, so an "&amp;" already in it is escaped once more and shows on
// the page as it was typed.
TEST(Html, EscapesEveryCharacterThatMeansSomething) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& [text, html] : cases) EXPECT_EQ(escapeHtml(text), html);
}

TEST(Html, ADatabaseTextComesAsUtf8WithItsControlCharactersVisible) {
    // Byte 0x82 is "é" in code page 437 and becomes the two UTF-8 bytes C3 A9. The markup after it
    // is escaped as well.
    EXPECT_EQ(databaseHtml("caf\x82 <b>"), "caf\xC3\xA9 &lt;b&gt;");
    // A control character comes out as a visible backslash, "x" and two hex digits, not as the raw
    // byte.
    EXPECT_EQ(databaseHtml("bell\x07 escape\x1b[2J"), "bell\\x07 escape\\x1b[2J");
}

TEST(Html, TheFrameHasItsLanguageSkipLinkLandmarksAndEscapedTitle) {
    PageFrame f;
    f.title = "3 findings for <MATH>";
    f.styleHref = "/search-1.css";
    f.organisation = "Office & Co";
    // Decides which navigation link carries aria-current.
    f.place = Place::Descriptors;
    f.main = "<h1>x</h1>";
    const std::string page = htmlDocument(f);
    // Each part is looked for anywhere in the page, so their order is not checked.
    for (const char* part :
         {"<html lang=\"en\">", "<title>3 findings for &lt;MATH&gt;</title>", "<a class=\"skip\" href=\"#main\">",
          "<header>", "<nav aria-label=\"Site\">", "<main id=\"main\">\n<h1>x</h1></main>", "<footer>",
          "Office &amp; Co", "href=\"/search/descriptors\" aria-current=\"page\"", "<a href=\"/\">Terminal",
          "<link rel=\"stylesheet\" href=\"/search-1.css\">"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    // The shared frame carries no script element and no inline style attribute.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("style=\""), std::string::npos);
}

}  // namespace
}  // namespace quendar::web
