#include "search/terms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quendar {

namespace {

// Blanks, tabs and line feeds are passed over anywhere in a number.
bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of `base` (8 or 16), or -1.
int baseDigit(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    return v < base ? v : -1;
}

// Exponents are only followed far enough to tell "huge" and "tiny" apart;
// the limit is far beyond any line's length, so digit counts never reach it.
constexpr long long exponentLimit = 1'000'000'000'000'000LL;
// A whole number of more digits than this is infinite in a double.
constexpr long long overflowOrder = 400;

// The "&H" (hexadecimal) and "&O" / "&" (octal) forms; `i` is past the "&".
double readBaseForm(std::string_view t, std::size_t i) {
    auto skip = [&] {
        while (i < t.size() && isSkipped(t[i])) ++i;
    };
    skip();
    int base = 8;
    if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
        ++i;
    }
    double value = 0;
    bool anyDigit = false;
    for (;;) {
        skip();
        if (i >= t.size()) break;
        const int digit = baseDigit(t[i], base);
        if (digit < 0) break;
        value = value * base + digit;  // grows to infinity at worst
        anyDigit = true;
        ++i;
    }
    if (!anyDigit) return 0;
    // Up to 16 bits the digits are a two's-complement pattern; a longer form
    // is simply a large value.
    if (value <= 0xFFFF && value > 0x7FFF) value -= 0x10000;
    return value;
}

// digits x 10^exponent rounded to a whole number, halves away from zero.
// The rounding is done on the decimal digits themselves, so that a value
// just below a half (2.4999999999999999) is not first read as the half and
// then rounded up; infinite where a double cannot hold the result.
double roundedDecimal(std::string digits, long long exponent) {
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) return 0;
    digits.erase(0, firstNonZero);
    // The number of digits before the point.
    const long long order = static_cast<long long>(digits.size()) + exponent;
    if (order > overflowOrder) return std::numeric_limits<double>::infinity();
    if (order < 0) return 0;  // below 0.1
    bool roundUp = false;
    if (exponent >= 0) {
        digits.append(static_cast<std::size_t>(exponent), '0');
    } else {
        const auto whole = static_cast<std::size_t>(order);
        roundUp = digits[whole] >= '5';  // the first digit after the point
        digits.resize(whole);
    }
    double value = 0;
    if (!digits.empty()) {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        (void)end;
        if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    }
    return roundUp ? value + 1 : value;
}

}  // namespace

// The rounded value of the number a term begins with, 0 when it has none.
double readNumber(std::string_view t) {
    std::size_t i = 0;
    auto skip = [&] {
        while (i < t.size() && isSkipped(t[i])) ++i;
    };
    skip();
    if (i < t.size() && t[i] == '&') return readBaseForm(t, i + 1);

    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }

    // Mantissa: digits with at most one point. Reading stops at anything else,
    // the type marks "%", "#" and "!" included.
    std::string digits;
    std::size_t fractionDigits = 0;
    bool seenPoint = false;
    for (;;) {
        skip();
        if (i >= t.size()) break;
        const char c = t[i];
        if (isDecimalDigit(c)) {
            digits += c;
            if (seenPoint) ++fractionDigits;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits.empty()) return 0;

    // Exponent: "E" or "D", an optional sign and digits; without digits it is 0.
    long long exponent = 0;
    skip();
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        skip();
        bool exponentNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            exponentNegative = t[i] == '-';
            ++i;
        }
        for (;;) {
            skip();
            if (i >= t.size() || !isDecimalDigit(t[i])) break;
            exponent = std::min(exponent * 10 + (t[i] - '0'), exponentLimit);
            ++i;
        }
        if (exponentNegative) exponent = -exponent;
    }

    const auto fractionShift = static_cast<long long>(fractionDigits);
    const double magnitude = roundedDecimal(std::move(digits), exponent - fractionShift);
    if (magnitude == 0) return 0;
    return negative ? -magnitude : magnitude;
}

// Cuts the line into terms and turns each into a signed id; see terms.h.
std::vector<std::int16_t> parseDescriptorTerms(const DescriptorCatalogue& catalogue, int descriptorCount,
                                               std::string_view line) {
    std::string work(line);
    if (work.empty() || work.back() != ',') work += ',';
    if (work == ",") return {};

    // Cut at commas, upper-casing "a" to "z" on the way; leading blanks go,
    // trailing blanks stay, and empty terms count towards the limit.
    std::vector<std::string> terms;
    std::size_t start = 0;
    for (std::size_t k = 0; k < work.size(); ++k) {
        char& c = work[k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != ',') continue;
        std::string term = work.substr(start, k - start);
        term.erase(0, std::min(term.find_first_not_of(' '), term.size()));
        terms.push_back(std::move(term));
        start = k + 1;
        if (terms.size() == static_cast<std::size_t>(maxTerms)) break;
    }

    const int count = std::clamp(descriptorCount, 0, maxDescriptors);
    std::vector<std::int16_t> ids;
    for (const std::string& term : terms) {
        const double v = readNumber(term);
        if (v != 0 && std::fabs(v) <= count) {
            ids.push_back(static_cast<std::int16_t>(v));
            continue;
        }
        // Not an id: a leading "-" excludes, and the rest must equal one of
        // the catalogue's texts exactly.
        std::string_view rest = term;
        int sign = 1;
        if (!rest.empty() && rest.front() == '-') {
            sign = -1;
            rest.remove_prefix(1);
        }
        for (int j = 1; j <= count; ++j) {
            const Descriptor& d = catalogue[j];
            if (rest == d.name || rest == d.abbr1 || rest == d.abbr2) {
                ids.push_back(static_cast<std::int16_t>(sign * j));
                break;
            }
        }
    }

    // The first of equal signed ids keeps its place.
    std::vector<std::int16_t> distinct;
    for (const std::int16_t id : ids)
        if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
    return distinct;
}

}  // namespace quendar
