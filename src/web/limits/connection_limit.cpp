// Counting open connections overall and per client address.
#include "web/limits/connection_limit.h"

#include "web/http/client_address.h"

namespace quendar::web {

ConnectionLimit::ConnectionLimit(std::size_t total, std::size_t perClient, unsigned v6Prefix)
    : counts(std::make_shared<Counts>()) {
    counts->v6Prefix = v6Prefix;
    counts->total = total;
    counts->perClient = perClient;
}

std::optional<ConnectionLimit::Ticket> ConnectionLimit::take(const boost::asio::ip::address& address) {
    if (counts->open >= counts->total) return std::nullopt;
    const auto client = clientGroup(address, counts->v6Prefix);
    std::size_t& mine = counts->byClient[client];
    if (mine >= counts->perClient) {
        if (mine == 0) counts->byClient.erase(client);
        return std::nullopt;
    }
    ++mine;
    ++counts->open;
    return Ticket(counts, client);
}

std::size_t ConnectionLimit::openFrom(const boost::asio::ip::address& client) const {
    const auto it = counts->byClient.find(clientGroup(client, counts->v6Prefix));
    return it == counts->byClient.end() ? 0 : it->second;
}

void ConnectionLimit::Counts::giveBack(const boost::asio::ip::address& client) {
    const auto it = byClient.find(client);
    if (it != byClient.end() && --it->second == 0) byClient.erase(it);
    --open;
}

}  // namespace quendar::web
