// Endpoints used from several threads at once: posting threads, the
// endpoint's receiving thread and the owner that attaches and closes it.
#include "Platform/Ipc/Endpoint.h"

#include "support/IpcWindows.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace QvPlatform::Ipc;

namespace {
// The only message numbers these endpoints accept; the tests post only these.
constexpr UINT kAccepted[] = {WM_USER + 1, WM_USER + 2};
}

TEST(EndpointThreads, MessagesPostedFromManyThreadsAllArriveInOrderPerThread)
{
    const HWND window = QvTest::CreateReceiverWindow();
    auto endpoint = Endpoint::Open("Lumivue", false, kAccepted);
    ASSERT_TRUE(endpoint);
    endpoint->Attach(window);
    const HWND handle = endpoint->Handle();

    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> posters;
    // Each poster sends its own index as wParam and its count 0 to 49 as lParam; next[t] holds the
    // lParam expected next from thread t, so any reordering within a thread fails the check.
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(PostToWindow(handle, WM_USER + 1, static_cast<WPARAM>(t), i));
        });
    std::vector<LPARAM> next(kThreads, 0);
    int received = 0;
    // Messages are read while the posters still run, until all 4 × 50 = 200 have arrived.
    while (received < kThreads * kEach) {
        const auto m = QvTest::NextMessage();
        ASSERT_TRUE(m) << "after " << received << " messages";
        ASSERT_LT(m->wParam, static_cast<WPARAM>(kThreads));
        EXPECT_EQ(m->lParam, next[m->wParam]++) << "thread " << m->wParam;
        ++received;
    }
    for (std::thread& t : posters)
        t.join();
    endpoint.reset();
    DestroyWindow(window);
}

TEST(EndpointThreads, ClosingWhilePostsArriveIsSafe)
{
    // Five rounds each race reset against a 20-message poster. Posts may fail once the endpoint is
    // closed, so their results go unchecked, and the queue is emptied before the next round.
    for (int round = 0; round < 5; ++round) {
        const HWND window = QvTest::CreateReceiverWindow();
        auto endpoint = Endpoint::Open("VEYRAND", false, kAccepted);
        ASSERT_TRUE(endpoint);
        endpoint->Attach(window);
        const HWND handle = endpoint->Handle();
        std::thread poster([handle] {
            for (int i = 0; i < 20; ++i)
                PostToWindow(handle, WM_USER + 2, 0, i);
        });
        endpoint.reset(); // the receiving thread is joined; later posts fail
        poster.join();
        EXPECT_EQ(EndpointHandleOf(window), nullptr);
        DestroyWindow(window);
        while (QvTest::WaitingMessage()) {
        }
    }
}
