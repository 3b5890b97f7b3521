// The lock of a settings holder and the two accesses its getters and setters
// make under it: a copy out, a value in. Getters hand out copies so that no
// reference escapes the lock.
#pragma once

#include <mutex>
#include <utility>

namespace QvUtils {

class SettingsLock {
protected:
    template <class T> T Copy(const T& member) const
    {
        std::lock_guard lock(m_lock);
        return member;
    }
    template <class T, class V> void Store(T& member, V&& value)
    {
        std::lock_guard lock(m_lock);
        member = std::forward<V>(value);
    }

    mutable std::mutex m_lock;
};

} // namespace QvUtils
