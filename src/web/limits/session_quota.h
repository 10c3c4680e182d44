// What one client may take of the sessions: how many it holds at once and
// how many it starts in any minute. A session takes a ticket when it starts
// and gives its place back when it ends; its start stays counted for a
// minute. Time is passed in, so the rule is tested without waiting.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "web/limits/counted_place.h"

namespace quendar::web {

class SessionQuota {
    struct Client {
        std::size_t live = 0;    // sessions held now
        std::size_t starts = 0;  // sessions started in the last minute
    };
    struct Counts {
        std::size_t perClient = 0;
        std::size_t startsPerMinute = 0;
        unsigned v6Prefix = 64;
        std::map<boost::asio::ip::address, Client> clients;
        // Every start of the last minute, oldest first.
        std::deque<std::pair<std::chrono::steady_clock::time_point, boost::asio::ip::address>> starts;
        void forget(std::map<boost::asio::ip::address, Client>::iterator it);
        // Starts a minute old or more count no longer.
        void expire(std::chrono::steady_clock::time_point now);
        void giveBack(const boost::asio::ip::address& client);
    };

public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds window{60};

    // Holds one session's place; move-only, given back when destroyed.
    using Ticket = CountedPlace<Counts>;

    // IPv6 clients are counted by their first `v6Prefix` bits.
    SessionQuota(std::size_t perClient, std::size_t startsPerMinute, unsigned v6Prefix = 64);

    // A place for a session of `client` starting at `now`; nothing when the
    // client holds its most sessions or has started its most this minute.
    std::optional<Ticket> take(const boost::asio::ip::address& client, Clock::time_point now);

    std::size_t liveOf(const boost::asio::ip::address& client) const;
    // Whether `client` may start another session at `now` as far as its
    // starts this minute go (its sessions held aside).
    bool startsLeft(const boost::asio::ip::address& client, Clock::time_point now);
    // Clients with a session or a start still counted (the memory held).
    std::size_t clientsKnown() const { return counts->clients.size(); }

private:
    std::shared_ptr<Counts> counts;
};

}  // namespace quendar::web
