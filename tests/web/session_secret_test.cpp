// The secrets of a session.
#include "web/secrets/session_secret.h"

#include <gtest/gtest.h>

#include <string>

namespace quendar::web {
namespace {

TEST(TokenTest, SixtyFourHexDigitsEachTimeNew) {
    const std::string a = newSecret();
    const std::string b = newSecret();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quendar::web
