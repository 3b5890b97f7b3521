// A message-only window of the calling thread for the engine to post its
// results and status codes to; the test takes them from its queue.
#pragma once

#include "Platform/Win/Messages.h"

#include <gtest/gtest.h>

namespace QvTest {

inline HWND CreateNotifyWindow()
{
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = L"QvTestEngineNotify";
        return RegisterClassW(&windowClass);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, L"QvTestEngineNotify", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

} // namespace QvTest
