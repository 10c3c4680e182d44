// Requests: the page, the copy downloads, the health check, the search pages
// and the API, the WebSocket door, and on the metrics listener the metrics
// alone.
#include "web/http/http_connection.h"

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "web/http/origin.h"
#include "web/http/static_files.h"
#include "web/pages/gzip_text.h"
#include "web/pages/search_site.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A request must arrive, and an answer be taken, within this time.
constexpr auto requestTimeout = std::chrono::seconds(30);
constexpr std::size_t headerLimit = 8 * 1024;
// An answer goes out at most this much a turn of the event loop: a large
// file to many downloads at once never holds a session's key echo up for
// longer than a small write takes.
constexpr std::size_t writeTurnBytes = 16 * 1024;

// The target's path, without a query.
std::string_view pathOf(std::string_view target) {
    const auto q = target.find_first_of("?#");
    return q == std::string_view::npos ? target : target.substr(0, q);
}

}  // namespace

HttpConnection::HttpConnection(SessionContext& shared, SessionDoor& sessions, unsigned short listenPort,
                               tcp::socket socket, ConnectionLimit::Ticket place, Role serving)
    : context(shared),
      door(sessions),
      port(listenPort),
      stream(std::move(socket)),
      ticket(std::move(place)),
      role(serving),
      sendPause(stream.get_executor()) {}

// Every answer is made here: what each carries (no caching of secrets, no
// framing, no sniffing), the type and the body.
HttpConnection::Response HttpConnection::answer(const Request& request, http::status status,
                                                std::string_view contentType, SharedBody::value_type body) {
    Response r{status, request.version()};
    r.set(http::field::server, "quendar-web");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Referrer-Policy", "no-referrer");
    r.set("X-Frame-Options", "DENY");
    r.set(http::field::content_type, contentType);
    r.body() = std::move(body);
    r.keep_alive(request.keep_alive());
    return r;
}

HttpConnection::Response HttpConnection::plain(const Request& request, http::status status, std::string text) {
    return answer(request, status, "text/plain; charset=utf-8", std::move(text));
}

void HttpConnection::readRequest() {
    parser.emplace();
    parser->header_limit(headerLimit);
    parser->body_limit(0);
    stream.expires_after(requestTimeout);
    http::async_read(stream, buffer, *parser, beast::bind_front_handler(&HttpConnection::onRead, shared_from_this()));
}

void HttpConnection::onRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    if (ec) {
        Request unreadable;
        answeringHead = false;
        Response bad = plain(unreadable, http::status::bad_request, "Bad request\n");
        bad.keep_alive(false);
        write(std::move(bad));
        return;
    }
    handle(parser->release());
}

boost::asio::ip::address HttpConnection::client(const Request& request) const {
    boost::system::error_code gone;
    const auto peer = stream.socket().remote_endpoint(gone);
    return clientAddress(peer.address(), forwardedFor(request), context.options.trustedProxies);
}

void HttpConnection::handle(Request request) {
    answeringHead = request.method() == http::verb::head;
    if (role == Role::Metrics) {
        // Only its own address and the loopback names: a page of another
        // site rebound to this address reads no count.
        if (!hostServed(request[http::field::host], context.options.metricsListen->host, port, {}))
            return refuseHost(request);
        write(metricsResponse(request));
        return;
    }
    // A proxy's request counts for the client it names, until answered.
    if (!ticket.carry(client(request))) {
        countRefusal(context.metrics, context.refusalLines, "connections", client(request));
        // 429, not 503: the proxy keeps sending this server everyone else.
        Response refused = plain(request, http::status::too_many_requests,
                                 "Too many connections from your address; try again later.\n");
        refused.set(http::field::retry_after, "10");
        write(std::move(refused));
        return;
    }
    // A name the server does not serve (a rebinding of someone's name to
    // this address, say) gets nothing, before any upgrade.
    if (!hostServed(request[http::field::host], context.options.listen.host, port, context.options.allowedHosts))
        return refuseHost(request);
    if (pathOf(request.target()) == "/session" && beast::websocket::is_upgrade(request)) {
        if (!originMatchesHost(request[http::field::origin], request[http::field::host])) {
            countRefusal(context.metrics, context.refusalLines, "origin", client(request));
            Response refused =
                plain(request, http::status::forbidden, "A session can only be started from this server's own page.\n");
            refused.keep_alive(false);
            write(std::move(refused));
            return;
        }
        // The WebSocket sets its own time limits from here on.
        stream.expires_never();
        door.admit(std::move(stream), std::move(request), std::move(ticket));
        return;
    }
    write(respond(request));
}

