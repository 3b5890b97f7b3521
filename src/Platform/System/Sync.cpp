/*
 * Implements critical sections over recursive pthread mutexes, and events and waits over shared
 * State records. Every State's signalled flag and waiter list are guarded by the single
 * process-wide WaitLock. A blocked wait puts its own condition variable into the waiter list of
 * each object it waits on, and Signal wakes those waits so they can check again. Named events are
 * found through a map of weak pointers, so an event lives exactly as long as some handle or
 * running wait holds its State.
 */
#include "Platform/System/Sync.h"

#include "Platform/System/TextBuffer.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using QvPlatform::WaitableObject;

// The signalled state of one object and the waits that look at it. Every
// state is guarded by the one wait lock, so that a wait-all sees and takes
// all of its objects in one step.
struct WaitableObject::State {
    // False for auto-reset: a wait that is satisfied clears signalled.
    bool manualReset;
    bool signalled;
    // Condition variables of waits now blocked on this object. They live on those waits' stacks
    // and are removed before the wait returns.
    std::vector<std::condition_variable*> waiters;
};

namespace {

std::mutex& WaitLock()
{
    static std::mutex lock;
    return lock;
}

class Event final : public WaitableObject {
public:
    Event(bool manualReset, bool initialState) : WaitableObject(manualReset, initialState) {}
    explicit Event(std::shared_ptr<State> state) : WaitableObject(std::move(state)) {}
};

// Weak pointers, so the name map never keeps an event alive once its last handle is gone.
struct NamedEvents {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<WaitableObject::State>> byName;
};

NamedEvents& TheNamedEvents()
{
    static NamedEvents names;
    return names;
}

HANDLE CreateEventImpl(bool manualReset, bool initialState, std::string name)
{
    // Unnamed events are never shared.
    if (name.empty()) {
        SetLastError(ERROR_SUCCESS);
        return new Event(manualReset, initialState);
    }
    // "Local\Foo" and "Foo" become the same key.
    if (name.starts_with("Local\\")) name.erase(0, 6);
    auto& names = TheNamedEvents();
    std::lock_guard lock(names.lock);
    // Expired entries are swept on each named create, which keeps the map bounded by the live
    // names.
    std::erase_if(names.byName, [](const auto& entry) { return entry.second.expired(); });
    if (auto it = names.byName.find(name); it != names.byName.end()) {
        // If the last handle went away after the sweep, lock() yields null and a new event
        // replaces the entry below.
        if (auto state = it->second.lock()) {
            SetLastError(ERROR_ALREADY_EXISTS);
            // A new handle on the existing state; this call's reset kind and initial state are not
            // used.
            return new Event(std::move(state));
        }
    }
    auto state = WaitableObject::MakeState(manualReset, initialState);
    names.byName[name] = state;
    SetLastError(ERROR_SUCCESS);
    return new Event(std::move(state));
}

// Takes what the wait asks for when it can be had now. Under the wait lock.
bool TrySatisfy(const std::array<std::shared_ptr<WaitableObject::State>, MAXIMUM_WAIT_OBJECTS>& states, DWORD count,
                bool waitAll, DWORD& result)
{
    auto take = [](WaitableObject::State& s) {
        if (!s.manualReset) s.signalled = false;
    };
    // Wait-all checks every object before taking any, so a wait-all that fails changes nothing.
    if (waitAll) {
        for (DWORD i = 0; i < count; ++i)
            if (!states[i]->signalled) return false;
        for (DWORD i = 0; i < count; ++i)
            take(*states[i]);
        result = WAIT_OBJECT_0;
        return true;
    }
    // The lowest index wins. With objects 1 and 3 signalled, the result is WAIT_OBJECT_0 + 1, and
    // only object 1 is reset if it auto-resets.
    for (DWORD i = 0; i < count; ++i) {
        if (states[i]->signalled) {
            take(*states[i]);
            result = WAIT_OBJECT_0 + i;
            return true;
        }
    }
    return false;
}

bool IsMultiCore()
{
    // Computed once and cached by the function-local static.
    static const bool multi = std::thread::hardware_concurrency() > 1;
    return multi;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    // A spin-wait hint to the processor. Other architectures spin without it.
    __builtin_ia32_pause();
#endif
}

} // namespace

// ---- critical sections -----------------------------------------------------

