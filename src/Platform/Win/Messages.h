// Window messages: every thread has its own queue, made when it first posts
// to itself, creates a window or asks for a message. A queue hands out, in
// this order: messages posted to it (oldest first), WM_QUIT after
// PostQuitMessage, WM_PAINT for windows with an invalid region, and WM_TIMER
// for due timers. Messages sent from other threads are delivered while the
// owning thread is inside GetMessageW or PeekMessageW. Timer due times are
// read from the monotonic counter of the current clock (Platform/Time/Clock.h),
// so that a ManualClock drives them and wakes a waiting GetMessageW.
#pragma once

#include "Platform/Win/Window.h"
#include "Platform/Win/WinTypes.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // milliseconds of the monotonic counter when the message was taken
    POINT pt;
};
using LPMSG = MSG*;

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR timerId, DWORD time);

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Posts to the window's owning thread, from any thread; a null window posts
// a message without window to the calling thread. False with
// ERROR_INVALID_WINDOW_HANDLE when the window does not exist.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure: directly on the owning thread; from another
// thread the call waits until the owning thread delivers it, and answers 0
// when the window is destroyed first. 0 with ERROR_INVALID_WINDOW_HANDLE
// when the window does not exist.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the calling thread's next message WM_QUIT with the exit code as
// wParam, once the messages posted before it are taken.
void PostQuitMessage(int exitCode);

// Waits for the next message of the calling thread that passes the filter:
// a null window takes every message, (HWND)-1 only messages without window,
// any other window only its own; first and last (both 0: all) bound the
// message numbers. WM_QUIT passes every filter. TRUE for a message, FALSE
// for WM_QUIT, -1 with ERROR_INVALID_WINDOW_HANDLE for a filter window that
// does not exist.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
// The same without waiting: FALSE when nothing waits. PM_REMOVE takes the
// message; WM_PAINT stays until the window is validated and a timer only
// restarts when its WM_TIMER is removed.
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags);
// Keyboard translation happens in the window layer; nothing to do here.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure of the message's window, or the timer
// procedure of a WM_TIMER whose timer has one; 0 for a message whose window
// no longer exists.
LRESULT DispatchMessageW(const MSG* message);

// Starts or restarts a timer of the calling thread. With a window (owned by
// the calling thread) the timer is (window, id) and the result is id; without
// one, id names an existing timer of the thread to restart or is ignored,
// and the result is a new id. The interval is kept between
// USER_TIMER_MINIMUM and USER_TIMER_MAXIMUM. 0 with
// ERROR_INVALID_WINDOW_HANDLE or ERROR_WINDOW_OF_OTHER_THREAD.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
// False with ERROR_INVALID_PARAMETER when the thread has no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);

// The invalid region of a window is one rectangle (the union of what was
// invalidated); a null rectangle is the whole client area. Any thread may
// invalidate.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// The invalid rectangle (empty when none); TRUE when there is one.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
