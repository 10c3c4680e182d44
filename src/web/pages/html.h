// HTML of the search pages: escaping of every text that reaches a page, and
// the frame every page shares (language, title, style sheet, skip link,
// header with the navigation, main, footer).
#pragma once

#include <string>
#include <string_view>

namespace quendar::web {

// A UTF-8 text with & < > " and ' as character references.
std::string escapeHtml(std::string_view utf8);

// escapeHtml's text appended to `out`, without a copy in between.
void appendHtml(std::string& out, std::string_view utf8);

// A database text (code page 437) for a page: as UTF-8, its control
// characters as visible escapes, then escaped.
std::string databaseHtml(std::string_view cp437);
// databaseHtml's text appended to `out`.
void appendDatabaseHtml(std::string& out, std::string_view cp437);

// The navigation's places; the page's own is marked as current.
enum class Place { Search, Descriptors, Information, None };

struct PageFrame {
    std::string title;         // the <title>, plain text (escaped here)
    std::string styleHref;     // the style sheet's path
    std::string organisation;  // plain text, for the footer
    Place place = Place::None;
    std::string main;  // the HTML inside <main>
};

std::string htmlDocument(const PageFrame& frame);

// htmlDocument's text in two halves around the main content, for a page
// that writes its main content straight into `out` (frame.main is not used).
void appendDocumentStart(std::string& out, const PageFrame& frame);
void appendDocumentEnd(std::string& out, const PageFrame& frame);

}  // namespace quendar::web
