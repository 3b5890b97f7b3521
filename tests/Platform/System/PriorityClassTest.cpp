#include "Platform/System/Process.h"

#include "Platform/Win/Error.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using QvTest::Expect;
using QvTest::InChild;

int NiceOf(pid_t thread) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// A thread that runs from before a priority change until the end of the scope.
class WaitingThread {
public:
    WaitingThread()
        : m_thread([this] {
              m_id.store(static_cast<pid_t>(::syscall(SYS_gettid)));
              while (!m_release.load()) std::this_thread::yield();
          })
    {
        while (m_id.load() == 0) std::this_thread::yield();
    }
    ~WaitingThread()
    {
        m_release.store(true);
        m_thread.join();
    }
    pid_t Id() const { return m_id.load(); }

private:
    std::atomic<pid_t> m_id{0};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

// The nice value the test process started with: the tests may run under
// nice, so what "unchanged" means is read, never assumed to be 0.
int StartingNice() { return ::getpriority(PRIO_PROCESS, 0); }

// Whether this process may take the given nice value: one above its current
// value (a lower priority) always, a lower one with the privilege or the
// allowance for it.
bool MayTake(int nice)
{
    rlimit limit{};
    return nice >= ::getpriority(PRIO_PROCESS, 0) || ::geteuid() == 0 ||
           (::getrlimit(RLIMIT_NICE, &limit) == 0 && 20 - static_cast<int>(limit.rlim_cur) <= nice);
}

} // namespace

TEST(PriorityClass, EachClassIsANiceValueOfEveryThread)
{
    struct Row {
        DWORD priorityClass;
        int nice;
    };
    const Row rows[] = {
        {IDLE_PRIORITY_CLASS, 19}, {BELOW_NORMAL_PRIORITY_CLASS, 10}, {NORMAL_PRIORITY_CLASS, 0},
        {ABOVE_NORMAL_PRIORITY_CLASS, -5}, {HIGH_PRIORITY_CLASS, -10}, {REALTIME_PRIORITY_CLASS, -20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.priorityClass);
        if (!MayTake(row.nice)) continue; // the refusal has its own test
        InChild([&] {
            WaitingThread earlier;
            if (!SetPriorityClass(GetCurrentProcess(), row.priorityClass))
                return "SetPriorityClass failed with " + std::to_string(GetLastError());
            WaitingThread later;
            return Expect(NiceOf(0) == row.nice, "calling thread: " + std::to_string(NiceOf(0))) +
                   Expect(NiceOf(earlier.Id()) == row.nice, "earlier thread: " + std::to_string(NiceOf(earlier.Id()))) +
                   Expect(NiceOf(later.Id()) == row.nice, "later thread: " + std::to_string(NiceOf(later.Id()))) +
                   Expect(GetPriorityClass(GetCurrentProcess()) == row.priorityClass,
                          "read back: " + std::to_string(GetPriorityClass(GetCurrentProcess())));
        });
    }
}

TEST(PriorityClass, ARefusedRaiseIsAccessDeniedAndChangesNoThread)
{
    const int starting = StartingNice();
    InChild([starting] {
        if (!QvTest::DropPriorityPrivilege()) return std::string("could not drop the privilege");
        WaitingThread other;
        const BOOL raised = SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
        const DWORD error = GetLastError();
        std::string failures = Expect(!raised, "the raise succeeded") +
                               Expect(error == ERROR_ACCESS_DENIED, "error " + std::to_string(error)) +
                               Expect(NiceOf(0) == starting && NiceOf(other.Id()) == starting, "a thread changed");
        // Lowering needs no privilege (idle is a lowering from any start).
        return failures + Expect(SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS) && NiceOf(0) == 19 &&
                                     NiceOf(other.Id()) == 19,
                                 "lowering failed");
    });
}

TEST(PriorityClass, AnyOtherNiceValueReadsAsTheNearestClass)
{
    InChild([] {
        struct Row {
            int nice;
            DWORD priorityClass;
        };
        // Ascending: each step lowers the priority, which needs no privilege.
        const Row rows[] = {{3, NORMAL_PRIORITY_CLASS},
                            {5, NORMAL_PRIORITY_CLASS}, // halfway: the class nearer to normal
                            {6, BELOW_NORMAL_PRIORITY_CLASS},
                            {14, BELOW_NORMAL_PRIORITY_CLASS},
                            {15, IDLE_PRIORITY_CLASS}};
        std::string failures;
        for (const Row& row : rows) {
            if (!MayTake(row.nice)) continue; // below a start under nice without the privilege
            ::setpriority(PRIO_PROCESS, 0, row.nice);
            const DWORD read = GetPriorityClass(GetCurrentProcess());
            failures += Expect(read == row.priorityClass, std::to_string(row.nice) + " reads " + std::to_string(read));
        }
        return failures;
    });
}

TEST(PriorityClass, UnknownClassesAndOtherProcessesAreRefused)
{
    const int starting = StartingNice();
    EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x1234));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE other = reinterpret_cast<HANDLE>(std::uintptr_t{0x1234});
    EXPECT_FALSE(SetPriorityClass(other, IDLE_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetPriorityClass(other), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), starting);
}
