// The session registry with real sessions (the probe in place of quendar)
// and real pages over loopback WebSockets: a drain that waits for the last
// session, ends those without a page at once and those whose page leaves, a
// drain time-out that ends them all with a notice, a stop that says when
// every program is reaped, a page that takes its session back, and the room
// a client's oldest session without a page makes.
#include "web/session/session_registry.h"

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "loopback_page.h"
#include "shared_context.h"
#include "web/protocol/page_protocol.h"

namespace quendar::web {
namespace {

// A page: the server's end, to be handed to the registry, and the client's
// end, whose text messages the test keeps.
struct Page {
    explicit Page(SharedContext& shared) : peer(shared.io) {
        bool answered = false;
        Upgrade upgrade = upgradeOverLoopback(shared.io, peer, [&answered](beast::error_code) { answered = true; });
        socket = std::make_shared<PageSocket>(std::move(upgrade.stream), ConnectionLimit::Ticket{},
                                              asio::ip::make_address("127.0.0.1"), 4096);
        socket->handTo(opener);
        socket->accept(upgrade.request);
        runUntil(shared.io, [&] { return opener->opened && answered; });
        listen();
    }

    void listen() {
        peer.async_read(incoming, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                closed = true;
                return;
            }
            if (peer.got_text()) said.push_back(beast::buffers_to_string(incoming.data()));
            incoming.consume(incoming.size());
            listen();
        });
    }

    // The value of `field` in the first message of `type`, or "".
    std::string first(const std::string& type, const char* field) const {
        for (const std::string& message : said) {
            const auto json = nlohmann::json::parse(message);
            if (json["type"] == type)
                return json[field].is_string() ? json[field].get<std::string>() : json[field].dump();
        }
        return "";
    }

    websocket::stream<tcp::socket> peer;
    // Hears that the handshake is done; the session takes over from there.
    std::shared_ptr<NotingOwner> opener = std::make_shared<NotingOwner>();
    std::shared_ptr<PageSocket> socket;
    beast::flat_buffer incoming;
    std::vector<std::string> said;
    bool closed = false;
};

// Closes `page` from the client's side and lets the server hear it.
void leave(SharedContext& shared, Page& page) {
    page.peer.async_close(websocket::close_code::normal, [](beast::error_code) {});
    runUntil(shared.io, [&] { return page.closed; });
    shared.io.poll();
}

// The registry with the server's part played by the test: a stop asked for
// is done at once, as the server does, and the registry goes only once its
// stop is over, as the server's does.
struct Registry {
    explicit Registry(SharedContext& shared)
        : io(shared.io),
          quota(10, 60),
          registry(
              shared.context,
              [this] {
                  ++stopsAsked;
                  registry.stop();
              },
              [this] { stopped = true; }) {}

    ~Registry() {
        registry.stop();
        runUntil(io, [this] { return stopped; });
    }

    // Opens a session for `page` and waits until the page is told of it.
    void start(Page& page) {
        registry.open(page.socket, *quota.take(page.socket->client(), SessionQuota::Clock::now()));
        runUntil(io, [&page] { return !page.first("session", "secret").empty(); });
    }

    asio::io_context& io;
    SessionQuota quota;
    int stopsAsked = 0;
    bool stopped = false;
    SessionRegistry registry;
};

void runSessions(SharedContext& shared) {
    shared.program = QUENDAR_SESSION_PROBE;
    shared.options.database = shared.folder;
}

TEST(SessionRegistryTest, ADrainWaitsForTheLastSessionThenAsksForTheStop) {
    SharedContext shared;
    runSessions(shared);
    shared.options.resumeGrace = std::chrono::seconds(0);
    shared.options.drainTimeout = std::chrono::seconds(60);
    Registry sessions(shared);
    Page page(shared);
    sessions.start(page);
    EXPECT_EQ(sessions.registry.held(), 1u);

    sessions.registry.drain();
    EXPECT_TRUE(sessions.registry.draining());
    EXPECT_FALSE(sessions.registry.closed());
    shared.io.poll();
    EXPECT_EQ(sessions.stopsAsked, 0) << "a session still runs";

    page.peer.async_close(websocket::close_code::normal, [](beast::error_code) {});
    runUntil(shared.io, [&] { return sessions.stopped; });
    EXPECT_EQ(sessions.stopsAsked, 1);
    EXPECT_TRUE(sessions.stopped);
    EXPECT_EQ(sessions.registry.held(), 0u);
    EXPECT_EQ(shared.metrics.sessionsEnded["tab closed"], 1u);
    EXPECT_EQ(shared.reaper.pending(), 0u);
}