void HttpConnection::refuseHost(const Request& request) {
    countRefusal(context.metrics, context.refusalLines, "host", client(request));
    Response refused = plain(request, http::status::forbidden, "This server does not answer for that host name.\n");
    refused.keep_alive(false);
    write(std::move(refused));
}

HttpConnection::Response HttpConnection::metricsResponse(const Request& request) {
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Response r = plain(request, http::status::method_not_allowed, "Only GET and HEAD are served.\n");
        r.set(http::field::allow, "GET, HEAD");
        return r;
    }
    if (pathOf(request.target()) != "/metrics") return plain(request, http::status::not_found, "Not found.\n");
    Response r = answer(request, http::status::ok, "text/plain; version=0.0.4; charset=utf-8",
                        prometheusText(context.metrics, door.liveSessions()));
    r.set(http::field::cache_control, "no-store");
    return r;
}

// The public listener's routes, tried from the top; the page's own files
// come last. The search pages answer their own paths, before them.
HttpConnection::Response HttpConnection::respond(const Request& request) {
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Response r = plain(request, http::status::method_not_allowed, "Only GET and HEAD are served.\n");
        r.set(http::field::allow, "GET, HEAD");
        return r;
    }
    const std::string_view path = pathOf(request.target());
    if (path == "/healthz") return healthResponse(request);
    if (path.starts_with("/copies/")) return copiesResponse(request, path.substr(8));
    if (context.database && isSitePath(path)) return siteResponse(request, path);
    return fileResponse(request, path);
}

// For a load balancer: 503 once the server drains, so that new pages go
// elsewhere, and while the database cannot be read.
HttpConnection::Response HttpConnection::healthResponse(const Request& request) {
    const bool readable = !context.database || context.database->current();
    Response r = door.draining() ? plain(request, http::status::service_unavailable, "draining\n")
                 : !readable     ? plain(request, http::status::service_unavailable, "database unreadable\n")
                                 : plain(request, http::status::ok, "ok\n");
    r.set(http::field::cache_control, "no-store");
    return r;
}

HttpConnection::Response HttpConnection::fileResponse(const Request& request, std::string_view path) {
    StaticAnswer file = answerStatic(path, request[http::field::accept_encoding], request[http::field::if_none_match],
                                     context.options.webRoot, context.options.fontFile);
    if (file.status == 404) return plain(request, http::status::not_found, "Not found.\n");
    Response r = answer(request, file.status == 304 ? http::status::not_modified : http::status::ok, file.contentType,
                        std::move(file.body));
    r.set(http::field::cache_control, file.cacheControl);
    r.set(http::field::etag, file.etag);
    if (!file.contentEncoding.empty()) r.set(http::field::content_encoding, file.contentEncoding);
    if (file.varies) r.set(http::field::vary, "Accept-Encoding");
    if (file.contentType.starts_with("text/html"))
        r.set("Content-Security-Policy",
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
              "base-uri 'none'");
    return r;
}

// The search pages, their downloads and the API: made by the pages library,
// compressed here when the browser takes gzip.
HttpConnection::Response HttpConnection::siteResponse(const Request& request, std::string_view path) {
    const std::string_view target = request.target();
    const auto q = target.find('?');
    const std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    gmtime_r(&now, &day);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &day);
    SiteAnswer site = answerSite(*context.database, {path, query, today});
    const bool gzip = site.compressible && site.body.size() > 256 &&
                      chooseEncoding(request[http::field::accept_encoding], "gzip") == "gzip";
    if (gzip) site.body = gzipText(site.body);
    Response r = answer(request, static_cast<http::status>(site.status), site.contentType, std::move(site.body));
    r.set(http::field::cache_control, site.cacheControl);
    r.set(http::field::vary, "Accept-Encoding");
    if (gzip) r.set(http::field::content_encoding, "gzip");
    if (!site.contentDisposition.empty()) r.set(http::field::content_disposition, site.contentDisposition);
    r.set("Content-Security-Policy", siteSecurityPolicy);
    return r;
}

