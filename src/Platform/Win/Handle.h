// Kernel-object handles. Every object reached through a HANDLE (events,
// threads, processes, files, find searches) derives from QvKernelObject;
// CloseHandle releases the caller's reference.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <atomic>

struct QvKernelObject {
    QvKernelObject() = default;
    QvKernelObject(const QvKernelObject&) = delete;
    QvKernelObject& operator=(const QvKernelObject&) = delete;
    virtual ~QvKernelObject() = default;

    void AddRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Returns true when this was the last reference (the object is deleted).
    bool Release() noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
        delete this;
        return true;
    }

private:
    std::atomic<int> m_refs{1};
};

// False with ERROR_INVALID_HANDLE for a null or INVALID_HANDLE_VALUE handle.
BOOL CloseHandle(HANDLE handle);

namespace QvPlatform {

void SetInvalidHandleError();

// The object behind a handle when it is of type T, else null (and
// ERROR_INVALID_HANDLE as the last error).
template <class T>
T* HandleAs(HANDLE handle)
{
    T* object = (handle && handle != INVALID_HANDLE_VALUE) ? dynamic_cast<T*>(handle) : nullptr;
    if (!object) SetInvalidHandleError();
    return object;
}

} // namespace QvPlatform
