// One place taken from a count of a client's holdings (connections,
// sessions): move-only, given back when released or destroyed. It shares
// the counts, so it may outlive the limit that gave it.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <memory>
#include <utility>

namespace quendar::web {

// `Counts` gives a place back with `giveBack(client)`.
template <class Counts>
class CountedPlace {
public:
    CountedPlace() = default;
    CountedPlace(std::shared_ptr<Counts> shared, boost::asio::ip::address from)
        : counts(std::move(shared)), client(from) {}
    CountedPlace(CountedPlace&& other) noexcept = default;
    CountedPlace& operator=(CountedPlace&& other) noexcept {
        if (this != &other) {
            release();
            counts = std::move(other.counts);
            client = other.client;
        }
        return *this;
    }
    CountedPlace(const CountedPlace&) = delete;
    CountedPlace& operator=(const CountedPlace&) = delete;
    ~CountedPlace() { release(); }

    void release() {
        if (!counts) return;
        counts->giveBack(client);
        counts.reset();
    }

private:
    std::shared_ptr<Counts> counts;
    boost::asio::ip::address client;
};

}  // namespace quendar::web
