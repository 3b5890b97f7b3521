// Checks that must run in a process of their own: they change something of
// the process for good (a lowered priority cannot be raised again without
// privilege, a dropped privilege does not come back).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace QvTest {

// Runs the check in a child process (a fresh run of the test program up to
// this point, so no other thread's state is copied half-way). The check
// returns what went wrong, empty when nothing did.
inline void InChild(const std::function<std::string()>& check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failure = check();
            std::fputs(failure.c_str(), stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Takes from the calling thread the right to raise its priority, as an
// ordinary user has it: no allowance for raising (RLIMIT_NICE 0) and no
// CAP_SYS_NICE. False when that failed.
inline bool DropPriorityPrivilege()
{
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NICE, &none) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    data[0].permitted &= ~(1u << CAP_SYS_NICE);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// "" when the condition holds, else what failed on a line of its own.
inline std::string Expect(bool holds, const std::string& what) { return holds ? std::string{} : what + "\n"; }

} // namespace QvTest
