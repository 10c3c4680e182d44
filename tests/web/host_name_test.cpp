// Host names as --allowed-host and a Host header give them.
#include "web/options/host_name.h"

#include <gtest/gtest.h>

namespace quendar::web {
namespace {

TEST(HostRuleTest, AllowedHostNamesAreCheckedWhenGiven) {
    for (const char* good : {"quendar.example", "quendar.example:8443", "[2001:db8::1]", "192.0.2.1:80"})
        EXPECT_TRUE(parseHostName(good)) << good;
    for (const char* bad : {"", "http://quendar.example", "quendar.example/", "a b", "quendar.example:0", "[zz]"})
        EXPECT_FALSE(parseHostName(bad)) << bad;
}

}  // namespace
}  // namespace quendar::web
