/*
 * Checks that MessageBoxA and MessageBoxW go through the provider installed with
 * SetMessageBoxProvider. MessageBoxDefaultReply derives the default answer from the type bits.
 * ScriptedMessageBoxes gives queued replies in order, then the default, and records every
 * question. An invalid button set fails before anything is asked, and with no provider the
 * question goes to stderr and the default answers. ScopedProvider restores the previous provider
 * at the end of its scope, even when an ASSERT leaves the test early.
 */
#include "Platform/System/MessageBox.h"

#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

namespace {

// Installs a provider for one test and brings back the previous one.
class ScopedProvider {
public:
    // SetMessageBoxProvider returns the provider it replaces, which is kept for the destructor.
    explicit ScopedProvider(QvPlatform::IMessageBoxProvider* provider)
        : m_previous(QvPlatform::SetMessageBoxProvider(provider))
    {
    }
    ~ScopedProvider() { QvPlatform::SetMessageBoxProvider(m_previous); }
    // Copying is deleted so the previous provider is restored exactly once.
    ScopedProvider(const ScopedProvider&) = delete;
    ScopedProvider& operator=(const ScopedProvider&) = delete;

private:
    QvPlatform::IMessageBoxProvider* m_previous;
};

TEST(MessageBox, DefaultReplyIsTheTypesDefaultButton)
{
    // The low bits choose the button set, and MB_DEFBUTTONn picks its nth button. Example:
    // MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 gives the second button, IDRETRY.
    const struct {
        UINT type;
        int reply;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR | MB_TOPMOST, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        // A default beyond the buttons (the help button included) is the first.
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},
        {MB_OK | MB_HELP | MB_DEFBUTTON2, IDOK},
        {MB_YESNO | MB_DEFBUTTON4, IDYES},
        // No such button set.
        {0x7, 0},
        {0xF | MB_DEFBUTTON2, 0},
    };
    // Printing the type in hex names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(QvPlatform::MessageBoxDefaultReply(c.type), c.reply) << std::hex << c.type;
}

TEST(MessageBox, ScriptedRepliesAreGivenInOrderThenTheDefault)
{
    QvPlatform::ScriptedMessageBoxes boxes;
    ScopedProvider scope(&boxes);
    // Two replies are queued, so the third box gets its default. MB_RETRYCANCEL | MB_DEFBUTTON2
    // therefore answers IDCANCEL.
    boxes.QueueReply(IDNO);
    boxes.QueueReply(IDCANCEL);

    // The owner is only stored and compared, never used as a window.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(MessageBoxA(owner, "Do you want to quit?", "Lumivue", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"Größe: 100%s", L"Quorvanta", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(boxes.PendingReplies(), 0u);
    EXPECT_EQ(MessageBoxA(nullptr, "Retry?", nullptr, MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);

    const auto questions = boxes.Questions();
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0].owner, owner);
    EXPECT_EQ(questions[0].text, "Do you want to quit?");
    EXPECT_EQ(questions[0].caption, "Lumivue");
    EXPECT_EQ(questions[0].type, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
    EXPECT_EQ(questions[1].text, "Größe: 100%s"); // as text, never a format
    EXPECT_EQ(questions[1].caption, "Quorvanta");
    EXPECT_EQ(questions[2].caption, "Error"); // Windows' caption for none
}

TEST(MessageBox, InvalidTypeAsksNothing)
{
    QvPlatform::ScriptedMessageBoxes boxes;
    ScopedProvider scope(&boxes);
    boxes.QueueReply(IDOK);
    SetLastError(ERROR_SUCCESS);
    // A type with no valid button set fails with ERROR_INVALID_PARAMETER before the provider is
    // asked. No question is recorded and the queued reply stays.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 0x9), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(boxes.Questions().empty());
    EXPECT_EQ(boxes.PendingReplies(), 1u);
}

TEST(MessageBox, ProvidersAreReplacedAndRestored)
{
    QvPlatform::ScriptedMessageBoxes first;
    QvPlatform::ScriptedMessageBoxes second;
    // Each install returns the provider it replaced, so the calls return first and then second,
    // and before is put back last.
    QvPlatform::IMessageBoxProvider* before = QvPlatform::SetMessageBoxProvider(&first);
    EXPECT_EQ(QvPlatform::SetMessageBoxProvider(&second), &first);
    MessageBoxA(nullptr, "to the second", "c", MB_OK);
    EXPECT_EQ(QvPlatform::SetMessageBoxProvider(before), &second);
    EXPECT_TRUE(first.Questions().empty());
    EXPECT_EQ(second.Questions().size(), 1u);
}

TEST(MessageBox, WithoutADisplayTheQuestionGoesToStderrAndTheDefaultAnswers)
{
    // A null provider stands for having no display.
    ScopedProvider scope(nullptr);
    testing::internal::CaptureStderr();
    const int reply = MessageBoxA(nullptr, "Cannot open logfile \"x\"", "Quorvanta", MB_OKCANCEL | MB_DEFBUTTON2);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply, IDCANCEL);
    // The stderr line is the caption, then the text, then the name of the default button in
    // brackets.
    EXPECT_EQ(output, "Quorvanta: Cannot open logfile \"x\" [Cancel]\n");
}

} // namespace
