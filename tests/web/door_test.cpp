// The door over a real loopback WebSocket, with the sessions behind it
// played by a hall of the test's own: what each greeting gets in each state
// of the server, what the page hears, how it is closed, what the hall is
// handed, and when a client at its most sessions asks the hall for room.
#include "web/session/door.h"

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loopback_page.h"
#include "shared_context.h"
#include "web/protocol/page_protocol.h"

namespace quendar::web {
namespace {

const std::string aSecret(64, 'a');

// The sessions behind the door, as the test sets them.
struct Hall : SessionHall {
    bool isClosed = false;
    bool isDraining = false;
    std::size_t holding = 0;
    bool knowsSecret = false;
    std::vector<std::string> resumedWith;
    std::vector<std::shared_ptr<PageSocket>> opened;
    std::vector<SessionQuota::Ticket> places;  // of the sessions opened, oldest first
    std::size_t pageless = 0;                  // of them, the oldest are without a page
    std::size_t roomsAsked = 0;

    bool closed() const override { return isClosed; }
    bool draining() const override { return isDraining; }
    std::size_t held() const override { return holding; }
    std::size_t handedOver = 0;  // pages given to a session, new or held

    bool resume(std::string_view secret, const std::shared_ptr<PageSocket>&) override {
        resumedWith.emplace_back(secret);
        if (knowsSecret) ++handedOver;
        return knowsSecret;
    }
    bool makeRoomFor(const asio::ip::address&) override {
        ++roomsAsked;
        if (pageless == 0 || places.empty()) return false;
        places.front().release();
        places.erase(places.begin());
        --pageless;
        return true;
    }
    void open(std::shared_ptr<PageSocket> page, SessionQuota::Ticket place) override {
        opened.push_back(std::move(page));
        places.push_back(std::move(place));
        ++handedOver;
    }
};

// What a page heard: whether its handshake was taken, the messages after
// its greeting, then the close.
struct Heard {
    bool opened = false;
    std::vector<std::string> messages;
    bool closed = false;
    websocket::close_code code = websocket::close_code::none;
};

// Opens a page at `door`, lets `then` change the hall once the door has
// taken the handshake, sends `greeting` and listens until the server closes
// the page or hands it to the hall.
template <typename Then>
Heard greet(SharedContext& shared, Door& door, Hall& hall, const std::string& greeting, Then then) {
    websocket::stream<tcp::socket> peer{shared.io};
    Heard heard;
    bool answered = false;
    Upgrade upgrade = upgradeOverLoopback(shared.io, peer, [&](beast::error_code ec) {
        answered = true;
        heard.opened = !ec;
    });
    door.admit(std::move(upgrade.stream), std::move(upgrade.request), ConnectionLimit::Ticket{});
    runUntil(shared.io, [&] { return answered; });
    if (!heard.opened) return heard;
    then(hall);

    const std::size_t handed = hall.handedOver;
    beast::flat_buffer incoming;
    int pending = 0;  // operations of the page whose handlers have not run
    std::function<void(beast::error_code, std::size_t)> onRead = [&](beast::error_code ec, std::size_t) {
        --pending;
        if (ec) {
            heard.closed = ec == websocket::error::closed;
            heard.code = static_cast<websocket::close_code>(peer.reason().code);
            return;
        }
        heard.messages.push_back(beast::buffers_to_string(incoming.data()));
        incoming.consume(incoming.size());
        ++pending;
        peer.async_read(incoming, onRead);
    };
    peer.text(true);
    ++pending;
    peer.async_write(asio::buffer(greeting), [&](beast::error_code ec, std::size_t) {
        --pending;
        if (!ec) {
            ++pending;
            peer.async_read(incoming, onRead);
        }
    });
    runUntil(shared.io, [&] { return heard.closed || hall.handedOver > handed; });
    // What was heard until now; then the page's reads end while what their
    // handlers use is still here.
    const Heard result = heard;
    boost::system::error_code ignored;
    beast::get_lowest_layer(peer).close(ignored);
    runUntil(shared.io, [&] { return pending == 0; });
    return result;
}

Heard greet(SharedContext& shared, Door& door, Hall& hall, const std::string& greeting) {
    return greet(shared, door, hall, greeting, [](Hall&) {});
}

TEST(DoorTest, EachGreetingInEachStateOfTheServer) {
    using Set = void (*)(Hall&);
    struct Case {
        const char* name;
        std::string greeting;
        Set before;  // the hall as the page comes
        Set after;   // and as it greets
        std::vector<std::string> said;
        websocket::close_code code;  // none: left open, handed over
        std::size_t opened;
        std::vector<std::string> resumedWith;
        const char* refused;  // the refusal counted, if any
    };
    const Set asIs = [](Hall&) {};
    const Set draining = [](Hall& h) { h.isDraining = true; };
    const Set full = [](Hall& h) { h.holding = 3; };
    const Set stopping = [](Hall& h) { h.isClosed = true; };
    const Set knows = [](Hall& h) { h.knowsSecret = true; };
    const Set knowsButDrains = [](Hall& h) { h.knowsSecret = h.isDraining = true; };
    const Set knowsButStops = [](Hall& h) { h.knowsSecret = h.isClosed = true; };
    const std::string hello = R"({"type":"hello"})";
    const std::string resume = R"({"type":"resume","secret":")" + aSecret + "\"}";
    const std::string gone = R"({"type":"ended","reason":"gone"})";
    const auto none = websocket::close_code::none;
    const auto later = websocket::close_code::try_again_later;
    const std::vector<Case> cases = {
        {"a hello starts a session", hello, asIs, asIs, {}, none, 1, {}, nullptr},
        {"a hello while draining", hello, asIs, draining, {R"({"type":"restarting"})"}, later, 0, {}, "restarting"},
        {"a hello with every session taken", hello, asIs, full, {R"({"type":"full","max":3})"}, later, 0, {}, "full"},
        {"a hello as the server stops", hello, asIs, stopping, {}, websocket::close_code::going_away, 0, {}, nullptr},
        {"a resume of a held session", resume, asIs, knows, {}, none, 0, {aSecret}, nullptr},
        {"a resume while draining", resume, asIs, knowsButDrains, {}, none, 0, {aSecret}, nullptr},
        {"a resume of no session", resume, asIs, asIs, {gone}, websocket::close_code::normal, 0, {aSecret}, nullptr},
        {"a resume without a secret's form",
         R"({"type":"resume","secret":"AB"})",
         asIs,
         knows,
         {gone},
         websocket::close_code::normal,
         0,
         {},
         nullptr},
        {"a resume as the server stops",
         resume,
         asIs,
         knowsButStops,
         {},
         websocket::close_code::going_away,
         0,
         {},
         nullptr},
        {"no greeting", R"({"type":"key"})", asIs, asIs, {}, websocket::close_code::policy_error, 0, {}, nullptr},
        {"not even JSON", "hello", asIs, asIs, {}, websocket::close_code::policy_error, 0, {}, nullptr},
    };
    for (const Case& c : cases) {
        SharedContext shared;
        shared.options.maxSessions = 3;
        Hall hall;
        c.before(hall);
        Door door(shared.context, hall);
        const Heard heard = greet(shared, door, hall, c.greeting, c.after);
        ASSERT_TRUE(heard.opened) << c.name;
        EXPECT_EQ(heard.messages, c.said) << c.name;
        EXPECT_EQ(heard.closed, c.code != none) << c.name;
        EXPECT_EQ(heard.code, heard.closed ? c.code : none) << c.name;
        EXPECT_EQ(hall.opened.size(), c.opened) << c.name;
        EXPECT_EQ(hall.resumedWith, c.resumedWith) << c.name;
        std::size_t refusals = 0;
        for (const auto& [why, count] : shared.metrics.refused) refusals += count;
        EXPECT_EQ(refusals, c.refused ? 1u : 0u) << c.name;
        EXPECT_EQ(c.refused ? shared.metrics.refused[c.refused] : 0u, c.refused ? 1u : 0u) << c.name;
    }
}

TEST(DoorTest, AStoppingServerTakesNoHandshake) {
    SharedContext shared;
    Hall hall;
    hall.isClosed = true;
    Door door(shared.context, hall);
    EXPECT_FALSE(greet(shared, door, hall, R"({"type":"hello"})").opened);
    EXPECT_TRUE(hall.opened.empty());
}

TEST(DoorTest, AClientPastItsStartsAMinuteIsLimited) {
    SharedContext shared;
    shared.options.maxStartsPerMinute = 2;
    Hall hall;
    Door door(shared.context, hall);
    for (int start = 0; start < 2; ++start)
        EXPECT_TRUE(greet(shared, door, hall, R"({"type":"hello"})").messages.empty());
    const Heard third = greet(shared, door, hall, R"({"type":"hello"})");
    EXPECT_EQ(third.messages, std::vector<std::string>{R"({"type":"limited"})"});
    EXPECT_EQ(third.code, websocket::close_code::try_again_later);
    EXPECT_EQ(hall.opened.size(), 2u);
    EXPECT_EQ(shared.metrics.refused["limited"], 1u);
}

TEST(DoorTest, AClientAtItsMostMakesRoomWithASessionWithoutAPage) {
    struct Case {
        const char* name;
        std::size_t held;      // sessions the client opened before
        std::size_t pageless;  // of them, without a page
        std::size_t startsPerMinute;
        std::size_t roomsAsked;
        bool started;  // else limited
    };
    const Case cases[] = {
        {"below its most", 1, 1, 60, 0, true},
        {"at its most, a tab gone", 2, 1, 60, 1, true},
        {"at its most, every tab there", 2, 0, 60, 1, false},
        // Nothing is ended for a start the minute refuses anyway.
        {"at its most and past its starts", 2, 1, 2, 0, false},
    };
    for (const Case& c : cases) {
        SharedContext shared;
        shared.options.maxSessionsPerClient = 2;
        shared.options.maxStartsPerMinute = c.startsPerMinute;
        Hall hall;
        Door door(shared.context, hall);
        for (std::size_t i = 0; i < c.held; ++i)
            ASSERT_TRUE(greet(shared, door, hall, R"({"type":"hello"})").messages.empty());
        hall.pageless = c.pageless;
        const Heard last = greet(shared, door, hall, R"({"type":"hello"})");
        EXPECT_EQ(hall.roomsAsked, c.roomsAsked) << c.name;
        EXPECT_EQ(hall.opened.size(), c.held + (c.started ? 1 : 0)) << c.name;
        EXPECT_EQ(last.messages, c.started ? std::vector<std::string>{} : std::vector<std::string>{limitedMessage()})
            << c.name;
        EXPECT_EQ(shared.metrics.refused["limited"], c.started ? 0u : 1u) << c.name;
    }
}

}  // namespace
}  // namespace quendar::web
