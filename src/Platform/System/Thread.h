// Threads started with the Windows interface. The handle can be waited on
// (signalled when the thread ends) and tells the exit code; closing it while
// the thread runs lets the thread run on by itself (detached), as on Windows.
#pragma once

#include "Platform/System/Sync.h"
#include "Platform/Win/WinTypes.h"

// The exit code of a thread that has not ended.
constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

using THREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using LPTHREAD_START_ROUTINE = THREAD_START_ROUTINE;

// Starts start(parameter) on a new thread (stackSize 0: the default stack)
// and returns its handle; *threadId, when given, receives the id that
// GetCurrentThreadId reports on that thread. Null when the thread cannot be
// started: CREATE_SUSPENDED is not offered (ERROR_NOT_SUPPORTED), other
// unknown flags or no routine give ERROR_INVALID_PARAMETER.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* threadId);

// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
