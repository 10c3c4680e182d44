// The page's files: the built file table, content codings and caching.
#include "web/http/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <vector>

#include "io/file_descriptor.h"

namespace quendar::web {

namespace {

// Turns a request path into a complete answer for one of the page's files. answerStatic finds the
// path in files.txt, chooses a coding, builds the ETag for that coding and reads the file if the
// browser's tag does not match; the font skips the table and is tagged from its size and time.
// Both the table and the files come through cachedFile, whose map is the one state kept between
// requests and has no lock.
constexpr std::string_view yearLong = "public, max-age=31536000, immutable";
constexpr std::string_view revalidate = "no-cache";

// One line of files.txt: TARGET FILE HASH CACHING ENCODINGS CONTENT-TYPE.
struct TableEntry {
    std::string file;
    std::string hash;
    bool immutable = false;
    std::string encodings;
    std::string contentType;
};

// A file name the table may name: no folder, nothing hidden.
bool plainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_'; });
}

std::optional<TableEntry> lookUp(std::string_view target, const std::string& webRoot) {
    // The table goes through the cache too, so a rebuilt files.txt is picked up by the next
    // request without a restart.
    const std::shared_ptr<const std::string> text = cachedFile(webRoot + "/files.txt");
    if (!text) return std::nullopt;
    std::istringstream table(*text);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string path, caching;
        TableEntry e;
        // A line with fewer than five fields is skipped, not treated as an error.
        if (!(fields >> path >> e.file >> e.hash >> caching >> e.encodings)) continue;
        if (path != target) continue;
        // The type is the rest of the line because it may hold spaces, as in "text/html;
        // charset=utf-8".
        std::getline(fields >> std::ws, e.contentType);
        // The first line for a path decides: if its file name or type is unusable, later lines for
        // the same path are not tried.
        if (!plainName(e.file) || e.contentType.empty()) return std::nullopt;
        e.immutable = caching == "immutable";
        return e;
    }
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits on commas, each part trimmed.
std::vector<std::string_view> listItems(std::string_view s) {
    std::vector<std::string_view> items;
    while (!s.empty()) {
        const auto comma = s.find(',');
        const std::string_view item = trim(s.substr(0, comma));
        // Empty parts are dropped, so "br,, gzip" gives "br" and "gzip". The items are views into
        // the caller's text and must not outlive it.
        if (!item.empty()) items.push_back(item);
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return items;
}

// The quality Accept-Encoding gives `coding`: its own q, else that of "*",
// else 0.
double qualityOf(std::string_view acceptEncoding, std::string_view coding) {
    // -1 means not named, which has to stay distinct from a q of 0: with "gzip;q=0, *" gzip gets 0
    // although "*" gives 1, while br, not named, gets 1.
    double own = -1, any = -1;
    for (std::string_view item : listItems(acceptEncoding)) {
        const auto semicolon = item.find(';');
        const std::string name = lower(trim(item.substr(0, semicolon)));
        double q = 1;
        if (semicolon != std::string_view::npos) {
            const std::string params = lower(item.substr(semicolon + 1));
            const auto at = params.find("q=");
            if (at != std::string::npos) {
                try {
                    q = std::stod(params.substr(at + 2));
                } catch (...) {
                    // A q that is not a number counts as a refusal of that coding.
                    q = 0;
                }
            }
        }
        if (name == coding) own = q;
        else if (name == "*") any = q;
    }
    if (own >= 0) return own;
    return any > 0 ? any : 0;
}

std::string quoted(std::string_view tag) { return "\"" + std::string(tag) + "\""; }

StaticAnswer fontAnswer(std::string_view ifNoneMatch, const std::string& fontFile) {
    StaticAnswer a;
    struct stat st {};
    if (::stat(fontFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return a;
    // The font is chosen when the server starts: its size and time stand for its content.
    std::ostringstream tag;
    // The hex flag holds for all three numbers: 4096 bytes changed at second 255 and nanosecond 16
    // give "1000-ff-10".
    tag << std::hex << st.st_size << '-' << st.st_mtim.tv_sec << '-' << st.st_mtim.tv_nsec;
    a.etag = quoted(tag.str());
    a.contentType = "font/ttf";
    a.cacheControl = revalidate;
    if (etagMatches(ifNoneMatch, a.etag)) {
        a.status = 304;
        return a;
    }
    auto bytes = cachedFile(fontFile);
    // A fresh answer drops the tag and caching headers already filled in, so that a 404 does not
    // carry them.
    if (!bytes) return StaticAnswer{};
    a.status = 200;
    a.body = std::move(bytes);
    return a;
}

}  // namespace

std::string chooseEncoding(std::string_view acceptEncoding, std::string_view available) {
    const std::vector<std::string_view> has = listItems(available);
    // The order here is the preference, and q serves just to rule a coding out: "gzip;q=1,
    // br;q=0.1" still gets br when the file has both. A list of "-" matches neither coding.
    for (std::string_view coding : {std::string_view("br"), std::string_view("gzip")}) {
        if (std::find(has.begin(), has.end(), coding) == has.end()) continue;
        if (qualityOf(acceptEncoding, coding) > 0) return std::string(coding);
    }
    return "";
}

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    // The weak mark is taken off both sides and the quotes stay part of the comparison, so
    // W/"ab-br" matches "ab-br" but not "ab".
    auto weakless = [](std::string_view t) {
        if (t.starts_with("W/")) t.remove_prefix(2);
        return t;
    };
    for (std::string_view item : listItems(ifNoneMatch)) {
        if (item == "*") return true;
        if (weakless(item) == weakless(etag)) return true;
    }
    return false;
}

StaticAnswer answerStatic(std::string_view target, std::string_view acceptEncoding, std::string_view ifNoneMatch,
                          const std::string& webRoot, const std::string& fontFile) {
    if (target == "/font/terminal.ttf") return fontAnswer(ifNoneMatch, fontFile);
    const std::optional<TableEntry> entry = lookUp(target, webRoot);
    if (!entry) return StaticAnswer{};
    StaticAnswer a;
    a.contentType = entry->contentType;
    a.cacheControl = entry->immutable ? yearLong : revalidate;
    // Set even when the plain bytes are sent, since another Accept-Encoding could have got other
    // bytes from the same path.
    a.varies = entry->encodings != "-";
    a.contentEncoding = chooseEncoding(acceptEncoding, entry->encodings);
    // Each coding is a representation of its own, with a tag of its own.
    a.etag = quoted(entry->hash + (a.contentEncoding.empty() ? "" : "-" + a.contentEncoding));
    // Checked before the file is touched: a 304 needs the table's hash, not the content.
    if (etagMatches(ifNoneMatch, a.etag)) {
        a.status = 304;
        return a;
    }
    // The compressed forms lie beside the plain file: app.js is sent from app.js.br or app.js.gz.
    // If the table lists a coding whose file cannot be read, the answer is a 404, not the plain
    // bytes.
    const std::string suffix = a.contentEncoding == "br" ? ".br" : a.contentEncoding == "gzip" ? ".gz" : "";
    auto bytes = cachedFile(webRoot + "/" + entry->file + suffix);
    if (!bytes) return StaticAnswer{};
    a.status = 200;
    a.body = std::move(bytes);
    return a;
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
        // What was read so far is thrown away, so a caller never takes part of a file for the
        // whole.
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::shared_ptr<const std::string> cachedFile(const std::string& path) {
    struct Kept {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec changed;
        std::shared_ptr<const std::string> bytes;
    };
    static std::map<std::string, Kept> kept;
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) {
        // The entry goes when the file does; answers still being sent hold their own share of the
        // bytes.
        kept.erase(path);
        return nullptr;
    }
    const auto it = kept.find(path);
    // A change that keeps inode, size and time alike goes unseen, so files should be replaced by
    // new ones, not patched in place with their time restored.
    if (it != kept.end() && it->second.device == now.st_dev && it->second.inode == now.st_ino &&
        it->second.size == now.st_size && it->second.changed.tv_sec == now.st_mtim.tv_sec &&
        it->second.changed.tv_nsec == now.st_mtim.tv_nsec)
        return it->second.bytes;
    auto bytes = readWholeFile(path);
    if (!bytes) return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    // The stat taken before the read is the one recorded. If the file is replaced between the two,
    // the next stat differs from it and the file is read again.
    kept[path] = Kept{now.st_dev, now.st_ino, now.st_size, now.st_mtim, shared};
    return shared;
}

}  // namespace quendar::web
