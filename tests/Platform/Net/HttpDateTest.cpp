/*
 * FormatHttpDate turns a time value made by FileTimeFromUnix into an IMF-fixdate string, and
 * ParseHttpDate reads that form back, along with the older RFC 850 and asctime forms, while
 * refusing any other text.
 */
#include "Platform/Net/CurlSession.h"

#include "Platform/Win/FileTimeValue.h"

#include <gtest/gtest.h>

namespace {

using QvPlatform::FileTimeFromUnix;
using QvPlatform::Net::FormatHttpDate;
using QvPlatform::Net::ParseHttpDate;

TEST(HttpDate, FormatsImfFixdateAndReadsItBack)
{
    // 2026-03-05 14:30:07 UTC, a Thursday.
    const ULONGLONG time = FileTimeFromUnix(1772721007);
    EXPECT_EQ(FormatHttpDate(time), "Thu, 05 Mar 2026 14:30:07 GMT");
    // The round trip gives back exactly the same value, because the time is a whole number of
    // seconds.
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(time)), time);
}

TEST(HttpDate, ReadsTheOlderFormsAndRefusesOtherText)
{
    const ULONGLONG time = FileTimeFromUnix(784111777); // 1994-11-06 08:49:37 UTC
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), time);
    EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), time);
    // ParseHttpDate's result tests false when the text is no date at all.
    EXPECT_FALSE(ParseHttpDate("yesterday"));
}

} // namespace
