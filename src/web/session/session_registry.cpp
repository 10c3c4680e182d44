// The sessions held, the drain and the orderly stop.
#include "web/session/session_registry.h"

#include <boost/beast/core/bind_handler.hpp>
#include <cstdio>

#include "web/limits/client_group.h"

namespace quendar::web {

namespace beast = boost::beast;

SessionRegistry::SessionRegistry(SessionContext& shared, std::function<void()> stopAsked,
                                 std::function<void()> allStopped)
    : context(shared), askStop(std::move(stopAsked)), stopped(std::move(allStopped)), drainTimer(shared.io) {}

bool SessionRegistry::resume(std::string_view secret, const std::shared_ptr<PageSocket>& page) {
    for (auto& [raw, session] : holding)
        if (session->heldBy(secret)) {
            // Held while it changes hands: the old page's end may not end it.
            const auto keep = session;
            keep->resume(page);
            return true;
        }
    return false;
}

void SessionRegistry::open(std::shared_ptr<PageSocket> page, SessionQuota::Ticket quota) {
    auto session = std::make_shared<WebSession>(context, *this, nextSessionNumber++, page->client(), std::move(quota));
    sessions.insert(session.get());
    holding.emplace(session.get(), session);
    session->start(std::move(page));
}

bool SessionRegistry::makeRoomFor(const boost::asio::ip::address& client) {
    // The client as its quota counts it: an IPv6 client by its network.
    const unsigned prefix = context.options.ipv6ClientPrefix;
    const auto group = clientGroup(client, prefix);
    WebSession* oldest = nullptr;
    for (const auto& [raw, session] : holding)
        if (session->waitingForPage() && clientGroup(session->clientAddress(), prefix) == group &&
            (!oldest || session->startedAt() < oldest->startedAt()))
            oldest = raw;
    if (!oldest) return false;
    // Held while it ends: finishing lets go of the registry's hold.
    const auto ending = holding.at(oldest);
    ending->finish(SessionEnd::MadeRoom);
    return true;
}

void SessionRegistry::release(WebSession* session) {
    holding.erase(session);
    if (drainStarted && !stopping && holding.empty()) askStop();
}

void SessionRegistry::gone(WebSession* session) {
    sessions.erase(session);
    if (stopping) finishStopping();
}

void SessionRegistry::drain() {
    if (draining()) return;
    // Sessions whose tab has gone have nobody to wait for: they end now,
    // before the drain counts what is left to wait for.
    const auto live = holding;
    for (const auto& [raw, session] : live)
        if (session->waitingForPage()) session->finish(SessionEnd::ServerStopping);
    drainStarted = true;
    std::fprintf(stderr, "quendar-web: draining: no new sessions; %zu running\n", holding.size());
    if (holding.empty()) {
        askStop();
        return;
    }
    drainTimer.expires_after(context.options.drainTimeout);
    drainTimer.async_wait(beast::bind_front_handler(&SessionRegistry::onDrainOver, this));
}

void SessionRegistry::onDrainOver(const boost::system::error_code& ec) {
    if (!ec) askStop();
}

void SessionRegistry::stop() {
    if (stopping) return;
    stopping = true;
    drainTimer.cancel();
    // Copy the map: finishing releases sessions at once.
    const auto live = holding;
    for (const auto& [raw, session] : live) session->finish(SessionEnd::ServerStopping);
    context.reaper.onIdle = [this] { finishStopping(); };
    finishStopping();
}

void SessionRegistry::finishStopping() {
    if (!sessions.empty() || context.reaper.pending() != 0) return;
    context.reaper.close();
    context.copies.clear();
    stopped();
}

}  // namespace quendar::web