TEST(SessionRegistryTest, ADrainTimeOutEndsEverySessionWithANotice) {
    SharedContext shared;
    runSessions(shared);
    shared.options.drainTimeout = std::chrono::seconds(0);
    Registry sessions(shared);
    Page first(shared);
    Page second(shared);
    sessions.start(first);
    sessions.start(second);
    EXPECT_EQ(sessions.registry.held(), 2u);

    sessions.registry.drain();
    runUntil(shared.io, [&] { return sessions.stopped && first.closed && second.closed; });
    EXPECT_EQ(sessions.stopsAsked, 1);
    EXPECT_TRUE(sessions.registry.closed());
    for (const Page* page : {&first, &second}) {
        ASSERT_FALSE(page->said.empty());
        EXPECT_EQ(page->said.back(), endedMessage(EndReason::Server));
        EXPECT_TRUE(page->closed);
    }
    EXPECT_EQ(shared.metrics.sessionsEnded["server"], 2u);
    EXPECT_EQ(shared.reaper.pending(), 0u);
}

TEST(SessionRegistryTest, ADrainEndsSessionsWithoutAPageAndThoseWhosePageLeaves) {
    SharedContext shared;
    runSessions(shared);
    shared.options.resumeGrace = std::chrono::seconds(300);
    shared.options.drainTimeout = std::chrono::seconds(60);
    Registry sessions(shared);
    Page gone(shared);
    Page there(shared);
    sessions.start(gone);
    sessions.start(there);
    leave(shared, gone);
    EXPECT_EQ(sessions.registry.held(), 2u) << "within its grace";

    sessions.registry.drain();
    EXPECT_EQ(sessions.registry.held(), 1u) << "nobody to wait for";
    runUntil(shared.io, [&] { return shared.metrics.sessionsEnded["server"] == 1; });
    EXPECT_EQ(shared.metrics.sessionsEnded["server"], 1u);
    EXPECT_EQ(sessions.stopsAsked, 0) << "a session with a page still runs";

    // No page comes back to a draining server: its grace is not waited out.
    leave(shared, there);
    runUntil(shared.io, [&] { return sessions.stopped; });
    EXPECT_EQ(sessions.stopsAsked, 1);
    EXPECT_EQ(shared.metrics.sessionsEnded["tab closed"], 1u);
    EXPECT_EQ(shared.reaper.pending(), 0u);
}

TEST(SessionRegistryTest, AClientsOldestSessionWithoutAPageMakesRoom) {
    SharedContext shared;
    runSessions(shared);
    shared.options.resumeGrace = std::chrono::seconds(300);
    Registry sessions(shared);
    Page oldest(shared);
    Page next(shared);
    Page there(shared);
    for (Page* page : {&oldest, &next, &there}) sessions.start(*page);
    const auto client = asio::ip::make_address("127.0.0.1");
    EXPECT_FALSE(sessions.registry.makeRoomFor(client)) << "every session has its page";
    leave(shared, next);
    leave(shared, oldest);
    EXPECT_FALSE(sessions.registry.makeRoomFor(asio::ip::make_address("127.0.0.2"))) << "another client's";
    EXPECT_EQ(sessions.quota.liveOf(client), 3u);

    EXPECT_TRUE(sessions.registry.makeRoomFor(client));
    // Its place is free at once, before its program is reaped.
    EXPECT_EQ(sessions.quota.liveOf(client), 2u);
    EXPECT_EQ(sessions.registry.held(), 2u);
    Page back(shared);
    EXPECT_FALSE(sessions.registry.resume(oldest.first("session", "secret"), back.socket)) << "the oldest ended";
    EXPECT_TRUE(sessions.registry.makeRoomFor(client));
    EXPECT_FALSE(sessions.registry.makeRoomFor(client)) << "only the one with a page is left";
    EXPECT_EQ(sessions.quota.liveOf(client), 1u);
    runUntil(shared.io, [&] { return shared.metrics.sessionsEnded["made room"] == 2; });
    EXPECT_EQ(shared.metrics.sessionsEnded["made room"], 2u);
    EXPECT_TRUE(there.said.size() == 1 && !there.closed) << "the session with a page goes on";
}

TEST(SessionRegistryTest, APageWithTheSecretTakesItsSessionBack) {
    SharedContext shared;
    runSessions(shared);
    Registry sessions(shared);
    Page first(shared);
    sessions.start(first);
    const std::string secret = first.first("session", "secret");

    Page stranger(shared);
    EXPECT_FALSE(sessions.registry.resume(std::string(64, '0'), stranger.socket));
    Page back(shared);
    EXPECT_TRUE(sessions.registry.resume(secret, back.socket));
    runUntil(shared.io, [&] { return first.closed && !back.said.empty(); });
    EXPECT_EQ(first.said.back(), takenMessage());
    EXPECT_EQ(back.first("resumed", "id"), first.first("session", "id"));
    EXPECT_EQ(sessions.registry.held(), 1u);

    sessions.registry.stop();
    runUntil(shared.io, [&] { return sessions.stopped; });
    EXPECT_TRUE(sessions.stopped);
    EXPECT_EQ(back.said.back(), endedMessage(EndReason::Server));
}

}  // namespace
}  // namespace quendar::web
