// How many connections the server holds open: overall and per client
// address. A connection takes a ticket when it is accepted and gives it back
// when it is closed, whatever it became (a page request, a download, a
// session's WebSocket); without a ticket it is refused at once.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>

#include "web/limits/counted_place.h"

namespace quendar::web {

class ConnectionLimit {
    struct Counts {
        std::size_t total = 0;
        std::size_t perClient = 0;
        std::size_t open = 0;
        unsigned v6Prefix = 64;
        std::map<boost::asio::ip::address, std::size_t> byClient;
        void giveBack(const boost::asio::ip::address& client);
    };

public:
    // Holds one connection's place; move-only, released when destroyed.
    using Ticket = CountedPlace<Counts>;

    // IPv6 clients are counted by their first `v6Prefix` bits.
    ConnectionLimit(std::size_t total, std::size_t perClient, unsigned v6Prefix = 64);

    // A place for a new connection from `client`; nothing when the server or
    // that client is at its cap.
    std::optional<Ticket> take(const boost::asio::ip::address& client);

    std::size_t open() const { return counts->open; }
    std::size_t openFrom(const boost::asio::ip::address& client) const;

private:
    std::shared_ptr<Counts> counts;
};

}  // namespace quendar::web