// /copies/ID lists the session's copies; /copies/ID/N is copy N. Both need
// the session's copy key as a bearer token: no secret is ever in a URL.
HttpConnection::Response HttpConnection::copiesResponse(const Request& request, std::string_view rest) {
    Response r = plain(request, http::status::not_found, "No such copy.\n");
    r.set(http::field::cache_control, "no-store");
    const auto slash = rest.find('/');
    const std::string_view id = rest.substr(0, slash);
    const std::string_view authorization = request[http::field::authorization];
    constexpr std::string_view scheme = "Bearer ";
    if (id.empty() || id.size() > 20 || !authorization.starts_with(scheme)) return r;
    const auto folder = context.copies.find(std::string(id), authorization.substr(scheme.size()));
    if (!folder) return r;
    if (slash == std::string_view::npos) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < folder->copies().size(); ++i)
            list.push_back({{"number", i + 1}, {"size", folder->copies()[i].size}});
        Response listed =
            answer(request, http::status::ok, "application/json", nlohmann::json{{"copies", std::move(list)}}.dump());
        listed.set(http::field::cache_control, "no-store");
        return listed;
    }
    const std::string_view number = rest.substr(slash + 1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc() || end != number.data() + number.size()) return r;
    auto bytes = folder->read(n);
    if (!bytes) return r;
    // The copy's own bytes, CR LF and all, as the program printed them:
    // UTF-8, which the gateway asks its sessions' printers for.
    Response copy = answer(request, http::status::ok, "text/plain; charset=utf-8", std::move(*bytes));
    copy.set(http::field::cache_control, "no-store");
    copy.set(http::field::content_disposition, "attachment; filename=\"quendar-copy-" + std::to_string(n) + ".txt\"");
    return copy;
}

void HttpConnection::write(Response response) {
    response.prepare_payload();
    if (answeringHead) {
        // The head of the answer a GET would get, its length included, and
        // no body: a client on a kept connection reads the next answer next.
        const auto length = SharedBody::size(response.body());
        response.body() = nullptr;
        if (response.has_content_length()) response.content_length(length);
    }
    outgoing = std::make_unique<Response>(std::move(response));
    serializer.emplace(*outgoing);
    serializer->limit(writeTurnBytes);
    unsent = SharedBody::size(outgoing->body()) + 512;
    // A client that does not take its answer loses the connection.
    stream.expires_after(requestTimeout);
    writeSome();
}

// One piece of the answer, when the budget of all HTTP answers has room.
void HttpConnection::writeSome() {
    // A small answer takes only its own bytes of the budget.
    const auto wait = context.httpSends.take(std::min(writeTurnBytes, unsent), SendBudget::Clock::now());
    if (wait != SendBudget::Clock::duration::zero()) {
        sendPause.expires_after(wait);
        sendPause.async_wait(beast::bind_front_handler(&HttpConnection::onSendPause, shared_from_this()));
        return;
    }
    http::async_write_some(stream, *serializer,
                           beast::bind_front_handler(&HttpConnection::onWroteSome, shared_from_this()));
}

void HttpConnection::onSendPause(beast::error_code ec) {
    if (ec) return;
    writeSome();
}

void HttpConnection::onWroteSome(beast::error_code ec, std::size_t bytes) {
    unsent -= std::min(bytes, unsent);
    if (ec || serializer->is_done()) {
        onWrite(ec);
        return;
    }
    writeSome();
}

void HttpConnection::onWrite(beast::error_code ec) {
    const bool again = !ec && outgoing->keep_alive();
    serializer.reset();
    outgoing.reset();
    ticket.dropCarried();
    if (!again) {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    readRequest();
}

}  // namespace quendar::web
