/*
 * Checks the guard on link targets that come from feed data. A parameterised table runs
 * IsFeedTargetAllowed over web addresses, slide names and ids that must pass, and over paths,
 * other schemes, empty or blank-led values and control characters that must fail. A second test
 * drives FilterFeedTarget under a CapturingLog. Allowed and empty targets come back unchanged and
 * log nothing. A dropped target comes back empty and leaves one log line naming the caller and the
 * target.
 */
#include "Lib/model/FeedTarget.h"

#include "Utils/CapturingLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace QvLib {
namespace {

// One table row: the target text and the answer IsFeedTargetAllowed must give for it.
struct TargetCase {
    const wchar_t* target;
    bool allowed;
};

class FeedTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FeedTargetTest, OnlySlidesAndWebPagesPass)
{
    // The target is streamed after the check so a failing row names itself.
    EXPECT_EQ(IsFeedTargetAllowed(GetParam().target), GetParam().allowed) << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FeedTargetTest,
    ::testing::Values(
        // web pages
        TargetCase{L"http://example.org/news?id=3#top", true}, TargetCase{L"HTTPS://example.org", true},
        TargetCase{L"https://[::1]:8443/a", true}, TargetCase{L"http://", false},
        TargetCase{L"https:example.org", false}, TargetCase{L"http://exa mple.org/", false},
        // slides by name or id
        TargetCase{L"Weather", true}, TargetCase{L"Sale 50 off!", true}, TargetCase{L"Café Menü", true},
        TargetCase{L"12", true},
        // anything the branch manager would open or start
        TargetCase{L"", false}, TargetCase{L"file:///etc/passwd", false}, TargetCase{L"javascript:alert(1)", false},
        TargetCase{L"qv_chn://server/x.chn", false}, TargetCase{L"mailto:a@b.c", false},
        TargetCase{L"C:\\Windows\\calc.exe", false}, TargetCase{L"c:calc", false},
        TargetCase{L"\\\\server\\share\\x.exe", false}, TargetCase{L"/usr/bin/xterm", false},
        TargetCase{L"../../bin/sh", false}, TargetCase{L"bin/sh", false}, TargetCase{L"..", false},
        TargetCase{L".hidden", false}, TargetCase{L"%COMSPEC%", false}, TargetCase{L" Weather", false},
        TargetCase{L"Weather\nrm", false}, TargetCase{L"Weather\x7f", false},
        // control characters in web addresses: no header or request of their own
        TargetCase{L"https://x/\r\nHeader: y", false}, TargetCase{L"https://x/a\nb", false},
        TargetCase{L"http://x/\tb", false}, TargetCase{L"https://x/\x7f", false}, TargetCase{L"https://x/\x85", false},
        TargetCase{L"https://x/\x01", false}, TargetCase{L"https://x\r\n/", false}, TargetCase{L"Weather\x85", false}));

TEST(FeedTarget, FilterKeepsAllowedTargetsAndLogsWhatItDrops)
{
    // Collects the lines FilterFeedTarget logs from here on; Clear below empties it between
    // checks.
    QvTest::CapturingLog log;
    EXPECT_EQ(FilterFeedTarget(L"https://example.org/a", "TickerObject::FillTickerLines"), L"https://example.org/a");
    // An empty target comes back empty yet adds no log line, so only a non-empty target that is
    // dropped gets logged.
    EXPECT_EQ(FilterFeedTarget(L"", "TickerObject::FillTickerLines"), L"");
    EXPECT_TRUE(log.lines.empty());

    EXPECT_EQ(FilterFeedTarget(L"file:///etc/passwd", "TickerObject::FillTickerLines"), L"");
    EXPECT_THAT(log.Texts(), ::testing::ElementsAre(
                                 "TickerObject::FillTickerLines: target from feed data dropped: file:///etc/passwd"));

    // A dropped target with a line break stays on its own log line.
    log.Clear();
    // The expected text shows CR and LF written as the escapes \x0D and \x0A, so the target cannot
    // start a log line of its own.
    EXPECT_EQ(FilterFeedTarget(L"https://x/\r\nHeader: y", "XmlWidgetObject"), L"");
    EXPECT_THAT(log.Texts(), ::testing::ElementsAre(
                                 "XmlWidgetObject: target from feed data dropped: https://x/\\x0D\\x0AHeader: y"));
}

} // namespace
} // namespace QvLib
