// One HTTP connection: on the public listener the page's files, the
// printed-copy downloads, the health check, the search pages and the API
// (where the server was given a database) and the WebSocket door at
// /session, where the host and the origin are checked before anything else
// happens; on the metrics listener /metrics alone.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/context/session_context.h"
#include "web/http/client_address.h"
#include "web/http/session_door.h"
#include "web/http/shared_body.h"
#include "web/limits/connection_limit.h"

namespace quendar::web {

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    enum class Role { Public, Metrics };

    // `port` is the listener's own: a request still answered while the
    // server stops, its listener closed, is checked against it too.
    HttpConnection(SessionContext& context, SessionDoor& door, unsigned short port, boost::asio::ip::tcp::socket socket,
                   ConnectionLimit::Ticket ticket, Role role = Role::Public);
    void start() { readRequest(); }

private:
    using Response = boost::beast::http::response<SharedBody>;

    static Response answer(const Request& request, boost::beast::http::status status, std::string_view contentType,
                           SharedBody::value_type body);
    static Response answer(const Request& request, boost::beast::http::status status, std::string_view contentType,
                           std::string body) {
        return answer(request, status, contentType, std::make_shared<const std::string>(std::move(body)));
    }
    static Response plain(const Request& request, boost::beast::http::status status, std::string text);

    void readRequest();
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void handle(Request request);
    void refuseHost(const Request& request);
    Response respond(const Request& request);
    Response healthResponse(const Request& request);
    Response copiesResponse(const Request& request, std::string_view rest);
    Response fileResponse(const Request& request, std::string_view path);
    Response siteResponse(const Request& request, std::string_view path);
    Response metricsResponse(const Request& request);
    void write(Response response);
    void writeSome();
    void onWroteSome(boost::beast::error_code ec, std::size_t bytes);
    void onSendPause(boost::beast::error_code ec);
    void onWrite(boost::beast::error_code ec);
    boost::asio::ip::address client(const Request& request) const;

    SessionContext& context;
    SessionDoor& door;
    unsigned short port;
    boost::beast::tcp_stream stream;
    ConnectionLimit::Ticket ticket;
    Role role;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    std::unique_ptr<Response> outgoing;
    std::optional<boost::beast::http::response_serializer<SharedBody>> serializer;
    boost::asio::steady_timer sendPause;  // waits out the server's budget for HTTP answers
    std::size_t unsent = 0;               // of the answer going out, about (its head guessed)
    bool answeringHead = false;           // the request being answered asked for the head alone
};

}  // namespace quendar::web
