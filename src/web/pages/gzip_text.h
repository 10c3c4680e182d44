// A body compressed for Content-Encoding: gzip.
#pragma once

#include <string>
#include <string_view>

namespace quendar::web {

// The gzip member of `bytes` (zlib, default level).
std::string gzipText(std::string_view bytes);

}  // namespace quendar::web
