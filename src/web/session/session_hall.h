// What the door asks of the sessions behind it, and how it hands them a
// page: the session registry answers. The door never sees the sessions
// themselves, nor the server.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <memory>
#include <string_view>

#include "web/limits/session_quota.h"
#include "web/session/page_socket.h"

namespace quendar::web {

class SessionHall {
public:
    // The server stops: no page gets in, not even one coming back.
    virtual bool closed() const = 0;
    // No new session starts (the server drains or stops).
    virtual bool draining() const = 0;
    // The sessions held now, each counting against the cap.
    virtual std::size_t held() const = 0;
    // Gives `page` to the session that `secret` takes back; false when none does.
    virtual bool resume(std::string_view secret, const std::shared_ptr<PageSocket>& page) = 0;
    // Ends the oldest session of `client` (an IPv6 client: of its network,
    // as its quota counts it) that has no page (its tab has
    // gone, and it waits out its resume grace), giving its place back;
    // false when the client has none.
    virtual bool makeRoomFor(const boost::asio::ip::address& client) = 0;
    // Starts a new session for `page`, in its client's place.
    virtual void open(std::shared_ptr<PageSocket> page, SessionQuota::Ticket quota) = 0;

protected:
    ~SessionHall() = default;
};

}  // namespace quendar::web
