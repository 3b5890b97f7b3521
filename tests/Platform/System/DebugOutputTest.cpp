/*
 * Checks that OutputDebugStringA and OutputDebugStringW pass their text to the sink installed with
 * QvPlatform::SetDebugOutputSink, with wide text arriving as UTF-8 and null arguments dropped. It
 * also checks that an empty sink falls back to stderr, one line per call. Each test keeps the sink
 * returned on install and puts it back before it ends.
 */
#include "Platform/System/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OutputDebugString, ReachesTheInstalledSinkAsUtf8)
{
    std::vector<std::string> seen;
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view text) { seen.emplace_back(text); });
    OutputDebugStringA("12:00:00:000 01a 0b2 narrow");
    OutputDebugStringW(L"wide Größe %s");
    // Null pointers add nothing: the expected vector holds only the two real strings.
    OutputDebugStringA(nullptr);
    OutputDebugStringW(nullptr);
    // Swapping back returns the lambda installed above, which is non-empty. Later calls go to the
    // restored sink, so seen keeps two entries.
    auto mine = QvPlatform::SetDebugOutputSink(std::move(previous));
    EXPECT_TRUE(static_cast<bool>(mine));

    OutputDebugStringA("after the sink was replaced");
    EXPECT_EQ(seen, (std::vector<std::string>{"12:00:00:000 01a 0b2 narrow", "wide Größe %s"}));
}

TEST(OutputDebugString, SinkMayWriteDebugOutputItself)
{
    std::vector<std::string> seen;
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view text) {
        seen.emplace_back(text);
        // The sink writes debug output itself. The expected order, "outer" then "inner", shows the
        // nested call reaches the same sink.
        if (text == "outer") OutputDebugStringA("inner");
    });
    OutputDebugStringA("outer");
    QvPlatform::SetDebugOutputSink(std::move(previous));
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
}

TEST(OutputDebugString, DefaultsToStderrOneLinePerCall)
{
    // An empty function as the sink selects the stderr default. A newline is added only when the
    // text lacks one, so "own line break\n" is not doubled.
    auto previous = QvPlatform::SetDebugOutputSink({});
    testing::internal::CaptureStderr();
    OutputDebugStringA("no line break");
    OutputDebugStringA("own line break\n");
    OutputDebugStringW(L"wide");
    const std::string output = testing::internal::GetCapturedStderr();
    QvPlatform::SetDebugOutputSink(std::move(previous));
    EXPECT_EQ(output, "no line break\nown line break\nwide\n");
}

} // namespace
