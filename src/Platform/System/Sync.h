// Critical sections, events and waits with the Windows semantics their
// callers rely on. Time-outs are milliseconds on the monotonic counter of
// the current clock (Platform/Time/Clock.h), the one Sleep and GetTickCount
// read.
#pragma once

#include "Platform/Win/Handle.h"
#include "Platform/Win/WinTypes.h"

#include <memory>
#include <pthread.h>

// Security attributes are accepted and not used (objects live in this
// process); the record itself is defined with the file functions.

// ---- critical sections -----------------------------------------------------

// Recursive: the owning thread may enter again and leaves as often as it
// entered. Must be initialised before use and deleted after it.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
    DWORD spinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* section);
// Entering first retries this many times before it blocks (multi-core only).
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// ---- waits -------------------------------------------------------------------

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Waits until one object (wait-any) or all of them at once (wait-all) are
// signalled, or the time-out passes (0: only look; INFINITE: no time-out).
// Wait-any answers WAIT_OBJECT_0 + the lowest signalled index; wait-all
// takes every object in one step and answers WAIT_OBJECT_0. The wait that is
// satisfied resets the auto-reset events it takes; a wait-all that cannot be
// satisfied takes nothing. WAIT_FAILED with ERROR_INVALID_PARAMETER for 0 or
// more than MAXIMUM_WAIT_OBJECTS handles or the same object twice in a
// wait-all, with ERROR_INVALID_HANDLE for a handle that cannot be waited on.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// ---- events ------------------------------------------------------------------

// A named event is shared by every handle opened with its name in this
// process (names with case; "Local\" names are the plain ones). Opening a
// name again gives a new handle to the same event, ignores the reset kind
// and initial state and sets ERROR_ALREADY_EXISTS; a new event sets
// ERROR_SUCCESS.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, const char* name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

namespace QvPlatform {

// Every object that the wait functions accept. The signalled state lives in
// a shared state record, so several handles (a named event opened twice) can
// be one object; other kinds (threads, processes) derive from this class,
// create their own state and signal it when they end.
class WaitableObject : public QvKernelObject {
public:
    struct State;

    // Set the object signalled (waking the waits it satisfies) or not.
    void Signal();
    void Reset();

    const std::shared_ptr<State>& GetState() const { return m_state; }

    static std::shared_ptr<State> MakeState(bool manualReset, bool initialState);

protected:
    WaitableObject(bool manualReset, bool initialState);
    explicit WaitableObject(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> m_state;
};

} // namespace QvPlatform
