// The login session through systemd-logind (org.freedesktop.login1 on the
// system bus): locking or ending the session of this process, and the
// system's return from sleep.
#pragma once

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace QvPlatform {

class LoginManager {
public:
    // Connects to the system bus; without it every request fails.
    LoginManager();
    ~LoginManager();
    LoginManager(const LoginManager&) = delete;
    LoginManager& operator=(const LoginManager&) = delete;

    // The session of this process: XDG_SESSION_ID, else the one logind
    // finds for the process id; empty when neither knows it.
    std::string CurrentSession();
    // True when logind accepted the request for the session.
    bool LockSession(const std::string& session);
    bool TerminateSession(const std::string& session);

private:
    bool CallManager(const char* method, const std::string& session);

    GDBusConnection* m_bus;
};

// logind's "sleep" inhibitor lock in "block" mode: while it is held the
// system does not suspend or hibernate. The lock is the file descriptor
// logind hands out; closing it (Release, the destructor, the end of the
// process) gives it back.
class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor() { Release(); }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // True when the lock is held (also when it already was); false without
    // a system bus or when logind refuses.
    bool Acquire(const char* who, const char* why);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Calls back, on the thread that made it and from its thread-default main
// context, each time logind announces that the system woke from sleep
// (PrepareForSleep with false). Watches nothing without a system bus.
class ResumeWatch {
public:
    explicit ResumeWatch(std::function<void()> onResume);
    ~ResumeWatch();
    ResumeWatch(const ResumeWatch&) = delete;
    ResumeWatch& operator=(const ResumeWatch&) = delete;

    bool Watching() const { return m_subscription != 0; }

private:
    static void OnPrepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*, void* parameters,
                                  void* self);

    std::function<void()> m_onResume;
    GDBusConnection* m_bus;
    unsigned m_subscription = 0;
};

} // namespace QvPlatform