void InitializeCriticalSection(CRITICAL_SECTION* section) { InitializeCriticalSectionAndSpinCount(section, 0); }

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount)
{
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so the owner entering again succeeds instead of deadlocking.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&section->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    // The top byte carries Windows' allocation flags, not a count. Spinning
    // only helps when the owner runs on another core.
    section->spinCount = IsMultiCore() ? (spinCount & 0x00FFFFFF) : 0;
    if (rc != 0) {
        QvPlatform::SetLastErrorFromErrno(rc);
        return FALSE;
    }
    return TRUE;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    // Tries the lock up to spinCount times before blocking. A count of 0 goes straight to the
    // blocking lock.
    for (DWORD i = 0; i < section->spinCount; ++i) {
        if (pthread_mutex_trylock(&section->mutex) == 0) return;
        CpuRelax();
    }
    pthread_mutex_lock(&section->mutex);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    // Also succeeds for the owner entering again, since the mutex is recursive.
    return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }

// ---- waitable objects ------------------------------------------------------

namespace QvPlatform {

WaitableObject::WaitableObject(bool manualReset, bool initialState) : m_state(MakeState(manualReset, initialState)) {}

WaitableObject::WaitableObject(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<WaitableObject::State> WaitableObject::MakeState(bool manualReset, bool initialState)
{
    return std::make_shared<State>(State{manualReset, initialState, {}});
}

void WaitableObject::Signal()
{
    std::lock_guard lock(WaitLock());
    m_state->signalled = true;
    // Wakes every waiting wait. Each one checks again under the lock, so for an auto-reset event
    // only the first to check takes it, and the rest go back to sleep.
    for (auto* waiter : m_state->waiters)
        waiter->notify_one();
}

void WaitableObject::Reset()
{
    std::lock_guard lock(WaitLock());
    m_state->signalled = false;
}

} // namespace QvPlatform

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The states are held for the whole wait, so an object closed meanwhile
    // by another thread stays valid for this one.
    std::array<std::shared_ptr<WaitableObject::State>, MAXIMUM_WAIT_OBJECTS> states;
    for (DWORD i = 0; i < count; ++i) {
        auto* object = QvPlatform::HandleAs<WaitableObject>(handles[i]);
        // Any handle that is not a WaitableObject ends the wait here.
        if (!object) return WAIT_FAILED;
        states[i] = object->GetState();
    }
    if (waitAll) {
        for (DWORD i = 0; i < count; ++i) {
            for (DWORD j = i + 1; j < count; ++j) {
                // The states are compared, not the handles, so two handles of one named event
                // count as the same object.
                if (states[i] == states[j]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }

    // The clock of Sleep and GetTickCount: a test with a manual clock ends a
    // time-out by advancing it, without waiting.
    QvPlatform::IClock& clock = QvPlatform::CurrentClock();
    std::optional<ULONGLONG> deadline;
    // The deadline is in nanoseconds: 1500 ms gives now + 1,500,000,000. The DWORD is widened to
    // 64 bits before the multiply.
    if (milliseconds != INFINITE) deadline = clock.MonotonicNanoseconds() + milliseconds * 1'000'000ULL;

    std::condition_variable wakeUp;
    std::unique_lock lock(WaitLock());
    bool registered = false;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // The check comes before the time-out test, so a time-out of 0 still takes an object that
        // is already signalled.
        if (TrySatisfy(states, count, waitAll != FALSE, result)) break;
        if (deadline && clock.MonotonicNanoseconds() >= *deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        // Registration happens under the lock before the first sleep. Signal also takes the lock,
        // so a signal that arrives between the check and the sleep cannot be missed.
        if (!registered) {
            for (DWORD i = 0; i < count; ++i)
                states[i]->waiters.push_back(&wakeUp);
            registered = true;
        }
        // Spurious or unrelated wake-ups just loop back to TrySatisfy.
        if (deadline)
            clock.WaitUntil(lock, wakeUp, *deadline);
        else
            wakeUp.wait(lock);
    }
    // Each object's list holds this wait's pointer exactly once, and it must be removed before
    // wakeUp is destroyed.
    if (registered) {
        for (DWORD i = 0; i < count; ++i) {
            auto& waiters = states[i]->waiters;
            waiters.erase(std::find(waiters.begin(), waiters.end(), &wakeUp));
        }
    }
    return result;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

// ---- events ------------------------------------------------------------------

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, const char* name)
{
    // The name is converted to UTF-8; an empty result makes an unnamed event.
    return CreateEventImpl(manualReset != FALSE, initialState != FALSE, QvPlatform::ToUtf8(name));
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, const wchar_t* name)
{
    return CreateEventImpl(manualReset != FALSE, initialState != FALSE, QvPlatform::ToUtf8(name));
}

BOOL SetEvent(HANDLE event)
{
    // HandleAs<Event> accepts only events, so a thread or process handle fails here.
    auto* e = QvPlatform::HandleAs<Event>(event);
    if (!e) return FALSE;
    e->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto* e = QvPlatform::HandleAs<Event>(event);
    if (!e) return FALSE;
    e->Reset();
    return TRUE;
}
