/*
 * Checks the environment functions. ExpandEnvironmentStrings maps Windows folder names, in any
 * case, onto QvPlatform folders under the test home, and leaves unknown names and stray '%' signs
 * as written. Other names come from the process environment, matched without regard to case. Both
 * forms follow the Windows contract of returning the needed size, terminator included.
 * GetEnvironmentVariable and SetEnvironmentVariable are checked against their buffer, case and
 * error rules. QvTest::ScopedEnv gives a variable a value, or none with std::nullopt, for one
 * test.
 */
#include "Platform/System/Environment.h"

#include "Platform/System/Folders.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Uses the two-call pattern. The null-buffer call returns the size including the terminator, the
// second call must report the same count, and the resize drops the terminator. Example: "abc-x"
// needs 6, so the string gets 6 characters and is cut to 5.
std::string Expand(const char* text)
{
    const DWORD needed = ExpandEnvironmentStringsA(text, nullptr, 0);
    std::string out(needed, '\0');
    EXPECT_EQ(ExpandEnvironmentStringsA(text, out.data(), needed), needed);
    out.resize(needed - 1);
    return out;
}

TEST(ExpandEnvironmentStrings, WindowsFolderNamesInAnyCaseMapOntoTheFolders)
{
    // Each mapped name lands on a fixed subfolder of the test home: home, config, data, tmp, or
    // config/quorvanta for the Windows folder. Text after the reference keeps its backslashes as
    // written.
    const std::string home = QvTest::Home().string();
    const std::string data = home + "/data";
    const std::string temp = home + "/tmp";
    const std::string windows = home + "/config/quorvanta";
    // When UserName() has no value, %USERNAME% is expected to stay as written, like any unknown
    // name.
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"%USERPROFILE%", home + "/home"},
        {"%userprofile%\\Desktop", home + "/home\\Desktop"},
        {"%APPDATA%", home + "/config"},
        {"%AppData%/quorvanta", home + "/config/quorvanta"},
        {"%LOCALAPPDATA%", data},
        {"%ProgramData%\\quorvanta\\player", data + "\\quorvanta\\player"},
        {"%programdata%", data},
        {"%ALLUSERSPROFILE%", data},
        {"%TEMP%", temp},
        {"%tmp%", temp},
        {"%SystemRoot%", windows},
        {"%WINDIR%", windows},
        {"%windir%\\Quorvan.ini", windows + "\\Quorvan.ini"},
        {"%USERNAME%", QvPlatform::UserName().value_or("%USERNAME%")},
        {"%ComputerName%", QvPlatform::ComputerName()},
        {"%TEMP%%TEMP%", temp + temp},
        {"[%TEMP%] and [%APPDATA%]", "[" + temp + "] and [" + home + "/config]"},
    };
    // Streaming the input text makes a failure name the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST(ExpandEnvironmentStrings, UnknownNamesAndStrayPercentSignsStayAsWritten)
{
    const std::string temp = QvTest::Home().string() + "/tmp";
    // An empty name between two '%' is not a reference. In "%%TEMP%" the second '%' opens %TEMP%,
    // giving one '%' followed by the temp folder. In "a=%=%" the name "=" is unknown, so the text
    // stays as it is.
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"no references", "no references"},
        {"%QV_NO_SUCH_VARIABLE%", "%QV_NO_SUCH_VARIABLE%"},
        {"100%", "100%"},
        {"%", "%"},
        {"%%", "%%"},
        // " of " is an unknown name; its closing '%' opens %TEMP%.
        {"50% of %TEMP%", "50% of " + temp},
        // The closing '%' of an unknown name may open the next reference.
        {"%QV_NO_SUCH_VARIABLE%TEMP%", "%QV_NO_SUCH_VARIABLE" + temp},
        {"%%TEMP%", "%" + temp},
        {"%TEMP", "%TEMP"},
        {"a=%=%", "a=%=%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST(ExpandEnvironmentStrings, OtherNamesComeFromTheProcessEnvironmentWithoutCase)
{
    QvTest::ScopedEnv value("QV_TEST_VALUE", "abc");
    QvTest::ScopedEnv mixed("Qv_Mixed_Name", "mixed");
    // The two variables differ only in case and both exist. The exact spelling is chosen first,
    // and "%qv_test_value%" falls back to a case-insensitive match.
    QvTest::ScopedEnv exact("qv_mixed_name", "exact");
    EXPECT_EQ(Expand("%QV_TEST_VALUE%"), "abc");
    EXPECT_EQ(Expand("x%qv_test_value%y"), "xabcy");
    // An exact match wins over one in another case.
    EXPECT_EQ(Expand("%qv_mixed_name%"), "exact");
    EXPECT_EQ(Expand("%Qv_Mixed_Name%"), "mixed");
}

TEST(ExpandEnvironmentStrings, MappedNamesWinOverTheProcessEnvironment)
{
    // Values set in the process environment for mapped names are ignored; the expansion still
    // gives the QvPlatform folders.
    QvTest::ScopedEnv temp("TEMP", "/elsewhere");
    QvTest::ScopedEnv appData("APPDATA", "/elsewhere");
    EXPECT_EQ(Expand("%TEMP%"), QvPlatform::TempFolder());
    EXPECT_EQ(Expand("%APPDATA%"), QvPlatform::ConfigHomeFolder());
}

TEST(ExpandEnvironmentStrings, ReturnsTheSizeWithTerminatorAndWritesNothingWhenTooSmall)
{
    QvTest::ScopedEnv value("QV_TEST_VALUE", "abc");
    const char* text = "%QV_TEST_VALUE%-x"; // "abc-x": 5 characters, 6 with the terminator

    char exact[6];
    EXPECT_EQ(ExpandEnvironmentStringsA(text, exact, 6), 6u);
    EXPECT_STREQ(exact, "abc-x");

    // The buffer is one short. The call returns the 6 it needs and leaves every byte untouched, as
    // the 'Z' fill shows.
    char small[5] = {'Z', 'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(ExpandEnvironmentStringsA(text, small, 5), 6u);
    EXPECT_EQ(std::string(small, 5), "ZZZZZ");

    EXPECT_EQ(ExpandEnvironmentStringsA(text, nullptr, 0), 6u);
    // Even empty input needs one unit for the terminator.
    EXPECT_EQ(ExpandEnvironmentStringsA("", nullptr, 0), 1u);

    // Clearing the error first proves the null-text call is what sets ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, exact, 6), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ExpandEnvironmentStrings, WideFormCountsWideCharacters)
{
    QvTest::ScopedEnv value("QV_TEST_VALUE", "Grüße");
    // Narrow counts UTF-8 bytes, wide counts characters.
    EXPECT_EQ(ExpandEnvironmentStringsA("%QV_TEST_VALUE%", nullptr, 0), 8u);
    // "Grüße" is 5 wide characters, so 6 with the terminator. In UTF-8, ü and ß take two bytes
    // each, giving 7 bytes, so 8 with the terminator.
    EXPECT_EQ(ExpandEnvironmentStringsW(L"%QV_TEST_VALUE%", nullptr, 0), 6u);

    wchar_t buffer[16];
    // A lower-case name still matches, and "Grüße!" counts 6 characters plus the terminator, 7.
    EXPECT_EQ(ExpandEnvironmentStringsW(L"%qv_test_value%!", buffer, 16), 7u);
    EXPECT_STREQ(buffer, L"Grüße!");

    wchar_t small[6] = {L'Z', L'Z', L'Z', L'Z', L'Z', L'Z'};
    EXPECT_EQ(ExpandEnvironmentStringsW(L"%QV_TEST_VALUE%!", small, 6), 7u);
    EXPECT_EQ(std::wstring(small, 6), L"ZZZZZZ");
}

TEST(GetEnvironmentVariable, FollowsTheWindowsBufferContract)
{
    QvTest::ScopedEnv value("QV_TEST_VALUE", "abcd");
    QvTest::ScopedEnv empty("QV_TEST_EMPTY", "");

    char buffer[5];
    // Presetting an error shows that a successful call resets it to ERROR_SUCCESS.
    SetLastError(ERROR_INVALID_DATA);
    // Success returns the length without the terminator (4). A buffer that is too small gets the
    // size with the terminator (5) and stays unwritten.
    EXPECT_EQ(GetEnvironmentVariableA("QV_TEST_VALUE", buffer, 5), 4u);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    char small[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(GetEnvironmentVariableA("QV_TEST_VALUE", small, 4), 5u);
    EXPECT_EQ(std::string(small, 4), "ZZZZ");
    EXPECT_EQ(GetEnvironmentVariableA("qv_test_value", nullptr, 0), 5u);

    // An empty value returns 0 just like a missing one. Only the last error tells them apart:
    // ERROR_SUCCESS here, ERROR_ENVVAR_NOT_FOUND below.
    EXPECT_EQ(GetEnvironmentVariableA("QV_TEST_EMPTY", buffer, 5), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "");

    EXPECT_EQ(GetEnvironmentVariableA("QV_NO_SUCH_VARIABLE", buffer, 5), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    // A null name is treated as not found.
    EXPECT_EQ(GetEnvironmentVariableA(nullptr, buffer, 5), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    wchar_t wide[MAX_PATH];
    const std::wstring appData = QvPlatform::Utf8ToWide(QvPlatform::ConfigHomeFolder());
    // Mapped folder names are visible here too, matched in any case, with the QvPlatform folder as
    // the value.
    EXPECT_EQ(GetEnvironmentVariableW(L"AppData", wide, MAX_PATH), appData.size());
    EXPECT_EQ(std::wstring(wide), appData);
}

TEST(SetEnvironmentVariable, SetsReplacesInAnyCaseAndRemoves)
{
    // With std::nullopt the variable starts out unset.
    QvTest::ScopedEnv cleanup("QV_TEST_SET", std::nullopt);
    QvTest::ScopedEnv mixed("Qv_Test_Mixed", "old");

    EXPECT_TRUE(SetEnvironmentVariableA("QV_TEST_SET", "one"));
    ASSERT_NE(std::getenv("QV_TEST_SET"), nullptr);
    EXPECT_STREQ(std::getenv("QV_TEST_SET"), "one");
    EXPECT_TRUE(SetEnvironmentVariableW(L"QV_TEST_SET", L"zwei ü"));
    EXPECT_STREQ(std::getenv("QV_TEST_SET"), "zwei ü");
    // A null value removes the variable.
    EXPECT_TRUE(SetEnvironmentVariableA("QV_TEST_SET", nullptr));
    EXPECT_EQ(std::getenv("QV_TEST_SET"), nullptr);

    // The variable that exists in another case is the one that changes.
    EXPECT_TRUE(SetEnvironmentVariableA("QV_TEST_MIXED", "new"));
    EXPECT_STREQ(std::getenv("Qv_Test_Mixed"), "new");
    EXPECT_EQ(std::getenv("QV_TEST_MIXED"), nullptr);
    EXPECT_TRUE(SetEnvironmentVariableA("qv_test_mixed", nullptr));
    EXPECT_EQ(std::getenv("Qv_Test_Mixed"), nullptr);

    // Empty names and names containing '=' fail with ERROR_INVALID_PARAMETER. A null name fails
    // too.
    for (const char* bad : {"", "A=B"}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetEnvironmentVariableA(bad, "x")) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(SetEnvironmentVariableA(nullptr, "x"));
}

} // namespace
