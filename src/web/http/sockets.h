// Listening and accepted sockets that are close-on-exec from their
// creation, so that no program a session starts ever holds one.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <optional>

namespace quendar::web {

// Opens `acceptor` on a socket made with SOCK_CLOEXEC, binds it to `at` and
// listens. Throws boost::system::system_error when the address cannot be had.
void openListener(boost::asio::ip::tcp::acceptor& acceptor, const boost::asio::ip::tcp::endpoint& at);

// Takes one waiting connection with accept4(SOCK_CLOEXEC). Nothing when none
// is waiting (error then says would_block) or the accept failed (error says why).
std::optional<boost::asio::ip::tcp::socket> acceptOne(boost::asio::ip::tcp::acceptor& acceptor,
                                                      boost::system::error_code& error);

}  // namespace quendar::web
