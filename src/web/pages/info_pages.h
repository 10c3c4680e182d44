// The pages of the menus as web pages of their own: the Information Menu's
// pages, how to search and the descriptor definitions, each reflowing as
// text; their index; and the descriptor list with its counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/pages/loaded_database.h"

namespace quendar::web {

// A page's lines as HTML blocks: the first shown line is the heading; runs
// of prose lines become paragraphs that reflow; a line laid out by its
// blanks (indented, or with a gap of three blanks inside, as a table row)
// keeps its line, and its blanks, of its own.
std::string pageBodyHtml(const PageLines& lines, std::string_view fallbackHeading);

// The index of the pages (/search/pages).
std::string pagesIndexHtml(const LoadedDatabase& db, std::string_view styleHref);

// One page, by its short name; nothing for a name the menus do not show.
std::optional<std::string> infoPageHtml(const LoadedDatabase& db, std::string_view shortName,
                                        std::string_view styleHref);

// The descriptor list: id, name, both abbreviations and the findings that
// carry each, as the Search Menu's "List descriptors" shows them.
std::string descriptorListHtml(const LoadedDatabase& db, std::string_view styleHref);

}  // namespace quendar::web
