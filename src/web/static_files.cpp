// The page's file table.
#include "web/static_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "io/file_descriptor.h"

namespace quendar::web {

namespace {

// A fixed table maps request targets to files and content types, and a reader loads a file whole
// into memory. The request's text is only compared with the table and never becomes part of a
// path.
enum class Root { Web, Font };

struct Route {
    std::string_view target;
    Root root;
    std::string_view file;  // under the web root; empty for the font
    std::string_view type;
};

// The size must match the rows: a larger number would add blank routes with an empty target.
constexpr std::array<Route, 7> routes{{
    {"/", Root::Web, "index.html", "text/html; charset=utf-8"},
    {"/index.html", Root::Web, "index.html", "text/html; charset=utf-8"},
    {"/app.js", Root::Web, "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", Root::Web, "style.css", "text/css; charset=utf-8"},
    {"/xterm/xterm.js", Root::Web, "node_modules/@xterm/xterm/lib/xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm/xterm.css", Root::Web, "node_modules/@xterm/xterm/css/xterm.css", "text/css; charset=utf-8"},
    {"/font/terminal.ttf", Root::Font, "", "font/ttf"},
}};

}  // namespace

std::optional<StaticFile> staticFileFor(std::string_view target, const std::string& webRoot,
                                        const std::string& fontFile) {
    for (const Route& r : routes) {
        // The match is exact, so "/app.js?v=1" finds nothing.
        if (r.target != target) continue;
        if (r.root == Root::Font) return StaticFile{fontFile, std::string(r.type)};
        return StaticFile{webRoot + "/" + std::string(r.file), std::string(r.type)};
    }
    return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    // Close-on-exec like every descriptor of the server.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // What was read so far is dropped, so a caller never gets part of a file after an error. A
        // folder also ends here, since it opens but cannot be read.
        if (n < 0) return std::nullopt;
        // Only a read of 0 ends the file, as a read may be short: 20000 bytes may come as 16384,
        // 3616, then 0. An empty file gives an empty string, not nullopt.
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace quendar::web
