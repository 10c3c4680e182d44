// The escaping and the shared frame.
#include "web/pages/html.h"

#include <array>

#include "results/text_encoding.h"

namespace quendar::web {

std::string escapeHtml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string databaseHtml(std::string_view cp437) { return escapeHtml(visibleText(cp437)); }

std::string htmlDocument(const PageFrame& frame) {
    struct Link {
        Place place;
        std::string_view href;
        std::string_view text;
    };
    static constexpr std::array<Link, 4> links = {{{Place::Search, "/search", "Search"},
                                                   {Place::Descriptors, "/search/descriptors", "Descriptors"},
                                                   {Place::Information, "/search/pages", "Information"},
                                                   {Place::None, "/", "Terminal"}}};
    std::string out;
    out.reserve(frame.main.size() + 1500);
    out += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += escapeHtml(frame.title);
    out += "</title>\n<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"";
    out += escapeHtml(frame.styleHref);
    out += "\">\n</head>\n<body>\n<a class=\"skip\" href=\"#main\">Skip to the content</a>\n<header>\n"
           "<p class=\"site\"><a href=\"/search\">QUENDAR</a> <span>TOLV Information Retrieval System</span></p>\n"
           "<nav aria-label=\"Site\"><ul>\n";
    for (const Link& l : links) {
        out += "<li><a href=\"";
        out += l.href;
        out += '"';
        if (l.place == frame.place && l.place != Place::None) out += " aria-current=\"page\"";
        out += '>';
        out += l.text;
        if (l.place == Place::None) out += " <span class=\"note\">(the program itself)</span>";
        out += "</a></li>\n";
    }
    out += "</ul></nav>\n</header>\n<main id=\"main\">\n";
    out += frame.main;
    out += "</main>\n<footer>\n<p>";
    out += escapeHtml(frame.organisation);
    out += ". Findings of the Tolvane Survey. <a href=\"/api/v1/openapi.json\">The JSON API</a>.</p>\n</footer>\n"
           "</body>\n</html>\n";
    return out;
}

}  // namespace quendar::web
