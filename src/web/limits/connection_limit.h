// How many connections the server holds open: overall, per client (an IPv6
// client by its network) and from the trusted proxies. A connection takes a
// ticket when it is accepted and gives it back when it is closed, whatever
// it became (a page request, a download, a session's WebSocket); without a
// ticket it is refused at once. A proxy's connection speaks for whichever
// client its current request names: that client is counted from the
// request's head until its answer has gone (or, for a session's WebSocket,
// until the socket closes), so that every visitor behind one proxy has its
// own share.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>

namespace quendar::web {

class ConnectionLimit {
    struct Counts {
        std::size_t total = 0;
        std::size_t perClient = 0;
        std::size_t proxies = 0;  // most connections from the trusted proxies together
        std::size_t open = 0;
        std::size_t openFromProxies = 0;
        unsigned v6Prefix = 64;
        std::map<boost::asio::ip::address, std::size_t> byClient;
        bool takeClient(const boost::asio::ip::address& client);
        void giveBackClient(const boost::asio::ip::address& client);
    };

public:
    // Holds one connection's place; move-only, released when destroyed. It
    // shares the counts, so it may outlive the limit that gave it.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { release(); }

        // Gives back every place held.
        void release();

        // A proxy's connection: counts `client` as the one it speaks for
        // now, in place of any earlier one; false, and nothing counted, when
        // that client is at its cap. A direct connection is its own client:
        // always true.
        bool carry(const boost::asio::ip::address& client);
        // The carried client's answer has gone: it is counted no longer.
        void dropCarried();
        bool viaProxy() const { return proxy; }

    private:
        friend class ConnectionLimit;
        std::shared_ptr<Counts> counts;
        boost::asio::ip::address client;  // a direct connection's client, as counted
        bool proxy = false;
        std::optional<boost::asio::ip::address> carried;  // as counted
    };

    // IPv6 clients are counted by their first `v6Prefix` bits.
    ConnectionLimit(std::size_t total, std::size_t perClient, unsigned v6Prefix = 64, std::size_t proxies = 0);

    // A place for a new connection from `client`; nothing when the server or
    // that client is at its cap.
    std::optional<Ticket> take(const boost::asio::ip::address& client);
    // A place for a new connection from a trusted proxy; nothing when the
    // server or the proxies are at their cap.
    std::optional<Ticket> takeProxy();

    std::size_t open() const { return counts->open; }
    std::size_t openFrom(const boost::asio::ip::address& client) const;
    std::size_t openFromProxies() const { return counts->openFromProxies; }

private:
    std::shared_ptr<Counts> counts;
};

}  // namespace quendar::web
