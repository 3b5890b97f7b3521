/*
 * Checks the reply given when a message box is closed without a button: IDCANCEL whenever Cancel
 * is offered, IDOK for a lone OK, and otherwise the default button's reply, the first unless
 * MB_DEFBUTTON picks another.
 */
#include "Platform/Ui/GtkMessageBoxes.h"

#include <gtest/gtest.h>

namespace {

TEST(GtkMessageBoxes, ClosingWithoutAButtonGivesCancelOkOrTheDefault)
{
    struct Case {
        UINT type;
        int reply;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON1, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    for (const Case& c : cases) EXPECT_EQ(QvPlatform::GtkMessageBoxes::ReplyToClosing(c.type), c.reply) << c.type;
}

} // namespace
