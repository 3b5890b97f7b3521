/*
 * Exercises LoadStringW and LoadStringA against string tables registered per instance handle with
 * QvPlatform::RegisterStringTable. The fixture registers three strings for Instance(1) before each
 * test and unregisters the tables of both instances afterwards, so every test starts from the same
 * table. The tests check copying, truncation to a buffer size counted in wide characters or in
 * bytes, the zero-size pointer form, lookups that find nothing, and replacement on
 * re-registration.
 */
#include "Platform/Win/Resources.h"

#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

namespace {

// Distinct instance handles; only their identity matters.
HINSTANCE Instance(int n) { return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x1000 + n)); }

class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Id 102 holds five wide characters and 103 an empty string.
        const QvPlatform::StringResource strings[] = {
            {101, L"Cannot open the channel"},
            {102, L"Größe"},
            {103, L""},
        };
        QvPlatform::RegisterStringTable(Instance(1), strings);
    }
    void TearDown() override
    {
        QvPlatform::UnregisterStringTable(Instance(1));
        QvPlatform::UnregisterStringTable(Instance(2));
    }
};

} // namespace

TEST_F(Resources, CopiesAndTruncatesLikeWindows)
{
    struct Case {
        UINT id;
        int bufferMax;
        const wchar_t* wide;
        const char* narrow;
    };
    // bufferMax counts the terminator: 7 leaves room for six characters, "Cannot". For 102 with 4,
    // the wide form keeps three characters, while the narrow form has three bytes, too few for
    // "Grö" whose ö needs two.
    const Case cases[] = {
        {101, 1024, L"Cannot open the channel", "Cannot open the channel"},
        {101, 7, L"Cannot", "Cannot"},
        {102, 4, L"Grö", "Gr"}, // ö is two UTF-8 bytes and is not cut
        {102, 1, L"", ""},
    };
    for (const Case& c : cases) {
        wchar_t wide[1024];
        char narrow[1024];
        EXPECT_EQ(LoadStringW(Instance(1), c.id, wide, c.bufferMax), static_cast<int>(std::wcslen(c.wide)));
        EXPECT_STREQ(wide, c.wide);
        EXPECT_EQ(LoadStringA(Instance(1), c.id, narrow, c.bufferMax), static_cast<int>(std::strlen(c.narrow)));
        EXPECT_STREQ(narrow, c.narrow);
    }
}

TEST_F(Resources, ZeroBufferSizeGivesTheStringInPlace)
{
    const wchar_t* text = nullptr;
    // With a buffer size of 0, the buffer receives a pointer to the stored text and the call
    // returns its length, 5; the text is not terminated there, so exactly five characters are
    // read.
    EXPECT_EQ(LoadStringW(Instance(1), 102, reinterpret_cast<LPWSTR>(&text), 0), 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text, 5), L"Größe");
}

TEST_F(Resources, MissingAndEmptyStringsAndOtherModulesGiveZero)
{
    struct Case {
        HINSTANCE instance;
        UINT id;
    };
    // An absent id, an empty string, an unregistered instance and a null instance.
    const Case cases[] = {{Instance(1), 999}, {Instance(1), 103}, {Instance(2), 101}, {nullptr, 101}};
    for (const Case& c : cases) {
        // Prefilled so the check below shows that the call empties the buffer.
        wchar_t wide[16] = L"stale";
        SetLastError(0);
        EXPECT_EQ(LoadStringW(c.instance, c.id, wide, 16), 0);
        EXPECT_STREQ(wide, L"");
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    }
}

TEST_F(Resources, ReRegisteringReplacesAndUnregisteringRemoves)
{
    const QvPlatform::StringResource update[] = {{101, L"replaced"}};
    // Registering again for the same instance merges: id 101 changes and 102 stays.
    QvPlatform::RegisterStringTable(Instance(1), update);
    wchar_t wide[32];
    EXPECT_EQ(LoadStringW(Instance(1), 101, wide, 32), 8);
    EXPECT_STREQ(wide, L"replaced");
    EXPECT_EQ(LoadStringW(Instance(1), 102, wide, 32), 5) << "other strings of the table stay";

    QvPlatform::UnregisterStringTable(Instance(1));
    EXPECT_EQ(LoadStringW(Instance(1), 102, wide, 32), 0);
}
