// The door: a page's greeting, its time limit, and what the page is let in to.
#include "web/session/door.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <chrono>
#include <string>

#include "web/protocol/page_protocol.h"
#include "web/secrets/session_secret.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// One page at the door, from its handshake to its first message: it says
// first whether it starts a session or takes one back, and has a few
// seconds to.
class Greeting : public PageOwner, public std::enable_shared_from_this<Greeting> {
public:
    Greeting(Door& owner, const std::shared_ptr<PageSocket>& greeted, asio::io_context& io)
        : door(owner), page(greeted), timer(io) {}

    void onPageOpened() override {
        constexpr auto greetingTimeout = std::chrono::seconds(10);
        timer.expires_after(greetingTimeout);
        timer.async_wait(beast::bind_front_handler(&Greeting::onSilence, shared_from_this()));
        if (auto opened = page.lock()) opened->read();
    }

    void onPageMessage(bool text, std::string_view message) override {
        const auto self = shared_from_this();
        timer.cancel();
        door.leave(this);
        if (auto spoke = page.lock()) door.greeted(spoke, text, message);
    }

    void onPageClosed() override {
        const auto self = shared_from_this();
        timer.cancel();
        door.leave(this);
    }

private:
    void onSilence(const boost::system::error_code& ec) {
        if (ec) return;
        door.leave(this);
        if (auto silent = page.lock()) {
            silent->forget();
            silent->close(websocket::close_code::policy_error);
        }
    }

    Door& door;
    std::weak_ptr<PageSocket> page;
    asio::steady_timer timer;
};

Door::Door(SessionContext& shared, SessionHall& sessions)
    : context(shared),
      hall(sessions),
      quota(shared.options.maxSessionsPerClient, shared.options.maxStartsPerMinute, shared.options.ipv6ClientPrefix) {}

Door::~Door() = default;

void Door::admit(beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket) {
    if (hall.closed()) return;
    boost::system::error_code gone;
    const auto peer = stream.socket().remote_endpoint(gone);
    const auto client = clientAddress(peer.address(), forwardedFor(request), context.options.trustedProxies);
    auto page =
        std::make_shared<PageSocket>(std::move(stream), std::move(ticket), client, context.options.maxMessageBytes);
    auto greeting = std::make_shared<Greeting>(*this, page, context.io);
    waiting.emplace(greeting.get(), greeting);
    page->handTo(greeting);
    page->accept(request);
}

void Door::leave(Greeting* greeting) { waiting.erase(greeting); }

void Door::greeted(const std::shared_ptr<PageSocket>& page, bool text, std::string_view message) {
    page->forget();
    const PageGreeting greeting = readGreeting(text, message);
    if (hall.closed()) {
        page->close(websocket::close_code::going_away);
        return;
    }
    if (greeting.kind == PageGreeting::Kind::Resume) {
        if (looksLikeSecret(greeting.secret) && hall.resume(greeting.secret, page)) return;
        page->send(true, endedMessage(EndReason::Gone));
        page->close();
        return;
    }
    if (greeting.kind != PageGreeting::Kind::Hello) {
        page->close(websocket::close_code::policy_error);
        return;
    }
    if (hall.draining()) {
        refuse(page, "restarting", restartingMessage());
        return;
    }
    if (hall.held() >= static_cast<std::size_t>(context.options.maxSessions)) {
        refuse(page, "full", fullMessage(context.options.maxSessions));
        return;
    }
    // Room in the work folder for the most a new session's copies may take.
    if (context.copies.bytesHeld(context.options.maxCopyBytes) + context.options.maxCopyBytes >
        context.options.maxWorkBytes) {
        refuse(page, "work folder", fullMessage());
        return;
    }
    // One client may hold only so many sessions and start only so many a
    // minute. At its most, its oldest session whose tab has gone makes room
    // (the cap counts people at pages, not tabs closed within the grace),
    // but only for a start its minute still allows.
    const auto now = SessionQuota::Clock::now();
    if (quota.liveOf(page->client()) >= context.options.maxSessionsPerClient && quota.startsLeft(page->client(), now))
        hall.makeRoomFor(page->client());
    auto place = quota.take(page->client(), now);
    if (!place) {
        refuse(page, "limited", limitedMessage());
        return;
    }
    hall.open(page, std::move(*place));
}

void Door::refuse(const std::shared_ptr<PageSocket>& page, const char* why, std::string notice) {
    countRefusal(context.metrics, context.refusalLines, why, page->client());
    page->send(true, std::move(notice));
    page->close(websocket::close_code::try_again_later);
}

}  // namespace quendar::web
