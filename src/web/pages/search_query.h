// A search as the page's URL holds it: the typed terms, a choice for each
// descriptor (required, excluded or either) and the page or the slice of
// findings asked for. Every parameter is bounded; anything else is refused
// with the parameter's name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "database/database.h"

namespace quendar::web {

// The include question reads at most this many characters.
constexpr std::size_t maxTermsCharacters = 255;
// Findings on one page of results, and the most one API call gives.
constexpr int findingsPerPage = 25;
constexpr int maxApiLimit = 300;

enum class DescriptorChoice { Either, Required, Excluded };

struct SearchQuery {
    std::string terms;                                           // as typed, UTF-8
    std::array<DescriptorChoice, maxDescriptors + 1> choices{};  // element d for descriptor d
    int page = 1;
    int offset = 0;
    int limit = findingsPerPage;
};

// A parameter that was not understood, and why.
struct QueryProblem {
    std::string parameter;
    std::string message;
};

// The query part of a URL (after "?"), "+" and %XX decoded. Unknown
// parameters are left alone.
std::variant<SearchQuery, QueryProblem> parseSearchQuery(std::string_view query);

// The line Search Mode would be given: the typed terms, then each
// descriptor chosen in the form ("5" required, "-5" excluded), comma-separated.
std::string typedLine(const SearchQuery& query);

// The query back as a URL query (without "?"): terms, the choices made and,
// when not 1, the page. The same search always gives the same text.
std::string searchQueryString(const SearchQuery& query, int page);
// What searchQueryString adds for `page`: "&page=N", nothing for page 1.
std::string pageParameter(int page);

// "%XX" and "+" decoded; nothing for a malformed escape.
std::optional<std::string> decodeUrlComponent(std::string_view text);
// Every byte but letters, digits and "-._~" as %XX.
std::string encodeUrlComponent(std::string_view text);

}  // namespace quendar::web
