// Counting open connections overall, per client and from the proxies.
#include "web/limits/connection_limit.h"

#include <utility>

#include "web/limits/client_group.h"

namespace quendar::web {

// Keeps the connection tallies in one Counts, shared by the limit and its tickets. take() and
// takeProxy() check the caps before they count, then hand out a ticket that remembers what was
// counted, and release() undoes just that. A proxy's ticket starts without a client; carry() adds
// one and dropCarried() removes it. Nothing here locks, so calls must not overlap between threads.
ConnectionLimit::ConnectionLimit(std::size_t total, std::size_t perClient, unsigned v6Prefix, std::size_t proxies)
    : counts(std::make_shared<Counts>()) {
    counts->v6Prefix = v6Prefix;
    counts->total = total;
    counts->perClient = perClient;
    counts->proxies = proxies;
}

bool ConnectionLimit::Counts::takeClient(const boost::asio::ip::address& client) {
    std::size_t& mine = byClient[client];
    if (mine >= perClient) {
        // A count of 0 is refused only when the cap is 0; the entry operator[] has just made is
        // erased, so refused clients don't fill the map.
        if (mine == 0) byClient.erase(client);
        return false;
    }
    ++mine;
    return true;
}

void ConnectionLimit::Counts::giveBackClient(const boost::asio::ip::address& client) {
    const auto it = byClient.find(client);
    if (it != byClient.end() && --it->second == 0) byClient.erase(it);
}

std::optional<ConnectionLimit::Ticket> ConnectionLimit::take(const boost::asio::ip::address& address) {
    if (counts->open >= counts->total) return std::nullopt;
    const auto client = clientGroup(address, counts->v6Prefix);
    // The last check, because it counts the client when it succeeds: a refusal after it would have
    // to give that place back.
    if (!counts->takeClient(client)) return std::nullopt;
    ++counts->open;
    Ticket ticket;
    ticket.counts = counts;
    ticket.client = client;
    return ticket;
}

std::optional<ConnectionLimit::Ticket> ConnectionLimit::takeProxy() {
    if (counts->open >= counts->total || counts->openFromProxies >= counts->proxies) return std::nullopt;
    ++counts->open;
    ++counts->openFromProxies;
    Ticket ticket;
    ticket.counts = counts;
    ticket.proxy = true;
    return ticket;
}

std::size_t ConnectionLimit::openFrom(const boost::asio::ip::address& client) const {
    const auto it = counts->byClient.find(clientGroup(client, counts->v6Prefix));
    return it == counts->byClient.end() ? 0 : it->second;
}

ConnectionLimit::Ticket::Ticket(Ticket&& other) noexcept
    : counts(std::move(other.counts)), client(other.client), proxy(other.proxy), carried(std::move(other.carried)) {
    other.counts.reset();
    // A moved-from optional still holds a value, so it is emptied by hand.
    other.carried.reset();
}

ConnectionLimit::Ticket& ConnectionLimit::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // Gives back this ticket's own places first; overwriting them would leave their counts
        // raised for good.
        release();
        counts = std::move(other.counts);
        client = other.client;
        proxy = other.proxy;
        carried = std::move(other.carried);
        other.counts.reset();
        other.carried.reset();
    }
    return *this;
}

void ConnectionLimit::Ticket::release() {
    if (!counts) return;
    // Must run while `counts` is still set, since dropCarried() does nothing without it.
    dropCarried();
    if (proxy) --counts->openFromProxies;
    else counts->giveBackClient(client);
    --counts->open;
    counts.reset();
}

bool ConnectionLimit::Ticket::carry(const boost::asio::ip::address& address) {
    if (!counts || !proxy) return true;
    // Dropping first lets a client at a cap of 1 be carried again: its count goes 1, 0, 1. After a
    // refusal the earlier client is gone too.
    dropCarried();
    const auto group = clientGroup(address, counts->v6Prefix);
    if (!counts->takeClient(group)) return false;
    carried = group;
    return true;
}

void ConnectionLimit::Ticket::dropCarried() {
    if (!counts || !carried) return;
    counts->giveBackClient(*carried);
    carried.reset();
}

}  // namespace quendar::web
