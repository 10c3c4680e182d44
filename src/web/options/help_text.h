// The help of quendar-web, made from the table of its options.
#pragma once

#include <string>

namespace quendar::web {

// The whole help: what the server is, its usage, every option with its
// default (`webRoot` and `font` are the defaults found at run time), and
// what the signals do.
std::string helpText(const std::string& webRoot, const std::string& font);

}  // namespace quendar::web
