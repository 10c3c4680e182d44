// One page's WebSocket: the handshake, one message read at a time, a queue
// of messages to send, and a time limit on everything that waits for the
// peer. A page that stops reading loses its connection within
// `writeTimeout`; a close that the peer does not answer ends within
// `closeTimeout`. The socket does not know the session it serves: it tells
// its owner, the door while the page greets and then its session, through
// the owner's named handlers, and tells nobody once the owner lets go.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "web/limits/connection_limit.h"
#include "web/http/client_address.h"

namespace quendar::web {

// What a page socket tells its owner, on the event loop. The socket holds
// its owner weakly: an owner that is gone hears nothing.
class PageOwner {
public:
    virtual void onPageOpened() {}  // the handshake is done
    virtual void onPageMessage(bool text, std::string_view bytes) = 0;
    virtual void onPageClosed() = 0;  // the peer went, or the connection broke
    virtual void onPageDrained() {}   // the queue of messages to send is empty again

protected:
    ~PageOwner() = default;
};

class PageSocket : public std::enable_shared_from_this<PageSocket> {
public:
    PageSocket(boost::beast::tcp_stream stream, ConnectionLimit::Ticket ticket, boost::asio::ip::address client,
               std::size_t maxMessageBytes);
    PageSocket(const PageSocket&) = delete;
    PageSocket& operator=(const PageSocket&) = delete;

    // Makes `next` the one that hears of this socket from now on.
    void handTo(std::weak_ptr<PageOwner> next) { owner = std::move(next); }
    // Completes the handshake; the owner hears once it has.
    void accept(const Request& request);

    // Reads the next message (once at a time: a call while one is being
    // read does nothing). The owner's onPageMessage gets it.
    void read();
    // Queues a message; sent in order.
    void send(bool text, std::string bytes);
    // Sends what is queued, then closes with `code`. Nothing is sent after.
    void close(boost::beast::websocket::close_code code = boost::beast::websocket::close_code::normal);
    // The owner lets go: it no longer hears of this socket.
    void forget();

    std::size_t queued() const { return outbox.size(); }
    // How long a write and a close may wait for the peer (20 s and 5 s unless set).
    std::chrono::milliseconds writeTimeout{std::chrono::seconds(20)};
    std::chrono::milliseconds closeTimeout{std::chrono::seconds(5)};
    bool open() const { return !closing && !broken && !cutOff; }
    const boost::asio::ip::address& client() const { return from; }

private:
    struct Outgoing {
        bool text = false;
        std::string bytes;
    };

    void onAccepted(boost::beast::error_code ec);
    void onRead(boost::beast::error_code ec, std::size_t bytes);
    void writeNext();
    void onWrite(boost::beast::error_code ec, std::size_t bytes);
    void startClose();
    void onCloseDone(boost::beast::error_code ec);
    void onDeadline(const boost::system::error_code& ec);
    void broke();
    void cut();

    std::weak_ptr<PageOwner> owner;
    boost::beast::websocket::stream<boost::beast::tcp_stream> socket;
    ConnectionLimit::Ticket place;  // the connection's place at the door
    boost::asio::ip::address from;
    boost::asio::steady_timer deadline;
    boost::beast::flat_buffer incoming;
    std::deque<Outgoing> outbox;
    boost::beast::websocket::close_code closeCode = boost::beast::websocket::close_code::normal;
    bool reading = false;
    bool writing = false;
    bool closing = false;
    bool closeStarted = false;
    bool broken = false;  // the owner has heard that the connection is gone
    bool cutOff = false;  // the connection is closed
};

}  // namespace quendar::web
