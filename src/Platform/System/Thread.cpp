/*
 * CreateThread wraps a detached pthread in a Thread, the waitable object the handle points to. The
 * new thread runs Main, which publishes its kernel thread id, runs the routine, stores its result
 * and then signals the object. CreateThread blocks until the id is published, so *threadId is set
 * before it returns. A second reference, held by the running thread, keeps the object alive until
 * Main ends.
 */
#include "Platform/System/Thread.h"

#include "Platform/System/SystemInfo.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

class Thread final : public QvPlatform::WaitableObject {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter)
        : WaitableObject(true, false), m_start(start), m_parameter(parameter)
    {
    }

    DWORD ExitCode() const { return m_exitCode.load(std::memory_order_acquire); }

    // Waits until the new thread has told its id.
    DWORD WaitForId()
    {
        m_id.wait(0, std::memory_order_acquire);
        return m_id.load(std::memory_order_acquire);
    }

    // The body of the new thread. It holds a reference of its own, so the
    // object outlives a handle closed while the thread runs.
    static void* Main(void* self)
    {
        auto* thread = static_cast<Thread*>(self);
        thread->m_id.store(GetCurrentThreadId(), std::memory_order_release);
        thread->m_id.notify_all();
        // Stored before Signal, so anyone woken by the handle reads the routine's result, not
        // STILL_ACTIVE.
        thread->m_exitCode.store(thread->m_start(thread->m_parameter), std::memory_order_release);
        thread->Signal();
        // Drops the reference taken in CreateThread; the object may be gone after this, so nothing
        // here uses it again.
        thread->Release();
        return nullptr;
    }

private:
    LPTHREAD_START_ROUTINE m_start;
    LPVOID m_parameter;
    std::atomic<DWORD> m_id{0};
    std::atomic<DWORD> m_exitCode{STILL_ACTIVE};
};

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* threadId)
{
    if (flags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!start || (flags & ~STACK_SIZE_PARAM_IS_A_RESERVATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
        SIZE_T size = std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN);
        // Raised to PTHREAD_STACK_MIN first, then rounded up to whole pages: 10000 bytes with
        // 4096-byte pages become 12288.
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }

    auto* thread = new Thread(start, parameter);
    thread->AddRef(); // the running thread's own reference
    pthread_t id;
    const int rc = pthread_create(&id, &attr, &Thread::Main, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // Both the reference meant for the thread and the caller's are dropped, since no thread
        // and no handle will hold them.
        thread->Release();
        thread->Release();
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : QvPlatform::Win32ErrorFromErrno(rc));
        return nullptr;
    }
    const DWORD tid = thread->WaitForId();
    if (threadId) *threadId = tid;
    return thread;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    auto* thread = QvPlatform::HandleAs<Thread>(handle);
    if (!thread) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}
