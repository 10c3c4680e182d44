// Typed lines of descriptor terms and the ids they give, and the rule by
// which a term is read as a number.
#include "search/terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "search/catalogue.h"

namespace quendar {
namespace {

using Ids = std::vector<std::int16_t>;

// Joins `times` copies of `item` with commas. `tail` is added as it stands, so the caller supplies
// its comma: repeated("1", 25, ",2") is twenty-five ones and then a 2 as term 26.
std::string repeated(const std::string& item, int times, const std::string& tail = "") {
    std::string s;
    for (int k = 0; k < times; ++k) s += (k ? "," : "") + item;
    return s + tail;
}

// Gives "1,2,...,n" with no comma at the end; the typed counterpart of oneTo below.
std::string numbersOneTo(int n) {
    std::string s;
    for (int k = 1; k <= n; ++k) s += (k > 1 ? "," : "") + std::to_string(k);
    return s;
}

Ids oneTo(int n) {
    Ids ids;
    for (int k = 1; k <= n; ++k) ids.push_back(static_cast<std::int16_t>(k));
    return ids;
}

// One typed line and the ids expected from it. The vectors are compared whole, so the order of
// typing and the dropping of repeats are checked as well.
struct LineCase {
    std::string line;
    Ids ids;
};

TEST(ParseDescriptorTerms, TypedLines) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    // Two cases show that the limit of 20 counts terms, not just ids found: after twenty-five ones
    // the 2 is never reached, though only one id was taken, and after twenty commas the 5 is term
    // 21 behind twenty empty ones. A trailing blank is harmless to a number ("7 " is 7) but spoils
    // a name ("MATH " matches nothing). Numbers outside 1 to 37, with either sign, give no id.
    const LineCase cases[] = {
        {"", {}},
        {",", {}},
        {"   ", {}},
        {"reading, math", {1, 2}},
        {"math, MTH, 2, mathematics", {2}},
        {"math, -math", {2, -2}},
        {"AGE 9", {14}},
        {"a9", {14}},
        {"9", {9}},
        {"-MATH", {-2}},
        {"-mathematics", {-2}},
        {"-5", {-5}},
        {"- math", {}},
        {"--5", {}},
        {"+5", {5}},
        {"+MATH", {}},
        {" 7", {7}},
        {"7 ", {7}},
        {"MATH ", {}},
        {"read", {}},
        {"0", {}},
        {"-0", {}},
        {"38", {}},
        {"-38", {}},
        {"99999", {}},
        {"-32768", {}},
        {"0,-0,38,-38,99999,-32768", {}},
        {"12abc", {12}},
        {"5.5", {6}},
        {"&h1f", {31}},
        {"PAR<HS, <hs, >HS, hs", {27, 29, 28}},
        {"se, ne, ol", {19, 20, 37}},
        {"OTH LANG", {37}},
        {"comparision data", {12}},
        {"comparison data", {}},
        {"comparison", {12}},
        {numbersOneTo(21), oneTo(20)},
        {repeated("1", 25, ",2"), {1}},
        {std::string(20, ',') + "5", {}},
        {"math,", {2}},
        // A few more that follow from the same rules.
        {"math,,read,-", {2}},
        {"-age 9, age 9", {-14, 14}},
        {"\tmath", {}},    // a tab is not a leading blank
        {"  -ol", {-37}},  // leading blanks go before the sign is seen
        {"-37, 37, -37", {-37, 37}},
        {"&HFFFF", {-1}},  // the 16-bit pattern of -1
        {"&h10001", {}},   // more than 16 bits: a large value, then no name
        {"5%", {5}},
        {"1e1", {10}},
        {"37.49999999999999999", {37}},  // rounded on its digits, not first read as 37.5
    };
    // The line is printed in quotes because some cases differ only in leading or trailing blanks.
    for (const LineCase& c : cases) {
        EXPECT_EQ(parseDescriptorTerms(catalogue, maxDescriptors, c.line), c.ids) << '"' << c.line << '"';
    }
}

TEST(ParseDescriptorTerms, NeverMoreThanTwentyIds) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    std::string line;
    // Builds 74 terms, "1,-1,2,-2,...", each a valid id of its own since the sign makes it
    // distinct. The cut after 20 therefore falls between -10 and 11.
    for (int k = 1; k <= 37; ++k) line += std::to_string(k) + ",-" + std::to_string(k) + ",";
    const Ids ids = parseDescriptorTerms(catalogue, maxDescriptors, line);
    EXPECT_EQ(ids, (Ids{1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8, 9, -9, 10, -10}));
}

TEST(ParseDescriptorTerms, AHugeLineIsHandled) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    // Two oversized terms that give no id stand before a good one: neither may end the parsing, so
    // math must still come out as 2.
    const std::string line = std::string(100000, '9') + "," + std::string(5000, 'x') + ",math";
    EXPECT_EQ(parseDescriptorTerms(catalogue, maxDescriptors, line), (Ids{2}));
}

// `value` is a double because results may lie far outside 16 bits, as 65536 and 1E38 do.
struct NumberCase {
    const char* term;
    double value;
};

