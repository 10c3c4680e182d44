// A page's WebSocket over a real loopback connection: a peer that stops
// reading loses the connection within the write time limit, and a close it
// does not answer ends within the close time limit; the owner hears of it.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "loopback_page.h"
#include "web/session/page_socket.h"

namespace quendar::web {
namespace {

// A PageSocket on the server's end of a WebSocket whose client end (made
// with a small receive buffer) the test drives by hand and never reads.
struct Pair {
    asio::io_context io;
    websocket::stream<tcp::socket> peer{io};
    std::shared_ptr<PageSocket> page;
    std::shared_ptr<NotingOwner> owner = std::make_shared<NotingOwner>();

    Pair() {
        peer.next_layer().open(tcp::v4());
        peer.next_layer().set_option(asio::socket_base::receive_buffer_size(4096));
        Upgrade upgrade = upgradeOverLoopback(io, peer, [](beast::error_code) {});
        page = std::make_shared<PageSocket>(std::move(upgrade.stream), ConnectionLimit::Ticket{},
                                            asio::ip::make_address("127.0.0.1"), 4096);
        page->writeTimeout = std::chrono::milliseconds(200);
        page->closeTimeout = std::chrono::milliseconds(200);
        page->handTo(owner);
        page->accept(upgrade.request);
        io.run_for(std::chrono::seconds(5));
        io.restart();
    }
};

TEST(PageSocketTest, APeerThatStopsReadingLosesItsConnection) {
    Pair pair;
    ASSERT_TRUE(pair.owner->opened);
    // Far more than the connection's buffers hold.
    for (int i = 0; i < 64; ++i) pair.page->send(false, std::string(256 * 1024, 'x'));
    const auto began = std::chrono::steady_clock::now();
    while (!pair.owner->closed && std::chrono::steady_clock::now() - began < std::chrono::seconds(10))
        pair.io.run_one_for(std::chrono::seconds(1));
    EXPECT_TRUE(pair.owner->closed);
    EXPECT_FALSE(pair.page->open());
}

TEST(PageSocketTest, ACloseThePeerDoesNotAnswerEndsTheConnection) {
    Pair pair;
    ASSERT_TRUE(pair.owner->opened);
    pair.page->send(true, "{\"type\":\"ended\",\"reason\":\"server\"}");
    pair.page->close();
    pair.page.reset();
    // The socket keeps itself while it closes; the loop runs out once it has.
    pair.io.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(pair.io.stopped());
}

}  // namespace
}  // namespace quendar::web
