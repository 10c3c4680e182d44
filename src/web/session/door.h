// The door of the sessions. A WebSocket upgrade that passed the host and
// origin checks becomes a page socket, and its first message, within a few
// seconds, says what the page wants: "hello" starts a session when the
// server takes new ones, has room (in its work folder too, for the most a
// new session's copies may take) and the client's quota allows (a client
// at its most sessions makes room by ending its oldest without a page);
// "resume" takes a held session back by its secret. A page turned away is told why
// and the refusal is counted; a page that says nothing is closed.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "web/context/session_context.h"
#include "web/http/session_door.h"
#include "web/limits/session_quota.h"
#include "web/session/page_socket.h"
#include "web/session/session_hall.h"

namespace quendar::web {

class Greeting;

class Door : public SessionDoor {
public:
    Door(SessionContext& context, SessionHall& hall);
    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    void admit(boost::beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket) override;
    bool draining() const override { return hall.draining(); }
    std::size_t liveSessions() const override { return hall.held(); }

private:
    friend class Greeting;
    // The first message of a page.
    void greeted(const std::shared_ptr<PageSocket>& page, bool text, std::string_view message);
    // A greeting is over, however it ended.
    void leave(Greeting* greeting);
    void refuse(const std::shared_ptr<PageSocket>& page, const char* why, std::string notice);

    SessionContext& context;
    SessionHall& hall;
    SessionQuota quota;  // sessions and starts per client
    // The pages being greeted: each kept until its greeting is over.
    std::unordered_map<Greeting*, std::shared_ptr<Greeting>> waiting;
};

}  // namespace quendar::web
