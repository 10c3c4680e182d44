// Counting IPv6 clients by their network.
#include "web/limits/client_group.h"

namespace quendar::web {

namespace ip = boost::asio::ip;

// Turns an address into the key the caps count it under.
ip::address clientGroup(const ip::address& client, unsigned v6Prefix) {
    if (!client.is_v6()) return client;
    // Comes before the masking: a 64-bit prefix would clear every mapped IPv4 address to the same
    // key.
    if (client.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, client.to_v6());
    if (v6Prefix >= 128) return client;
    ip::address_v6::bytes_type bytes = client.to_v6().to_bytes();
    // Bit 60, for example, is mask 0x08 of byte 7.
    for (unsigned bit = v6Prefix; bit < 128; ++bit) bytes[bit / 8] &= static_cast<unsigned char>(~(0x80u >> (bit % 8)));
    return ip::make_address_v6(bytes);
}

}  // namespace quendar::web
