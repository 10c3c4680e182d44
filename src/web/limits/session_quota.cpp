// Counting each client's sessions and session starts.
#include "web/limits/session_quota.h"

#include "web/limits/client_group.h"

namespace quendar::web {

// Tracks each client's live sessions and recent starts in one Counts shared with the tickets.
// take() expires old starts, checks both caps, then records the session in the map and its start
// in the queue. A ticket's giveBack() lowers `live` alone, and expire() lowers `starts`; whichever
// brings the second of them to zero has forget() erase the client.
void SessionQuota::Counts::forget(std::map<boost::asio::ip::address, Client>::iterator it) {
    if (it->second.live == 0 && it->second.starts == 0) clients.erase(it);
}

SessionQuota::SessionQuota(std::size_t perClient, std::size_t startsPerMinute, unsigned v6Prefix)
    : counts(std::make_shared<Counts>()) {
    counts->v6Prefix = v6Prefix;
    counts->perClient = perClient;
    counts->startsPerMinute = startsPerMinute;
}

void SessionQuota::Counts::expire(std::chrono::steady_clock::time_point now) {
    // Stops at the first start still inside the window, which relies on callers passing times that
    // don't go backwards. A start exactly 60 seconds old is dropped.
    while (!starts.empty() && now - starts.front().first >= window) {
        const auto it = clients.find(starts.front().second);
        if (it != clients.end()) {
            --it->second.starts;
            forget(it);
        }
        starts.pop_front();
    }
}

std::optional<SessionQuota::Ticket> SessionQuota::take(const boost::asio::ip::address& address, Clock::time_point now) {
    const auto client = clientGroup(address, counts->v6Prefix);
    counts->expire(now);
    // Looks up without inserting, so a refusal adds no entry.
    const auto found = counts->clients.find(client);
    if (found != counts->clients.end() &&
        (found->second.live >= counts->perClient || found->second.starts >= counts->startsPerMinute))
        return std::nullopt;
    Client& mine = counts->clients[client];
    ++mine.live;
    ++mine.starts;
    counts->starts.emplace_back(now, client);
    return Ticket(counts, client);
}

std::size_t SessionQuota::liveOf(const boost::asio::ip::address& client) const {
    const auto it = counts->clients.find(clientGroup(client, counts->v6Prefix));
    return it == counts->clients.end() ? 0 : it->second.live;
}

bool SessionQuota::startsLeft(const boost::asio::ip::address& client, Clock::time_point now) {
    counts->expire(now);
    const auto it = counts->clients.find(clientGroup(client, counts->v6Prefix));
    return it == counts->clients.end() || it->second.starts < counts->startsPerMinute;
}

void SessionQuota::Counts::giveBack(const boost::asio::ip::address& client) {
    const auto it = clients.find(client);
    if (it == clients.end()) return;
    // The start stays counted, so opening and closing sessions quickly still meets the cap on
    // starts.
    --it->second.live;
    forget(it);
}

}  // namespace quendar::web
