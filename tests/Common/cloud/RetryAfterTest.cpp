// A throttling answer's Retry-After becomes a wait the updates honour: the
// seconds form and the HTTP-date form (measured from the answer's own Date,
// so a wrong local clock does not matter), never longer than
// kMaxRetryAfterSeconds, and nothing at all for a value that cannot be read,
// which leaves the updates on their normal schedule.
#include "Common/cloud/CloudHttp.h"

#include "Platform/Net/CurlSession.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr ULONGLONG kTicksPerSecond = 10'000'000ULL;

ULONGLONG Date(const char* text) { return *QvPlatform::Net::ParseHttpDate(text); }

TEST(RetryAfter, SecondsAndDatesAreReadAndCapped)
{
    const ULONGLONG answered = Date("Wed, 21 Oct 2026 07:28:00 GMT");
    // The local clock runs a day late: a date is measured from the answer's Date.
    const ULONGLONG localNow = answered - 86400 * kTicksPerSecond;
    const struct {
        const char* value;
        std::optional<ULONGLONG> answerDate;
        std::optional<unsigned> wait;
    } cases[] = {
        {"120", answered, 120u},
        {"0", answered, 0u},
        {"3599", std::nullopt, 3599u},
        {"3600", std::nullopt, Orvex::kMaxRetryAfterSeconds},
        {"99999", std::nullopt, Orvex::kMaxRetryAfterSeconds},
        {"184467440737095516160000", std::nullopt, Orvex::kMaxRetryAfterSeconds},
        {"Wed, 21 Oct 2026 07:33:00 GMT", answered, 300u},
        {"Wed, 21 Oct 2026 07:27:00 GMT", answered, 0u},
        {"Thu, 22 Oct 2026 07:28:00 GMT", answered, Orvex::kMaxRetryAfterSeconds},
        // Without the answer's Date the local clock measures.
        {"Tue, 20 Oct 2026 07:29:00 GMT", std::nullopt, 60u},
        {"", answered, std::nullopt},
        {"soon", answered, std::nullopt},
        {"-5", answered, std::nullopt},
        {"1.5", answered, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Orvex::RetryAfterSeconds(c.value, c.answerDate, localNow), c.wait);
    }
}

} // namespace
