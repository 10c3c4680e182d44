// The sessions of the server, from their start to their end, and the
// server's drain and stop as far as the sessions go. A drain takes no new
// session, ends at once those without a page, and asks for the stop once
// the running ones have ended, or at the drain time-out; a stop ends every session, waits for their programs and
// says when nothing is left, so that the event loop can run out.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "web/context/session_context.h"
#include "web/session/session_hall.h"
#include "web/session/web_session.h"

namespace quendar::web {

class SessionRegistry : public SessionHall, public SessionHolder {
public:
    // `askStop` is called when a drain is over; `stopped` once a stop has
    // ended every session and reaped every program. Both are the server's.
    SessionRegistry(SessionContext& context, std::function<void()> askStop, std::function<void()> stopped);
    SessionRegistry(const SessionRegistry&) = delete;
    SessionRegistry& operator=(const SessionRegistry&) = delete;

    // Takes no new session from now on (idempotent).
    void drain();
    // Ends every session (idempotent).
    void stop();

    bool closed() const override { return stopping; }
    bool draining() const override { return drainStarted || stopping; }
    std::size_t held() const override { return holding.size(); }
    bool resume(std::string_view secret, const std::shared_ptr<PageSocket>& page) override;
    void open(std::shared_ptr<PageSocket> page, SessionQuota::Ticket quota) override;
    bool makeRoomFor(const boost::asio::ip::address& client) override;

    // A session that has begun its end lets go of the registry's hold on it.
    void release(WebSession* session) override;
    // Called by a session's destructor.
    void gone(WebSession* session) override;

private:
    void onDrainOver(const boost::system::error_code& ec);
    void finishStopping();

    SessionContext& context;
    const std::function<void()> askStop;
    const std::function<void()> stopped;
    boost::asio::steady_timer drainTimer;
    // Sessions that have not begun their end, and every session object not
    // yet destroyed (an ending one finishes with its page and its program).
    std::unordered_map<WebSession*, std::shared_ptr<WebSession>> holding;
    std::unordered_set<WebSession*> sessions;
    std::uint64_t nextSessionNumber = 1;
    bool drainStarted = false;
    bool stopping = false;
};

}  // namespace quendar::web
