// Reading and writing the search's URL.
#include "web/pages/search_query.h"

#include <charconv>

namespace quendar::web {

namespace {

// The longest query read at all: far above any search the form makes.
constexpr std::size_t maxQueryBytes = 8 * 1024;

// Returns -1 for anything that is not a hexadecimal digit, so callers must test the sign before
// using the value. Both cases are accepted: "b" and "B" give 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A whole number from `low` to `high`, nothing else.
std::optional<int> boundedNumber(std::string_view text, int low, int high) {
    int value = 0;
    // At most six characters are read, so the value cannot overflow a 32-bit int. Leading zeros
    // count towards the six.
    if (text.empty() || text.size() > 6) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "12a" is refused; from_chars itself takes neither a leading
    // space nor "+". A text such as "-5" does parse and is refused by `low`.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Characters of a UTF-8 text (its bytes that begin one).
std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte "é"
    // counts as one character.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// "d5" -> 5; nothing for any other name.
std::optional<int> descriptorParameter(std::string_view name) {
    // A leading zero is refused, so "d05" is not another spelling of "d5". Such names, like
    // numbers above maxDescriptors, then count as unknown parameters and are ignored.
    if (name.size() < 2 || name[0] != 'd' || name[1] == '0') return std::nullopt;
    return boundedNumber(name.substr(1), 1, maxDescriptors);
}

}  // namespace

std::optional<std::string> decodeUrlComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Two characters must follow the "%". In "%41" the last index is 2 and the test
            // passes; "%4" is malformed.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is not decoded again, so
            // "%2541" becomes the text "%41".
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string encodeUrlComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Taken as unsigned because a byte of 0x80 or more could be negative as a char, and the
        // shift below would then index before the table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            // A space becomes "%20" and a plus sign "%2B", so decodeUrlComponent gives back the
            // same text although it reads "+" as a space.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Reads the pairs from left to right and returns at the first one that is refused. A repeated
// parameter overwrites the earlier one, and an empty query gives the defaults.
std::variant<SearchQuery, QueryProblem> parseSearchQuery(std::string_view query) {
    SearchQuery q;
    if (query.size() > maxQueryBytes)
        return QueryProblem{"query", "the query is longer than " + std::to_string(maxQueryBytes) + " bytes"};
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The last pair has no "&" after it. Adding 1 to npos would wrap to 0 and read the same
        // pair for ever, so the rest is set to empty explicitly.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // Names and values are decoded only after the split, so an encoded "&" or "=" inside the
        // terms stays part of them.
        const auto name = decodeUrlComponent(pair.substr(0, eq));
        const auto value = decodeUrlComponent(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        // If the name itself cannot be decoded there is none to report, so the problem is put down
        // to "query".
        if (!name || !value) return QueryProblem{name ? *name : "query", "a malformed %-escape"};
        if (*name == "terms") {
            if (characterCount(*value) > maxTermsCharacters)
                return QueryProblem{"terms", "at most " + std::to_string(maxTermsCharacters) + " characters are read"};
            q.terms = *value;
        } else if (const auto d = descriptorParameter(*name)) {
            if (value->empty() || *value == "either")
                q.choices[static_cast<std::size_t>(*d)] = DescriptorChoice::Either;
            else if (*value == "required") q.choices[static_cast<std::size_t>(*d)] = DescriptorChoice::Required;
            else if (*value == "excluded") q.choices[static_cast<std::size_t>(*d)] = DescriptorChoice::Excluded;
            else return QueryProblem{*name, "must be required, excluded or either"};
        } else if (*name == "page") {
            // The upper bound is the number of findings, not of pages; a number past the last page
            // is accepted here and reduced when the page is built.
            const auto n = boundedNumber(*value, 1, maxFindings);
            if (!n) return QueryProblem{"page", "must be a page number from 1"};
            q.page = *n;
        } else if (*name == "offset") {
            const auto n = boundedNumber(*value, 0, maxFindings);
            if (!n) return QueryProblem{"offset", "must be a whole number from 0 to " + std::to_string(maxFindings)};
            q.offset = *n;
        } else if (*name == "limit") {
            const auto n = boundedNumber(*value, 1, maxApiLimit);
            if (!n) return QueryProblem{"limit", "must be a whole number from 1 to " + std::to_string(maxApiLimit)};
            q.limit = *n;
        }
    }
    return q;
}

// Choices follow in ascending id order: terms "math" with 5 required and 9 excluded give "math, 5,
// -9". With no terms typed the line starts at the first choice, without a comma.
std::string typedLine(const SearchQuery& query) {
    std::string line = query.terms;
    for (int d = 1; d <= maxDescriptors; ++d) {
        const DescriptorChoice c = query.choices[static_cast<std::size_t>(d)];
        if (c == DescriptorChoice::Either) continue;
        if (!line.empty()) line += ", ";
        line += (c == DescriptorChoice::Excluded ? "-" : "") + std::to_string(d);
    }
    return line;
}

// Terms come first even when empty, so each later part can begin with "&". For "math" with 9
// excluded, page 2 gives "terms=math&d9=excluded&page=2". Offset and limit are not carried over.
std::string searchQueryString(const SearchQuery& query, int page) {
    std::string out = "terms=" + encodeUrlComponent(query.terms);
    for (int d = 1; d <= maxDescriptors; ++d) {
        const DescriptorChoice c = query.choices[static_cast<std::size_t>(d)];
        if (c != DescriptorChoice::Either)
            out += "&d" + std::to_string(d) + (c == DescriptorChoice::Required ? "=required" : "=excluded");
    }
    return out + pageParameter(page);
}

std::string pageParameter(int page) { return page == 1 ? std::string() : "&page=" + std::to_string(page); }

}  // namespace quendar::web
