// A page's WebSocket with a deadline on every wait for the peer.
#include "web/session/page_socket.h"

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// Beast's own limits: the handshake and the close within 30 s; a peer that
// has sent nothing for 100 s is taken for gone, and a ping at half that
// time asks it for a sign of life. The ping is a frame of the connection,
// never a message: it keeps proxies from closing a quiet connection
// (nginx waits 60 s by default) but is no activity of the session.
websocket::stream_base::timeout socketLimits() {
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = std::chrono::seconds(30);
    limits.idle_timeout = std::chrono::seconds(100);
    limits.keep_alive_pings = true;
    return limits;
}

}  // namespace

PageSocket::PageSocket(beast::tcp_stream stream, ConnectionLimit::Ticket ticket, asio::ip::address client,
                       std::size_t maxMessageBytes)
    : socket(std::move(stream)), place(std::move(ticket)), from(client), deadline(socket.get_executor()) {
    socket.set_option(socketLimits());
    socket.read_message_max(maxMessageBytes);
    socket.auto_fragment(false);
}

void PageSocket::accept(const Request& request) {
    socket.async_accept(request, beast::bind_front_handler(&PageSocket::onAccepted, shared_from_this()));
}

void PageSocket::onAccepted(beast::error_code ec) {
    if (ec) {
        broke();
        return;
    }
    if (auto to = owner.lock()) to->onPageOpened();
}

void PageSocket::read() {
    if (reading || broken || cutOff) return;
    reading = true;
    socket.async_read(incoming, beast::bind_front_handler(&PageSocket::onRead, shared_from_this()));
}

void PageSocket::onRead(beast::error_code ec, std::size_t) {
    reading = false;
    if (ec) {
        // Closed, broken, silent past the idle limit, or an oversized message.
        broke();
        return;
    }
    const std::string bytes = beast::buffers_to_string(incoming.data());
    incoming.consume(incoming.size());
    // Held while it hears: the owner may let go of this socket from within.
    if (auto to = owner.lock(); to && !closing) to->onPageMessage(socket.got_text(), bytes);
}

void PageSocket::send(bool text, std::string bytes) {
    if (closing || broken || cutOff) return;
    outbox.push_back({text, std::move(bytes)});
    if (!writing) writeNext();
}

void PageSocket::writeNext() {
    writing = true;
    socket.text(outbox.front().text);
    // A page that stops reading would hold this write for ever.
    deadline.expires_after(writeTimeout);
    deadline.async_wait(beast::bind_front_handler(&PageSocket::onDeadline, shared_from_this()));
    socket.async_write(asio::buffer(outbox.front().bytes),
                       beast::bind_front_handler(&PageSocket::onWrite, shared_from_this()));
}

void PageSocket::onWrite(beast::error_code ec, std::size_t) {
    writing = false;
    deadline.cancel();
    if (ec) {
        outbox.clear();
        broke();
        return;
    }
    outbox.pop_front();
    if (!outbox.empty()) {
        writeNext();
        return;
    }
    if (closing) {
        startClose();
        return;
    }
    if (auto to = owner.lock()) to->onPageDrained();
}

void PageSocket::close(websocket::close_code code) {
    if (closing || broken) return;
    closing = true;
    closeCode = code;
    if (!writing) startClose();
}

void PageSocket::startClose() {
    if (closeStarted || broken || cutOff) return;
    closeStarted = true;
    deadline.expires_after(closeTimeout);
    deadline.async_wait(beast::bind_front_handler(&PageSocket::onDeadline, shared_from_this()));
    socket.async_close(closeCode, beast::bind_front_handler(&PageSocket::onCloseDone, shared_from_this()));
}

void PageSocket::onCloseDone(beast::error_code) {
    deadline.cancel();
    cut();
}

void PageSocket::onDeadline(const boost::system::error_code& ec) {
    if (ec) return;  // the wait it guarded ended in time
    cut();
}

void PageSocket::forget() { owner.reset(); }

void PageSocket::broke() {
    if (broken) return;
    broken = true;
    cut();
    const auto to = owner.lock();
    forget();
    if (to) to->onPageClosed();
}

// Ends the connection at once: every pending operation completes with an
// error, and the last handler to go takes the socket and its place with it.
void PageSocket::cut() {
    cutOff = true;
    boost::system::error_code ignored;
    beast::get_lowest_layer(socket).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket).socket().close(ignored);
}

}  // namespace quendar::web
