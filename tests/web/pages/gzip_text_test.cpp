// The gzip bodies: what a browser inflates is what was compressed.
#include <gtest/gtest.h>

#include <zlib.h>

#include "web/pages/gzip_text.h"

namespace quendar::web {
namespace {

std::string gunzip(const std::string& packed) {
    z_stream z{};
    // 15 is the largest window and adding 16 makes zlib expect a gzip header and trailer instead
    // of its own format.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH in one call reaches the stream's end only if all the output fits, so a test body
    // must stay within the 1 MiB buffer. The largest here is about 64 KB.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TEST(GzipText, InflatesBackToTheSameBytes) {
    std::string page;
    for (int i = 0; i < 2000; ++i) page += "<li><p>Finding " + std::to_string(i) + " \x01\xff</p></li>\n";
    for (const std::string& body : {std::string(), std::string("x"), page}) {
        const std::string packed = gzipText(body);
        // 10 bytes of header and 8 of trailer, which even the empty body must have.
        ASSERT_GE(packed.size(), 18u) << "a gzip member has a header and a trailer";
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
        EXPECT_EQ(gunzip(packed), body);
    }
    EXPECT_LT(gzipText(page).size(), page.size() / 4);
}

}  // namespace
}  // namespace quendar::web