// Results are whole numbers after rounding, so exact comparison is right. Negative zero equals 0
// here, so "-5E-2" does not check the sign of its zero.
TEST(ReadNumber, Rule) {
    // The cases just below a half guard against converting to double before rounding:
    // 24999999999999999E-16 is 2.4999999999999999, whose nearest double is 2.5, and that would
    // round to 3 instead of 2.
    const NumberCase cases[] = {
        // Digits, blanks anywhere, signs.
        {"12", 12},
        {"1 2", 12},
        {"- 5", -5},
        {"+5", 5},
        {" \t\n7", 7},
        {"7 ", 7},
        {"1\t2\n3", 123},
        // Stops at the first character that cannot continue.
        {"12ABC", 12},
        {"5-3", 5},
        {"1.2.3", 1},
        {"--5", 0},
        {"+-5", 0},
        {"5+", 5},
        // No digit: 0.
        {"", 0},
        {"-", 0},
        {"+", 0},
        {".", 0},
        {"AGE 9", 0},
        {"-MATH", 0},
        {"DF", 0},
        {"E5", 0},
        {".E5", 0},
        // Point, exponents, type marks.
        {"1E1", 10},
        {"1D2", 100},
        {"1e1", 10},
        {"2.5E+1", 25},
        {"250E-1", 25},
        {"1E", 1},
        {"1E+", 1},
        {"3 E 1", 30},
        {"1E1E1", 10},
        {".5E1", 5},
        {"5.", 5},
        {"5%", 5},
        {"5#", 5},
        {"5!", 5},
        {"5%3", 5},
        {"1.5!2", 2},
        {"%5", 0},
        // Rounding: halves away from zero.
        {"5.5", 6},
        {"5.4", 5},
        {"0.5", 1},
        {"-0.5", -1},
        {".5", 1},
        {"0.49", 0},
        {"-5.5", -6},
        {"37.4", 37},
        {"37.5", 38},
        {"-2.5", -3},
        // Just below a half is below it, however many digits it takes to say so.
        {"2.4999999999999999", 2},
        {"-2.4999999999999999", -2},
        {"37.49999999999999999", 37},
        {"0.49999999999999999", 0},
        {"0.50000000000000001", 1},
        {"24999999999999999E-16", 2},
        {"0.000000000000000000005E20", 1},
        {"4.5E-1", 0},
        {"5E-1", 1},
        {"-5E-2", 0},
        // Other bases: 16-bit patterns, more bits a large value.
        {"&H1F", 31},
        {"&h1f", 31},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H7FFF", 32767},
        {"&H0000FFFF", -1},
        {"&H10000", 65536},
        {"&O17", 15},
        {"&17", 15},
        {"&177777", -1},
        {"&O200000", 65536},
        {"& H 1 F", 31},
        {"&", 0},
        {"&H", 0},
        {"&O", 0},
        {"&8", 0},
        {"&O9", 0},
        {"&HG", 0},
        {"&H1G", 1},
        {"&78", 7},
        {"-&H1F", 0},
        // No upper limit.
        {"99999", 99999},
        {"-32768", -32768},
        {"1E10", 1e10},
        {"1E38", 1e38},
        {"1E-99999", 0},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(readNumber(c.term), c.value) << '"' << c.term << '"';
}

// Values beyond the range of a double must stay large and keep their sign; one that wrapped round
// or fell to a small number could pass for a descriptor.
TEST(ReadNumber, HugeInputsStayHuge) {
    const std::string digits400(400, '9');
    EXPECT_TRUE(std::isinf(readNumber("1E99999")));
    EXPECT_TRUE(std::isinf(readNumber("-1E99999")));
    // isinf accepts both infinities, so the sign needs its own check.
    EXPECT_LT(readNumber("-1E99999"), 0);
    EXPECT_TRUE(std::isinf(readNumber(digits400)));
    // Only a value above 37, the highest descriptor number, is required here.
    EXPECT_GT(std::fabs(readNumber("1E309")), 37);
    // This is 1E-400 times 1E400: neither factor fits a double, yet the product is exactly 1, so
    // digits and exponent have to be combined before converting.
    EXPECT_EQ(readNumber("0." + std::string(399, '0') + "1E400"), 1);
    EXPECT_EQ(readNumber(std::string(400, '0') + "7"), 7);
    // Here the exponent itself has 400 digits, too many for any built-in integer type.
    EXPECT_EQ(readNumber("1E" + std::string(400, '9')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(readNumber("1E-" + std::string(400, '9')), 0);
    EXPECT_EQ(readNumber(digits400 + "E-398"), 100);  // 99.99... rounds up
    // 400 hex digits are 1600 bits and 400 octal digits 1200, both more than a double can hold, so
    // finite or infinite results pass alike.
    EXPECT_GT(readNumber("&H" + std::string(400, 'F')), 37);
    EXPECT_GT(readNumber("&" + std::string(400, '7')), 37);
    // Blanks between digits are skipped however many there are, so the two fives join into 55.
    EXPECT_EQ(readNumber("5" + std::string(100000, ' ') + "5"), 55);
}

}  // namespace
}  // namespace quendar
