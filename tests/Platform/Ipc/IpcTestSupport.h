// What the messaging tests share: a window of the test thread that keeps
// the messages it gets and a guarded wait for the next one.
#pragma once

#include "Platform/Win/Messages.h"

#include <gtest/gtest.h>

#include <optional>

namespace QvTest {

// A message-only window of the calling thread whose procedure does nothing:
// the tests read its messages from the queue.
inline HWND CreateReceiverWindow()
{
    static const ATOM registered = [] {
        const WNDCLASSW windowClass{0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    L"IpcReceiver"};
        return RegisterClassW(&windowClass);
    }();
    EXPECT_NE(registered, 0);
    return CreateWindowExW(0, L"IpcReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// The calling thread's next message other than WM_TIMER; none when none
// arrives within the guard time (a failing test must not hang).
inline std::optional<MSG> NextMessage(UINT guardMilliseconds = 10000)
{
    const UINT_PTR guard = SetTimer(nullptr, 0, guardMilliseconds, nullptr);
    MSG message{};
    std::optional<MSG> result;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == guard) break;
        if (message.message == WM_TIMER) continue;
        result = message;
        break;
    }
    KillTimer(nullptr, guard);
    return result;
}

// Whether a message waits in the calling thread's queue now, taking it.
inline std::optional<MSG> WaitingMessage()
{
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return message;
    return std::nullopt;
}

} // namespace QvTest
