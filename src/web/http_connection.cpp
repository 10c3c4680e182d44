// Requests: the page, the copy downloads and the WebSocket door.
#include "web/http_connection.h"

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "web/client_address.h"
#include "web/origin.h"
#include "web/static_files.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Carries one connection through its requests, one at a time: readRequest parses, handle checks
// the host and either passes an upgrade to the server or has respond build an answer, and write
// sends it and goes back to readRequest while the connection is kept alive. Each pending read or
// write holds a shared pointer to the connection, which is what keeps it in existence. After an
// upgrade is admitted the stream and the ticket belong to the server, and this object starts
// nothing more.
constexpr auto requestTimeout = std::chrono::seconds(30);
constexpr std::size_t headerLimit = 8 * 1024;

// What every answer carries: no caching of secrets, no framing, no sniffing.
void commonHeaders(http::response<http::string_body>& r) {
    r.set(http::field::server, "quendar-web");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Referrer-Policy", "no-referrer");
    r.set("X-Frame-Options", "DENY");
}

// The target's path, without a query.
std::string_view pathOf(std::string_view target) {
    // "/copies/17?x=1" gives "/copies/17". The result is a view into the request's target, so the
    // request has to outlive it.
    const auto q = target.find_first_of("?#");
    return q == std::string_view::npos ? target : target.substr(0, q);
}

}  // namespace

HttpConnection::HttpConnection(Server& owner, tcp::socket socket, ConnectionLimit::Ticket place)
    : server(owner), stream(std::move(socket)), ticket(std::move(place)) {}

// The object must already be owned by a shared_ptr when this runs, or shared_from_this throws.
void HttpConnection::readRequest() {
    // A parser takes a single message, so each request gets a new one. The buffer is kept, as it
    // may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(headerLimit);
    // GET and HEAD need no body, so a request that brings one fails in the read and is answered
    // with a 400.
    parser->body_limit(0);
    // The deadline also covers sending the answer, as write sets none of its own; the next
    // readRequest renews it. An idle kept-alive connection ends the same way.
    stream.expires_after(requestTimeout);
    http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // A client that closed between requests or ran out of time gets no answer; other
            // errors get a 400.
            if (ec != http::error::end_of_stream && ec != beast::error::timeout) {
                // The version is fixed at 1.1 because a failed parse may not have yielded one.
                Response bad{http::status::bad_request, 11};
                commonHeaders(bad);
                bad.set(http::field::content_type, "text/plain; charset=utf-8");
                bad.body() = "Bad request\n";
                bad.keep_alive(false);
                self->write(std::move(bad));
                return;
            }
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        self->handle(self->parser->release());
    });
}

void HttpConnection::handle(Request request) {
    // A name the server does not serve (a rebinding of someone's name to
    // this address, say) gets nothing, before any upgrade.
    if (!hostServed(request[http::field::host], server.options.listen.host, server.localEndpoint().port(),
                    server.options.allowedHosts)) {
        boost::system::error_code gone;
        // If the peer is already gone the error is set aside and the endpoint is a default one, so
        // the log line is still written.
        const auto peer = stream.socket().remote_endpoint(gone);
        std::fprintf(stderr, "refused client %s: host\n",
                     clientAddress(peer.address(), forwardedFor(request), server.options.trustedProxies)
                         .to_string()
                         .c_str());
        Response refused{http::status::forbidden, request.version()};
        commonHeaders(refused);
        refused.set(http::field::content_type, "text/plain; charset=utf-8");
        refused.body() = "This server does not answer for that host name.\n";
        refused.keep_alive(false);
        write(std::move(refused));
        return;
    }
    // A plain GET of /session is not refused here but goes on to respond like any other path.
    if (pathOf(request.target()) == "/session" && beast::websocket::is_upgrade(request)) {
        const std::string_view origin = request[http::field::origin];
        const std::string_view host = request[http::field::host];
        if (!originMatchesHost(origin, host)) {
            Response refused{http::status::forbidden, request.version()};
            commonHeaders(refused);
            refused.set(http::field::content_type, "text/plain; charset=utf-8");
            refused.body() = "A session can only be started from this server's own page.\n";
            // With keep-alive off, write shuts the sending side down after this answer instead of
            // reading another request.
            refused.keep_alive(false);
            write(std::move(refused));
            return;
        }
        // The WebSocket sets its own time limits from here on.
        stream.expires_never();
        // All three are moved from, so neither the stream nor the ticket may be used here
        // afterwards.
        server.admit(std::move(stream), std::move(request), std::move(ticket));
        return;
    }
    write(respond(request));
}

