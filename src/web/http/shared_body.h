// A message body that shares its bytes: an answer with one of the page's
// files holds the file's one copy in memory instead of copying it, so that
// many downloads at once cost the event loop no more than their writes.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace quendar::web {

struct SharedBody {
    // Never null in a message made by the server; null reads as empty.
    using value_type = std::shared_ptr<const std::string>;

    static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& shared) : body(shared) {}

        void init(boost::beast::error_code& ec) { ec = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
            ec = {};
            if (!body || body->empty()) return boost::none;
            return {{const_buffers_type(body->data(), body->size()), false}};
        }

    private:
        const value_type& body;
    };
};

}  // namespace quendar::web
