/*
 * Tests that BranchManager turns a clicked object's branch into traffic to the player window.
 * Player actions such as "Next Slide" and "First Slide" are posted as key presses, while a slide
 * branch and "Close" are sent synchronously as QV_ messages. Click-to-play media play instead of
 * branching. The fixture's message-only window records what it is sent in g_sent, and Posted
 * drains what waits in its queue, so each test can tell the two kinds of delivery apart. SetUp
 * builds a two-slide channel from script text, and each test picks objects from slide "a" by name.
 */
#include "Lumivue/BranchManager.h"

#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "NavigationFixture.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What the window was sent (synchronously) and what waits in its queue.
std::vector<std::pair<UINT, LPARAM>> g_sent;

// Posted drains the queue with PeekMessageW and never dispatches, so only messages sent with
// SendMessage reach this procedure; that split is what lets g_sent and Posted tell synchronous
// from queued delivery.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only messages from WM_USER up are kept, so the system messages of window creation never show
    // up; lParam is kept because a slide change carries the slide's address there.
    if (message >= WM_USER) g_sent.emplace_back(message, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Four objects of 100 pixels side by side on slide "a"; slide "b" follows.
class BranchActions : public QvTest::NavigationFixture {
protected:
    static constexpr wchar_t kClassName[] = L"BranchActionsTestWindow";

    void SetUp() override
    {
        // The return value of RegisterClassW is not checked, because every test registers the same
        // class again; the assertion on the created window below is the real check.
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &RecordingProc;
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        // HWND_MESSAGE as parent gives a message-only window: it needs no display and still
        // receives sent and posted messages.
        m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        // g_sent is a global that outlives each test, so it is emptied here before the test's own
        // branches run.
        g_sent.clear();
        // Slide "a" holds three BRANCH objects and one SLIDEBRANCH object whose target is slide
        // "b". Slide "b" is empty and exists only to be jumped to.
        m_channel = Playable(Channel("main.chn", "SLIDE \"a\" "
                                                 "OBJECT_BEGIN \"next\" BRANCH \"Next Slide\" RECTANGLE \"n\" 0 0 1000 1000 OBJECT_END "
                                                 "OBJECT_BEGIN \"first\" BRANCH \"First Slide\" RECTANGLE \"f\" 1000 0 2000 1000 OBJECT_END "
                                                 "OBJECT_BEGIN \"jump\" SLIDEBRANCH \"b\" RECTANGLE \"j\" 2000 0 3000 1000 OBJECT_END "
                                                 "OBJECT_BEGIN \"close\" BRANCH \"Close\" RECTANGLE \"c\" 3000 0 4000 1000 OBJECT_END "
                                                 "END "
                                                 "SLIDE \"b\" END"));
        // Later code indexes slides [0] and [1]; a script that failed to parse stops the test here
        // instead.
        ASSERT_EQ(m_channel->GetSlides().size(), 2u);
    }

    void TearDown() override { DestroyWindow(m_window); }

    // On a miss this records a failure but still returns the slide's first object, because a
    // reference must be returned; the test then goes on with the wrong object.
    QvCommon::ObjectBase& Object(const wchar_t* name)
    {
        const auto& slide = m_channel->GetSlides()[0];
        for (const auto& object : slide->GetAllObjects())
            if (std::wstring(object->GetName().Str()) == name) return *object;
        ADD_FAILURE() << "no object";
        return *slide->GetAllObjects().front();
    }

    // Every queued message is removed, oldest first, so each call sees only what was posted since
    // the previous one; only the message and wParam are kept.
    std::vector<std::pair<UINT, WPARAM>> Posted()
    {
        std::vector<std::pair<UINT, WPARAM>> posted;
        MSG message;
        while (PeekMessageW(&message, m_window, 0, 0, PM_REMOVE))
            posted.emplace_back(message.message, message.wParam);
        return posted;
    }

    HWND m_window = nullptr;
    std::unique_ptr<ChannelModel> m_channel;
    QvCommon::BranchManager m_manager;
};

TEST_F(BranchActions, PlayerActionsPressKeysOrSendCommandsAndSlideBranchesChangeTheSlide)
{
    // Branching an object with window, false and the channel; the first two branches only post key
    // presses, so nothing reaches g_sent yet.
    m_manager.BranchByChannelId(m_window, false, Object(L"n"), m_channel.get());
    m_manager.BranchByChannelId(m_window, false, Object(L"f"), m_channel.get());
    // "Next Slide" becomes VK_RIGHT and "First Slide" becomes VK_UP, both posted as WM_KEYDOWN.
    EXPECT_EQ(Posted(), (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_UP}}));

    m_manager.BranchByChannelId(m_window, false, Object(L"j"), m_channel.get());
    m_manager.BranchByChannelId(m_window, false, Object(L"c"), m_channel.get());
    // Slides are compared by address: the slide change carries a pointer to slide "b" as its
    // lParam.
    const auto slideB = reinterpret_cast<LPARAM>(m_channel->GetSlides()[1].get());
    // Both entries are in g_sent, so the slide change and the close were delivered synchronously,
    // in branch order; the close carries lParam 0.
    EXPECT_EQ(g_sent, (std::vector<std::pair<UINT, LPARAM>>{{QvUtils::QV_CHANGESLIDE, slideB}, {QvUtils::QV_CLOSE, 0}}));
}

// Click-to-play media play on the click instead of the object's branch; a
// medium that starts with its slide, or has no source, leaves the branch.
TEST_F(BranchActions, AClickOnClickToPlayMediaPlaysThemInsteadOfBranching)
{
    // Only the first row has all three conditions (a source, event kind 1 and play value 1), so it
    // is the only row whose click plays the medium.
    struct Row {
        const wchar_t* source; // null: none
        int event;
        int playValue;
        bool plays;
    } const rows[] = {
        {L"clip.ogv", 1, 1, true},
        {L"clip.ogv", 0, 1, false},
        {L"clip.ogv", 1, 0, false},
        {nullptr, 1, 1, false},
    };
    QvTest::FakeMedia media;
    // FakeMedia records each play request as text in calls; the first service is left null.
    m_manager.SetServices(nullptr, &media);
    QvCommon::ObjectBase& next = Object(L"n");
    for (const Row& row : rows) {
        auto content = std::make_shared<QvLib::ContentObjectMedia>();
        if (row.source) content->SetSource(std::make_shared<QvLib::Text>(CStringW(row.source)));
        content->SetEventKind(row.event);
        content->SetPlayValue(row.playValue);
        // Each row replaces the object's media part, so no setting leaks from one row into the
        // next.
        next.SetMediaPart(std::make_unique<MediaPart>(content));
        media.calls.clear();
        m_manager.BranchByChannelId(m_window, false, next, m_channel.get());
        // The queue is drained on every row, so a branch from one row cannot be counted against
        // the next.
        const auto posted = Posted();
        EXPECT_EQ(media.calls, row.plays ? std::vector<std::string>{"PlayMedia n"} : std::vector<std::string>{})
            << row.event << " " << row.playValue;
        // A medium that plays posts nothing; every other row falls back to the object's "Next
        // Slide" key press.
        EXPECT_EQ(posted.empty(), row.plays) << row.event << " " << row.playValue;
    }
}

} // namespace
