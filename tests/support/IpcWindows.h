// What the tests of messages between processes share: a window of the test
// thread whose messages the test reads, and a guarded wait for the next one.
#pragma once

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Messages.h"

#include <gtest/gtest.h>

#include <memory>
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

// An endpoint of the class for the window, opened on the desktop as a
// process of that desktop opens it; the current desktop stays "default".
inline std::unique_ptr<QvPlatform::Ipc::Endpoint> Publish(HWND window, QvPlatform::Ipc::Desktop desktop,
                                                          const char* className)
{
    QvPlatform::Ipc::SetCurrentDesktop(desktop);
    auto endpoint = QvPlatform::Ipc::Endpoint::Open(className, false);
    QvPlatform::Ipc::SetCurrentDesktop(QvPlatform::Ipc::Desktop::Default);
    EXPECT_TRUE(endpoint) << className;
    if (endpoint) endpoint->Attach(window);
    return endpoint;
}

// Whether a message waits in the calling thread's queue now, taking it.
inline std::optional<MSG> WaitingMessage()
{
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return message;
    return std::nullopt;
}

} // namespace QvTest
