/*
 * Tests the dialog-item and window-rectangle functions against FakeWindow objects. GetDlgItem
 * finds a child by control id, the GetDlgItemText and SetDlgItemText pairs convert between UTF-8
 * and wide text and truncate to the caller's count, and GetWindowRect reads the rectangle of a
 * LiveFakeWindow until that window is destroyed.
 */
#include "Platform/Win/Window.h"

#include "Platform/Win/Error.h"
#include "support/FakeWindow.h"

#include <gtest/gtest.h>

#include <cstring>

using QvTest::FakeWindow;

TEST(Window, DlgItemLookUpReportsMissingChildAndNullDialog)
{
    FakeWindow dialog;
    FakeWindow& edit = dialog.AddChild(1001);
    EXPECT_EQ(GetDlgItem(&dialog, 1001), &edit);

    // Cleared so that the error checked next comes from this call.
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(&dialog, 1002), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);

    EXPECT_EQ(GetDlgItem(nullptr, 1001), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Window, DlgItemTextTruncatesToTheBufferAndTerminates)
{
    FakeWindow dialog;
    dialog.AddChild(7, {}, L"Grüße 12:30");

    struct Case {
        int maxCount;
        const char* narrow; // UTF-8; ü and ß are two bytes each
        const wchar_t* wide;
    };
    // With 4 the narrow form has three bytes before the terminator: "Gr" and half of ü would fit,
    // so it stops at "Gr". With 5, four bytes hold "Grü" exactly.
    const Case cases[] = {
        {100, "Grüße 12:30", L"Grüße 12:30"},
        {4, "Gr", L"Grü"}, // the narrow form never cuts ü in half
        {5, "Grü", L"Grüß"},
        {1, "", L""},
    };
    for (const Case& c : cases) {
        char narrow[100];
        // Filled with 'x' so the comparison fails unless the call writes its own terminator.
        std::memset(narrow, 'x', sizeof narrow);
        wchar_t wide[100];
        EXPECT_EQ(GetDlgItemTextA(&dialog, 7, narrow, c.maxCount), std::strlen(c.narrow)) << c.maxCount;
        EXPECT_STREQ(narrow, c.narrow);
        EXPECT_EQ(GetDlgItemTextW(&dialog, 7, wide, c.maxCount), std::wcslen(c.wide)) << c.maxCount;
        EXPECT_STREQ(wide, c.wide);
    }

    char missing[8] = "stale";
    // A missing child leaves an empty string and returns 0.
    EXPECT_EQ(GetDlgItemTextA(&dialog, 8, missing, 8), 0u);
    EXPECT_STREQ(missing, "");
    // A count of 0 copies nothing and returns 0.
    EXPECT_EQ(GetDlgItemTextA(&dialog, 7, missing, 0), 0u);
}

TEST(Window, SetDlgItemTextConvertsAndFailsForMissingChild)
{
    FakeWindow dialog;
    FakeWindow& edit = dialog.AddChild(3, {}, L"old");
    EXPECT_TRUE(SetDlgItemTextA(&dialog, 3, "1:30 Ü"));
    EXPECT_EQ(edit.text(), L"1:30 Ü");
    // A null text sets an empty one.
    EXPECT_TRUE(SetDlgItemTextW(&dialog, 3, nullptr));
    EXPECT_EQ(edit.text(), L"");
    EXPECT_FALSE(SetDlgItemTextW(&dialog, 4, L"x"));
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
}

TEST(Window, WindowRectIsTheScreenRectangleOfALiveWindow)
{
    QvTest::LiveFakeWindow window({10, 20, 110, 220});
    RECT r{};
    ASSERT_TRUE(GetWindowRect(window.Get(), &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 220);
    EXPECT_FALSE(GetWindowRect(nullptr, &r));
    EXPECT_FALSE(GetWindowRect(window.Get(), nullptr));

    // The handle of a destroyed window is refused, not read.
    window.Destroy();
    SetLastError(0);
    // Checked after the destroy so that the call must reject the dead handle and set
    // ERROR_INVALID_WINDOW_HANDLE itself.
    EXPECT_FALSE(GetWindowRect(window.Get(), &r));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}
