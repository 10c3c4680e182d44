// One HTTP connection: the page's files, the printed-copy downloads and the
// WebSocket door at /session, where the origin is checked before anything
// else happens.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>

#include "web/server.h"

namespace quendar::web {

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(Server& server, boost::asio::ip::tcp::socket socket, ConnectionLimit::Ticket ticket);
    void start() { readRequest(); }

private:
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    void readRequest();
    void handle(Request request);
    Response respond(const Request& request);
    Response copiesResponse(const Request& request, std::string_view rest);
    void write(Response response);

    Server& server;
    boost::beast::tcp_stream stream;
    ConnectionLimit::Ticket ticket;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
};

}  // namespace quendar::web
