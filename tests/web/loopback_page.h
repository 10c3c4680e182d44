// For the gateway's tests of pages over a real loopback WebSocket: the
// short names they use, the server's end of a page as the door gets it,
// and a page owner that notes what it hears.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <functional>
#include <string_view>
#include <utility>

#include "web/http/client_address.h"
#include "web/session/page_socket.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The server's end of a page's connection, with the upgrade request read
// from it and not yet answered.
struct Upgrade {
    beast::tcp_stream stream;
    Request request;
};

// Connects `peer` to a listener of its own on loopback, starts its
// WebSocket handshake (`answered` hears how it ends, once the server end
// answers it) and reads the request on the server's end.
inline Upgrade upgradeOverLoopback(asio::io_context& io, websocket::stream<tcp::socket>& peer,
                                   std::function<void(beast::error_code)> answered) {
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    peer.next_layer().connect(acceptor.local_endpoint());
    beast::tcp_stream stream(acceptor.accept());
    peer.async_handshake("127.0.0.1", "/session", std::move(answered));
    beast::flat_buffer buffer;
    Request request;
    beast::http::read(stream, buffer, request);
    return {std::move(stream), std::move(request)};
}

// A page's owner that notes the page's opening and its close.
struct NotingOwner : PageOwner {
    bool opened = false;
    bool closed = false;
    void onPageOpened() override { opened = true; }
    void onPageMessage(bool, std::string_view) override {}
    void onPageClosed() override { closed = true; }
};

}  // namespace quendar::web