HttpConnection::Response HttpConnection::respond(const Request& request) {
    auto plain = [&](http::status status, std::string text) {
        Response r{status, request.version()};
        commonHeaders(r);
        r.set(http::field::content_type, "text/plain; charset=utf-8");
        r.body() = std::move(text);
        r.keep_alive(request.keep_alive());
        return r;
    };
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Response r = plain(http::status::method_not_allowed, "Only GET and HEAD are served.\n");
        r.set(http::field::allow, "GET, HEAD");
        return r;
    }
    const std::string_view path = pathOf(request.target());
    // 8 is the length of "/copies/": "/copies/17/2" passes on "17/2".
    if (path.starts_with("/copies/")) return copiesResponse(request, path.substr(8));
    const auto file = staticFileFor(path, server.options.webRoot, server.options.fontFile);
    if (!file) return plain(http::status::not_found, "Not found.\n");
    auto bytes = readWholeFile(file->path);
    if (!bytes) return plain(http::status::not_found, "Not found.\n");
    Response r{http::status::ok, request.version()};
    commonHeaders(r);
    r.set(http::field::content_type, file->contentType);
    r.set(http::field::cache_control, "no-cache");
    if (file->contentType.starts_with("text/html"))
        r.set("Content-Security-Policy",
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'");
    r.body() = std::move(*bytes);
    r.keep_alive(request.keep_alive());
    return r;
}

// /copies/ID lists the session's copies; /copies/ID/N is copy N. Both need
// the session's copy key as a bearer token: no secret is ever in a URL.
HttpConnection::Response HttpConnection::copiesResponse(const Request& request, std::string_view rest) {
    // The answer starts out as the 404 and the checks below return it unchanged, so an unknown id,
    // a wrong key and a missing copy look the same to the client.
    Response r{http::status::not_found, request.version()};
    commonHeaders(r);
    r.set(http::field::cache_control, "no-store");
    r.set(http::field::content_type, "text/plain; charset=utf-8");
    r.keep_alive(request.keep_alive());
    r.body() = "No such copy.\n";
    const auto slash = rest.find('/');
    // Without a slash substr takes everything: "17" asks for the list of 17, "17/2" for its copy
    // 2.
    const std::string_view id = rest.substr(0, slash);
    const std::string_view authorization = request[http::field::authorization];
    constexpr std::string_view scheme = "Bearer ";
    if (id.empty() || id.size() > 20 || !authorization.starts_with(scheme)) return r;
    const auto folder = server.copies.find(std::string(id), authorization.substr(scheme.size()));
    if (!folder) return r;
    if (slash == std::string_view::npos) {
        nlohmann::json list = nlohmann::json::array();
        // The list counts from 1 while the vector counts from 0.
        for (std::size_t i = 0; i < folder->copies().size(); ++i)
            list.push_back({{"number", i + 1}, {"size", folder->copies()[i].size}});
        r.result(http::status::ok);
        r.set(http::field::content_type, "application/json");
        r.body() = nlohmann::json{{"copies", std::move(list)}}.dump();
        return r;
    }
    const std::string_view number = rest.substr(slash + 1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    // The whole text must be a number that fits: "2x", "-1", an empty part and an overflowing
    // value all keep the 404.
    if (ec != std::errc() || end != number.data() + number.size()) return r;
    auto bytes = folder->read(n);
    if (!bytes) return r;
    r.result(http::status::ok);
    // The copy's own bytes, CR LF and all: an octet download with a text name.
    r.set(http::field::content_type, "text/plain");
    // The name is built from the parsed number, not from the request's text, so "007" gives
    // quendar-copy-7.txt.
    r.set(http::field::content_disposition,
          "attachment; filename=\"quendar-copy-" + std::to_string(n) + ".txt\"");
    r.body() = std::move(*bytes);
    return r;
}

void HttpConnection::write(Response response) {
    // Sets Content-Length from the body, so it must follow the last change to the body.
    response.prepare_payload();
    // async_write returns before the bytes are sent and refers to the message until then; the
    // handler's copy of the pointer keeps it in place.
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(stream, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
        if (ec || !shared->keep_alive()) {
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        // The next read starts after the whole answer is out, so answers leave in the order of
        // their requests.
        self->readRequest();
    });
}

}  // namespace quendar::web
