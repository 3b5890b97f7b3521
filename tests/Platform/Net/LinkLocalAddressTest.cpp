// Which hosts of an address are link-local: 169.254.0.0/16, fe80::/10 and
// the first mapped into IPv6, in every numeric form curl reads; names are
// never taken for numbers.
#include "Platform/Net/CurlSession.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkLocalAddress, OnlyTheLinkLocalRangesInAnyNumericForm)
{
    const struct {
        const char* url;
        bool linkLocal;
    } cases[] = {
        {"http://169.254.169.254/latest/meta-data/", true},
        {"https://169.254.0.1:8443/x", true},
        {"http://169.254.255.255", true},
        {"http://0xA9FEA9FE/", true},
        {"http://2852039166/", true},
        {"http://0251.0376.0251.0376/", true},
        {"http://[fe80::1]/", true},
        {"http://[FEBF:ffff::1]/", true},
        {"http://[fe80::1%25eth0]:8080/", true},
        {"http://[::ffff:169.254.1.1]/", true},
        {"http://169.253.255.255/", false},
        {"http://169.255.0.1/", false},
        {"http://127.0.0.1:8080/", false},
        {"http://[fec0::1]/", false},
        {"http://[::1]/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://169.254.1.1.example.com/", false},
        {"http://metadata.google.internal/", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QvPlatform::Net::NamesLinkLocalHost(c.url), c.linkLocal) << c.url;
}

} // namespace
