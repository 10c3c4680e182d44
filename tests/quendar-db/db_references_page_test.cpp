// The references page made from references.txt: every shown line ends before
// column 80 of the screen and the printer, and the page reads back.
#include <gtest/gtest.h>

#include "results/references_page.h"

namespace quendar::db {
namespace {

TEST(ReferencesPage, EveryShownLineFitsBeforeColumn80AndReadsBack) {
    std::vector<SourceReference> refs;
    const std::string words =
        "Tolvane Survey Report 08-W-02: Writing Achievement, 1969-70 to 1973-74, with a Look at the Essays "
        "of Nine-, Thirteen- and Seventeen-Year-Olds. Tolvane Survey Office, Marlow Bay, 1977.";
    for (char c : std::string("ABCabc")) {
        SourceReference r;
        r.letter = c;
        r.year = 1977;
        r.citation = words;
        refs.push_back(r);
    }
    const PageLines page = makeReferencesPage(refs);
    for (std::size_t i = 1; i < page.size(); ++i) EXPECT_LE(page[i].size(), 75u) << "line " << i + 1 << ": " << page[i];
    const auto back = readReferencesPage(page);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), refs.size());
    EXPECT_EQ((*back)[0].citation, words);
}

}  // namespace
}  // namespace quendar::db
