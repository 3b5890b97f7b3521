// A window class whose procedure records every message it receives and can
// be given a reaction per message, and a fixture of windows of that class,
// for the tests of the message queue and of the loops that run it.
#pragma once

#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "support/FakeWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace QvTest {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// What the procedure of the recording class has seen, and what it does.
// Shared by every thread; the reactions run on the window's own thread.
class MessageRecorder {
public:
    static MessageRecorder& Instance()
    {
        static MessageRecorder recorder;
        return recorder;
    }

    static constexpr const wchar_t* kClassName = L"QvTestRecordingWindow";

    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        MessageRecorder& self = Instance();
        std::function<LRESULT(HWND, WPARAM, LPARAM)> reaction;
        {
            std::lock_guard lock(self.m_mutex);
            self.m_received.push_back(Received{window, message, wParam, lParam});
            if (auto it = self.m_reactions.find(message); it != self.m_reactions.end()) reaction = it->second;
        }
        return reaction ? reaction(window, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
    }

    void React(UINT message, std::function<LRESULT(HWND, WPARAM, LPARAM)> reaction)
    {
        std::lock_guard lock(m_mutex);
        m_reactions[message] = std::move(reaction);
    }

    // The messages received, oldest first, leaving out the ones of creation.
    std::vector<Received> Taken()
    {
        std::lock_guard lock(m_mutex);
        std::vector<Received> result;
        for (const Received& r : m_received)
            if (r.message != WM_NCCREATE && r.message != WM_CREATE) result.push_back(r);
        m_received.clear();
        return result;
    }

    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
        m_reactions.clear();
    }

    // Registers the class once per process.
    static void Register()
    {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &MessageRecorder::Procedure;
            windowClass.lpszClassName = kClassName;
            return RegisterClassW(&windowClass);
        }();
        ASSERT_NE(atom, 0);
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> m_reactions;
};

inline HWND CreateMessageWindow()
{
    return CreateWindowExW(0, MessageRecorder::kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// A window of the recording class from the window factory, at the screen
// rectangle.
inline HWND CreateRecordingWindow(RECT rect, DWORD style = 0, DWORD exStyle = 0, HWND parent = nullptr)
{
    return CreateWindowExW(exStyle, MessageRecorder::kClassName, L"Lumivue", style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
}

// Takes and dispatches every message waiting now; returns how many.
inline int PumpWaiting()
{
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

// Every test runs on the test program's thread and so shares its queue: the
// fixture leaves it empty again, with the recorder reset, no window factory
// and a manual clock in place for the test's time.
class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
    }

    void TearDown() override
    {
        for (HWND w : m_windows)
            if (IsWindow(w)) DestroyWindow(w);
        PumpWaiting();
        QvPlatform::SetWindowFactory({});
        MessageRecorder::Instance().Reset();
    }

    // A message-only window of the recording class.
    HWND Window()
    {
        const HWND w = CreateMessageWindow();
        m_windows.push_back(w);
        return w;
    }

    // A recording window with the screen rectangle, so that it has a client
    // area to invalidate and paint.
    HWND SizedWindow(RECT rect)
    {
        QvPlatform::SetWindowFactory([rect](const CREATESTRUCTW&) { return std::make_unique<FakeWindow>(rect); });
        const HWND w = CreateRecordingWindow(rect);
        m_windows.push_back(w);
        return w;
    }

    QvPlatform::ManualClock m_clock;
    QvPlatform::ScopedClock m_scoped{m_clock};
    std::vector<HWND> m_windows;
};

} // namespace QvTest
