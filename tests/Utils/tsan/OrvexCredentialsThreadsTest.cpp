// The cloud token is renewed by a login on one thread while others read it
// for their requests.
#include "Utils/OrvexCredentials.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(OrvexCredentialsThreads, ATokenRenewedOnOneThreadIsReadWholeOnAnother)
{
    QvUtils::OrvexCredentials credentials;
    const std::wstring first(64, L'a'), second(300, L'b');
    credentials.SetJwtToken(first);
    std::thread login([&] {
        for (int i = 0; i < 2000; ++i)
            credentials.SetJwtToken(i % 2 ? first : second);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::wstring token = credentials.GetJwtToken();
        ASSERT_TRUE(token == first || token == second) << token.size();
        const QvUtils::OrvexCredentials copy(credentials);
        ASSERT_FALSE(copy.ToJson().empty());
    }
    login.join();
}
