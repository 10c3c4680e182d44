// The files the page is made of, and how each is answered: compressed as
// the browser accepts, cached for a year where its name carries its
// content's hash, revalidated by its ETag otherwise. Only the paths in the
// page's file table (files.txt in the web root, written when the page is
// built) and the font are served, each from a fixed file: no part of a
// request ever becomes a path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quendar::web {

// What a request for one of the page's files gets.
struct StaticAnswer {
    int status = 404;  // 200, 304 (not modified) or 404
    // The file's bytes, as encoded (null but for 200), shared with the
    // server's one copy of them.
    std::shared_ptr<const std::string> body;
    std::string contentType;
    std::string contentEncoding;  // "gzip", "br", or empty for the bytes as they are
    std::string cacheControl;
    std::string etag;     // quoted, as sent
    bool varies = false;  // whether the answer depends on Accept-Encoding
};

// The answer for a request target's path (query already cut off), given its
// Accept-Encoding and If-None-Match headers (empty when absent).
StaticAnswer answerStatic(std::string_view target, std::string_view acceptEncoding, std::string_view ifNoneMatch,
                          const std::string& webRoot, const std::string& fontFile);

// The content coding to send of those a file has ("gzip,br" or "-"), by the
// request's Accept-Encoding: brotli before gzip, neither where refused
// (q=0) or not named; empty for the bytes as they are.
std::string chooseEncoding(std::string_view acceptEncoding, std::string_view available);

// Whether If-None-Match names the ETag `etag` (weakly compared) or is "*".
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// A whole file, read once and kept while it stays the same file of the same
// size and time; null when it cannot be read. For the event loop alone: the
// page's files are a few, and each request costs a stat instead of a read.
std::shared_ptr<const std::string> cachedFile(const std::string& path);

}  // namespace quendar::web
