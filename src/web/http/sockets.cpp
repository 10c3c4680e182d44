// Close-on-exec sockets for the listener and its connections.
#include "web/http/sockets.h"

#include <sys/socket.h>

#include <cerrno>

#include "io/file_descriptor.h"

namespace quendar::web {

using tcp = boost::asio::ip::tcp;

// Makes the listening socket and takes connections from it through direct system calls, so that
// close-on-exec is set in the same step that creates each descriptor; Asio then adopts it.
// openListener has to run first, since acceptOne relies on the non-blocking mode set there.
void openListener(tcp::acceptor& acceptor, const tcp::endpoint& at) {
    FileDescriptor fd(::socket(at.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd)
        throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()), "socket");
    acceptor.assign(at.protocol(), fd.release());
    // This has to come before bind, which is where the option counts.
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(boost::asio::socket_base::max_listen_connections);
    acceptor.non_blocking(true);
}

std::optional<tcp::socket> acceptOne(tcp::acceptor& acceptor, boost::system::error_code& error) {
    error.clear();
    for (;;) {
        FileDescriptor fd(::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC));
        if (fd) {
            tcp::socket socket(acceptor.get_executor());
            socket.assign(acceptor.local_endpoint().protocol(), fd.get(), error);
            if (error) return std::nullopt;
            // Given up after assign has succeeded; until then fd still owns the descriptor.
            fd.release();
            return socket;
        }
        // An interrupted call or a client that left while waiting is no failure of the listener,
        // so the next connection is tried.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        error = errno == EAGAIN || errno == EWOULDBLOCK
                    ? boost::system::error_code(boost::asio::error::would_block)
                    : boost::system::error_code(errno, boost::system::system_category());
        return std::nullopt;
    }
}

}  // namespace quendar::web
