// The search pages' style sheet: light and dark by the reader's setting,
// forced colours, text that reflows down to 320 CSS pixels and grows with
// zoom, and a print style that gives a clean listing. Served under a name
// that carries its content's hash, so that a browser keeps it.
#pragma once

#include <string>

namespace quendar::web {

const std::string& pageStyle();
// "/search-0123456789abcdef.css"
const std::string& pageStylePath();

}  // namespace quendar::web
