/*
 * Checks the cursor calls of the platform layer against a process-wide cursor state: which system
 * cursors LoadCursorW knows, what SetCursor returns, how the ShowCursor count hides, when the
 * listener is told, and where the pointer stands without a display. The tests share that state, so
 * each one puts the arrow back before it ends.
 */
#include "Platform/Ui/Cursors.h"

#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cursors, LoadCursorKnowsTheSystemCursorsOnly)
{
    struct Case {
        LPCWSTR id;
        const char* shown;
    };
    const Case cases[] = {{IDC_ARROW, "default"}, {IDC_HAND, "pointer"},     {IDC_WAIT, "wait"},
                          {IDC_IBEAM, "text"},    {IDC_APPSTARTING, "progress"}, {IDC_SIZEALL, "move"}};
    // Saved so that the loop's changes can be undone once it is done.
    const HCURSOR before = GetCursor();
    for (const Case& c : cases) {
        const HCURSOR cursor = LoadCursorW(nullptr, c.id);
        ASSERT_NE(cursor, nullptr) << c.shown;
        SetCursor(cursor);
        // ShownCursorName must give, for each system id, the name in the table.
        EXPECT_EQ(QvPlatform::ShownCursorName(), c.shown);
    }
    SetCursor(before);

    // An id that is not among the system cursors loads nothing and leaves
    // ERROR_RESOURCE_NAME_NOT_FOUND as the last error.
    EXPECT_EQ(LoadCursorW(nullptr, QV_CURSOR_ID(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // A non-null module fails even for a system id.
    EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(1), IDC_ARROW), nullptr);
}

TEST(Cursors, SetCursorAnswersThePreviousAndNullOrANegativeCountHides)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(SetCursor(nullptr), hand);
    // A null cursor shows as "none", while SetCursor still answered the hand it replaced.
    EXPECT_EQ(QvPlatform::ShownCursorName(), "none");
    SetCursor(hand);

    // The count goes below 0 and back: hidden only while negative, and a
    // second hide needs a second show.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(QvPlatform::ShownCursorName(), "none");
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(QvPlatform::ShownCursorName(), "none");
    EXPECT_EQ(ShowCursor(TRUE), 0);
    // Back at 0 the hand set before the hiding shows again.
    EXPECT_EQ(QvPlatform::ShownCursorName(), "pointer");
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
    // Puts back the arrow that the other tests start from.
    SetCursor(arrow);
}

// The listener lambda captures nothing, so it counts here.
int g_changes = 0;

TEST(Cursors, TheListenerHearsOfEveryChangeOfWhatShows)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(arrow);
    g_changes = 0;
    QvPlatform::SetCursorListener([] { ++g_changes; });
    // Setting the cursor already shown is no change, so the listener is not called.
    SetCursor(arrow); // the same cursor: nothing changes
    EXPECT_EQ(g_changes, 0);
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(g_changes, 1);
    ShowCursor(FALSE);
    EXPECT_EQ(g_changes, 2);
    ShowCursor(TRUE);
    EXPECT_EQ(g_changes, 3);
    // Cleared so that the later SetCursor calls no longer count here.
    QvPlatform::SetCursorListener(nullptr);
    SetCursor(arrow);
}

TEST(Cursors, WithoutADisplayThePointerIsWhereItWasLastPut)
{
    ASSERT_TRUE(SetCursorPos(639, 479));
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 639);
    EXPECT_EQ(at.y, 479);
    // A null point is refused.
    EXPECT_FALSE(GetCursorPos(nullptr));
}

} // namespace
