/*
 * Table test of ParseFtpReturnString on Unix-style listing lines. Each case sets a manual clock to
 * `now`, parses one line, and checks the success flag and, on success, the file time and size. A
 * line that gives a time of day instead of a year takes its year from the clock. A date more than
 * a day ahead of the clock falls back to the previous year. Folders, unknown month names and a ':'
 * placed too early in the line make the parse fail.
 */
#include "Common/update/FtpTransport.h"

#include "Platform/Time/Clock.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/CapturingLog.h"
#include "Utils/TimeUtils.h"

#include <gtest/gtest.h>

namespace {

using QvReplicationUtils::ParseFtpReturnString;

// Builds the expected 64-bit file time from a calendar date with seconds and milliseconds at zero.
// Clock values and expected results both go through this same conversion, so they compare exactly.
ULONGLONG At(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0)
{
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    return QvUtils::SystemTimeToFileTime64(time);
}

// The two cases at 2024-03-04 mark the one-day boundary. At 14:00, Mar 05 14:30 is 24.5 hours
// ahead, so it moves to 2023. At 15:00 it is 23.5 hours ahead and stays in 2024.
TEST(ParseFtpReturnString, Table)
{
    QvTest::CapturingLog log;
    struct Case {
        ULONGLONG now;
        const wchar_t* line;
        bool ok;
        ULONGLONG time;
        ULONGLONG size;
    } const cases[] = {
        {At(2024, 6, 1), L"-rw-r--r--   1 owner group  1234 Mar 05 14:30 file.txt", true, At(2024, 3, 5, 14, 30), 1234},
        // More than a day ahead of now: last year's.
        {At(2024, 3, 1), L"-rw-r--r--   1 owner group  1234 Mar 05 14:30 file.txt", true, At(2023, 3, 5, 14, 30), 1234},
        {At(2024, 3, 4, 14, 0), L"-rw-r--r-- 1 o g 7 Mar 05 14:30 f", true, At(2023, 3, 5, 14, 30), 7},
        {At(2024, 3, 4, 15, 0), L"-rw-r--r-- 1 o g 7 Mar 05 14:30 f", true, At(2024, 3, 5, 14, 30), 7},
        {At(2024, 6, 1), L"-rw-r--r--   1 owner group  1234 Mar 05  2019 file.txt", true, At(2019, 3, 5), 1234},
        {At(2024, 6, 1), L"-rw-r--r--   1 owner group  77 Dec 31 2019 old.txt", true, At(2019, 12, 31), 77},
        {At(2024, 6, 1), L"-rw-r--r-- 1 o g 10 FEV 05 14:30 f", true, At(2024, 2, 5, 14, 30), 10},
        {At(2024, 9, 1), L"-rw-r--r-- 1 o g 10 jui 05 14:30 f", true, At(2024, 6, 5, 14, 30), 10},
        {At(2024, 6, 1), L"lrwxrwxrwx 1 o g 4 Jan 02 03:04 link -> x", true, At(2024, 1, 2, 3, 4), 4},
        // A size beyond 64 bits stops at the digits that fit.
        {At(2024, 6, 1), L"-rw-r--r-- 1 o g 99999999999999999999999 Mar 05  2019 f", true, At(2019, 3, 5),
         9999999999999999999ULL},
        {At(2024, 6, 1), L"-rw-r:--r-- 1 o g 10 Mar 05 14:30 f", false, 0, 0},  // first ':' at index 5
        {At(2024, 6, 1), L"drwxr-xr-x 2 o g 4096 Mar 05 14:30 dir", false, 0, 0}, // a folder
        {At(2024, 6, 1), L"-rw-r--r-- 1 o g 10 Foo 05 2019 f", false, 0, 0},    // no month
        {At(2024, 6, 1), L"-rw-r--r-- 1 o g 10 Xyz 05 14:30 f", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(c.line));
        // A fresh clock per case makes the year inference depend only on that case's `now`.
        QvPlatform::ManualClock clock(c.now);
        QvPlatform::ScopedClock scoped(clock);
        FILETIME time{};
        // 99 matches no expected size, so a passing case shows the parser wrote the size.
        ULONGLONG size = 99;
        // ASSERT ends the test at the first wrong flag, so no later case runs after it.
        ASSERT_EQ(ParseFtpReturnString(c.line, time, &size), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(QvPlatform::ToUInt64(time), c.time);
        EXPECT_EQ(size, c.size);
    }
    // The first captured line comes from the first case, because the parser logs each input line.
    EXPECT_EQ(log.lines.front().text, "ParseFtpReturnString(-rw-r--r--   1 owner group  1234 Mar 05 14:30 file.txt)");
}

} // namespace
