// The escaping and the shared frame.
#include "web/pages/html.h"

#include <algorithm>
#include <array>

#include "results/text_encoding.h"

namespace quendar::web {

// Runs without a special character are copied whole.
void appendHtml(std::string& out, std::string_view utf8) {
    // Start of the text not yet copied. In "a<b" the '<' at 1 copies "a", adds its reference and
    // moves `run` to 2; the append after the loop brings the "b".
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        std::string_view reference;
        switch (utf8[i]) {
            case '&': reference = "&amp;"; break;
            case '<': reference = "&lt;"; break;
            case '>': reference = "&gt;"; break;
            case '"': reference = "&quot;"; break;
            case '\'': reference = "&#39;"; break;
            // This continues the for loop, so an ordinary character skips the copying below and
            // just lengthens the run.
            default: continue;
        }
        out.append(utf8.substr(run, i - run));
        out.append(reference);
        run = i + 1;
    }
    out.append(utf8.substr(run));
}

std::string escapeHtml(std::string_view utf8) {
    std::string out;
    // Leaves an eighth over for the references, 900 bytes for a text of 800; a text that needs
    // more makes the string grow.
    out.reserve(utf8.size() + utf8.size() / 8);
    appendHtml(out, utf8);
    return out;
}

// Printable ASCII is the same in code page 437 and UTF-8, and visibleText
// leaves it as it is: such a text (most of them) needs no conversion.
void appendDatabaseHtml(std::string& out, std::string_view cp437) {
    // Bytes from 0x80 up fail this test whether char is signed or not: they are either negative or
    // above 0x7f.
    const bool printableAscii = std::all_of(cp437.begin(), cp437.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (printableAscii) appendHtml(out, cp437);
    else appendHtml(out, visibleText(cp437));
}

std::string databaseHtml(std::string_view cp437) {
    std::string out;
    appendDatabaseHtml(out, cp437);
    return out;
}

// Leaves the main element open: the caller appends the content and then calls appendDocumentEnd,
// which closes it.
void appendDocumentStart(std::string& out, const PageFrame& frame) {
    struct Link {
        Place place;
        std::string_view href;
        std::string_view text;
    };
    static constexpr std::array<Link, 4> links = {{{Place::Search, "/search", "Search"},
                                                   {Place::Descriptors, "/search/descriptors", "Descriptors"},
                                                   {Place::Information, "/search/pages", "Information"},
                                                   {Place::None, "/", "Terminal"}}};
    out +=
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    appendHtml(out, frame.title);
    out += "</title>\n<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"";
    // appendHtml escapes quotes as well, so the address cannot end the attribute early.
    appendHtml(out, frame.styleHref);
    out +=
        "\">\n</head>\n<body>\n<a class=\"skip\" href=\"#main\">Skip to the content</a>\n<header>\n"
        "<p class=\"site\"><a href=\"/search\">QUENDAR</a> <span>TOLV Information Retrieval System</span></p>\n"
        "<nav aria-label=\"Site\"><ul>\n";
    for (const Link& l : links) {
        out += "<li><a href=\"";
        out += l.href;
        out += '"';
        // Without the second test a frame whose place is None would mark the Terminal link as the
        // current page.
        if (l.place == frame.place && l.place != Place::None) out += " aria-current=\"page\"";
        out += '>';
        out += l.text;
        if (l.place == Place::None) out += " <span class=\"note\">(the program itself)</span>";
        out += "</a></li>\n";
    }
    out += "</ul></nav>\n</header>\n<main id=\"main\">\n";
}

void appendDocumentEnd(std::string& out, const PageFrame& frame) {
    out += "</main>\n<footer>\n<p>";
    appendHtml(out, frame.organisation);
    out +=
        ". Findings of the Tolvane Survey. <a href=\"/api/v1/openapi.json\">The JSON API</a>.</p>\n</footer>\n"
        "</body>\n</html>\n";
}

std::string htmlDocument(const PageFrame& frame) {
    std::string out;
    out.reserve(frame.main.size() + 1500);
    appendDocumentStart(out, frame);
    // `main` is HTML already and goes in as it is, so whoever fills it must have escaped its
    // texts; the title and the organisation are escaped here.
    out += frame.main;
    appendDocumentEnd(out, frame);
    return out;
}

}  // namespace quendar::web
