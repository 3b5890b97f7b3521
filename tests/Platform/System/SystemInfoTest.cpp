/*
 * Checks the Windows-style system queries of the platform layer against what POSIX calls report
 * for the same process: the host name, the user name from the password database, the kernel
 * release from uname, and the process and thread ids. The buffer-size tests follow the Windows
 * contract. A failed call leaves the buffer untouched and writes the needed size, terminator
 * included, back through the size pointer. A separate test feeds a fixed os-release text to
 * OsReleaseValue to pin down its quoting rules.
 */
#include "Platform/System/SystemInfo.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(GetComputerName, GivesTheShortHostNameWithinTheNetBiosLimit)
{
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    // On success the size comes back as the length without the terminator, so it must equal strlen
    // and stay within the limit; a dot would mean a fully qualified name was returned.
    EXPECT_EQ(size, std::strlen(name));
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, MAX_COMPUTERNAME_LENGTH);
    EXPECT_EQ(std::strchr(name, '.'), nullptr);

    char host[256] = {};
    // One byte is held back so the zero-filled array stays terminated even if gethostname
    // truncates.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // Only the first size characters are compared, so the computer name must be a prefix of the
    // host name.
    EXPECT_EQ(std::strncmp(host, name, size), 0) << host << " / " << name;

    wchar_t wide[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD wideSize = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(wide, &wideSize));
    // The wide string is built from wideSize, so this also checks that the W form reports its
    // length in characters and without the terminator.
    EXPECT_EQ(std::wstring(wide, wideSize), QvPlatform::Utf8ToWide(name));
}

TEST(GetComputerName, ReportsTheSizeNeededWhenTheBufferIsTooSmall)
{
    const std::string name = QvPlatform::ComputerName();
    std::string small(name.size(), 'Z'); // no room for the terminator
    DWORD size = static_cast<DWORD>(small.size());
    SetLastError(ERROR_SUCCESS);
    // With a buffer one short, such as 3 bytes for a 3-letter name, the call fails, reports 4 and
    // leaves every 'Z' in place.
    EXPECT_FALSE(GetComputerNameA(small.data(), &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, name.size() + 1);
    EXPECT_EQ(small, std::string(name.size(), 'Z'));

    size = 0;
    // A null buffer with size 0 asks for the size alone; the W form reports the same count of
    // characters.
    EXPECT_FALSE(GetComputerNameW(nullptr, &size));
    EXPECT_EQ(size, name.size() + 1);
    // A missing size pointer is a parameter error rather than an overflow.
    EXPECT_FALSE(GetComputerNameA(small.data(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GetUserName, GivesThePasswordDatabaseNameWithTheTerminatorCounted)
{
    // getpwuid on the effective uid gives the name the user queries must return.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const std::string expected = pw->pw_name;

    char name[UNLEN + 1];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_EQ(std::string(name), expected);
    // Unlike GetComputerNameA, success here reports the length with the terminator: a three-letter
    // name gives 4.
    EXPECT_EQ(size, expected.size() + 1);

    wchar_t wide[UNLEN + 1];
    DWORD wideSize = UNLEN + 1;
    ASSERT_TRUE(GetUserNameW(wide, &wideSize));
    EXPECT_EQ(std::wstring(wide), QvPlatform::Utf8ToWide(expected));
    EXPECT_EQ(wideSize, expected.size() + 1);

    std::string small(expected.size(), 'Z');
    size = static_cast<DWORD>(small.size());
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetUserNameA(small.data(), &size));
    // The user query reports too small a buffer as ERROR_INSUFFICIENT_BUFFER, where the
    // computer-name query uses ERROR_BUFFER_OVERFLOW.
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, expected.size() + 1);
    EXPECT_EQ(small, std::string(expected.size(), 'Z'));
}

TEST(GetVersionEx, FillsTheKernelVersionAndTheDistributionName)
{
    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    char* end = nullptr;
    // The release is read as major.minor from its leading digits: 6.1.0 gives 6 and 1, and a
    // release without a dot after the major number gives minor 0.
    const unsigned long major = std::strtoul(u.release, &end, 10);
    const unsigned long minor = (*end == '.') ? std::strtoul(end + 1, &end, 10) : 0;

    OSVERSIONINFOEXA ex{};
    // Filling the text with 'Z' and poisoning wProductType shows that the call overwrites both;
    // the strnlen check below proves the text ends within the array.
    std::memset(ex.szCSDVersion, 'Z', sizeof ex.szCSDVersion);
    ex.dwOSVersionInfoSize = sizeof ex;
    ex.wProductType = 0xEE;
    ASSERT_TRUE(GetVersionExA(&ex));
    EXPECT_EQ(ex.dwMajorVersion, major);
    EXPECT_EQ(ex.dwMinorVersion, minor);
    EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    const std::size_t textLength = strnlen(ex.szCSDVersion, sizeof ex.szCSDVersion);
    EXPECT_GT(textLength, 0u);
    EXPECT_LT(textLength, sizeof ex.szCSDVersion);

    // The plain record gets the same; the wide text is the narrow one.
    OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExW(&plain));
    EXPECT_EQ(plain.dwMajorVersion, ex.dwMajorVersion);
    EXPECT_EQ(plain.dwBuildNumber, ex.dwBuildNumber);
    EXPECT_EQ(std::wstring(plain.szCSDVersion), QvPlatform::Utf8ToWide(ex.szCSDVersion));
}

TEST(GetVersionEx, RefusesARecordOfAnotherSize)
{
    OSVERSIONINFOA info{};
    // A size one byte short of the record is refused before anything is written, so dwMajorVersion
    // stays zero.
    info.dwOSVersionInfoSize = sizeof info - 1;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(info.dwMajorVersion, 0u);
    EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(OsReleaseValue, ReadsShellQuotedValues)
{
    // The lines cover a key hidden in a comment, a CRLF ending, a longer key sharing a prefix,
    // leading blanks, adjacent single-quoted pieces, backslash escapes inside double quotes and an
    // empty value.
    const std::string_view file = "# comment PRETTY_NAME=\"no\"\n"
                                  "NAME=\"Debian GNU/Linux\"\r\n"
                                  "PRETTY_NAME_EXTRA=wrong\n"
                                  "  PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                  "ID=debian\n"
                                  "VARIANT='It''s \"quoted\"'\n"
                                  "ESCAPED=\"a \\\"b\\\" \\$c \\\\ d\"\n"
                                  "EMPTY=\n";
    const struct {
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Debian GNU/Linux"},
        {"ID", "debian"},
        {"VARIANT", "Its \"quoted\""},
        {"ESCAPED", "a \"b\" $c \\ d"},
        {"EMPTY", ""},
        {"VERSION_ID", std::nullopt},
    };
    // An empty value yields an empty string, while an absent key yields nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(QvPlatform::OsReleaseValue(file, c.key), c.expected) << c.key;
}

TEST(ProcessAndThreadIds, AreTheKernelIds)
{
    // Process and thread ids are the kernel's own, so they must match getpid and gettid.
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(::gettid()));

    DWORD otherId = 0;
    DWORD otherKernelId = 0;
    // A second thread must see its own kernel id, distinct from the main thread's.
    std::thread([&] {
        otherId = GetCurrentThreadId();
        otherKernelId = static_cast<DWORD>(::gettid());
    }).join();
    EXPECT_EQ(otherId, otherKernelId);
    EXPECT_NE(otherId, GetCurrentThreadId());
}

} // namespace
