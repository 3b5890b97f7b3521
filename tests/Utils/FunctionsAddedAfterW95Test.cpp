/*
 * Tests CFunctionsAddedAfterW95, a reference-counted shared instance. It looks functions up in
 * system modules on first use, forwards calls to them, and returns a failure value when a function
 * cannot be found. Each call writes a log line, either under the loader's category or with no
 * category. CapturingLog records these lines so that tests can compare them with the expected
 * text. The tests also check the module load counts: a module is loaded the first time one of its
 * functions is used, stays loaded while any reference exists, and is freed on the last Release.
 * Exports are registered and withdrawn globally, so a test that adds one removes it again.
 */
#include "Utils/FunctionsAddedAfterW95.h"

#include "Platform/Files/Url.h"
#include "Platform/System/Module.h"
#include "Platform/System/Process.h"
#include "Platform/System/ShellFolders.h"
#include "Platform/Win/Error.h"

#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using QvTest::CapturingLog;
using QvUtils::CFunctionsAddedAfterW95;
using QvUtils::LOGFLAG_FUNCTIONS_ADDED_AFTER_W95;

namespace {

// Formats with %p, the same way the class writes its own address into its Release and destructor
// lines.
std::string Pointer(const void* p) { return QvPlatform::fmt::Narrow("%p", p); }

// Masked lines carry the loader's category, while Unmasked lines carry no category at all.
CapturingLog::Line Masked(std::string text) { return {LOGFLAG_FUNCTIONS_ADDED_AFTER_W95, std::move(text)}; }
CapturingLog::Line Unmasked(std::string text) { return {std::nullopt, std::move(text)}; }

} // namespace

TEST(FunctionsAddedAfterW95, CountsReferencesAndLogsEachStep)
{
    CapturingLog log;
    CFunctionsAddedAfterW95* first = CFunctionsAddedAfterW95::GetInstance();
    CFunctionsAddedAfterW95* second = CFunctionsAddedAfterW95::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Release(), 1);
    EXPECT_EQ(first->Release(), 0);

    // GetInstance logs the count after raising it, while Release logs the count before lowering it
    // and returns the new value. So "m_cRef = 2" goes with a return of 1, and the destructor logs
    // 0.
    const std::vector<CapturingLog::Line> expected = {
        Masked("CFunctionsAddedAfterW95::GetInstance, m_cRef = 1"),
        Masked("CFunctionsAddedAfterW95::GetInstance, m_cRef = 2"),
        Masked("CFunctionsAddedAfterW95::Release(" + Pointer(first) + "), m_cRef = 2"),
        Masked("CFunctionsAddedAfterW95::Release(" + Pointer(first) + "), m_cRef = 1"),
        Masked("CFunctionsAddedAfterW95::dtor(" + Pointer(first) + "), m_cRef = 0"),
        Masked("  deleting instance"),
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(FunctionsAddedAfterW95, TheMaskDecidesWhatIsWritten)
{
    // Only the replicator category is let through, so every line in the loader's category is
    // dropped.
    CapturingLog log(QvUtils::LOGFLAG_REPLICATOR); // the loader's category is off
    CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
    // AnimateWindow writes no uncategorized line, so nothing from it remains.
    loader->AnimateWindow(nullptr, 0, 0);
    loader->UpdateLayeredWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    loader->LockSetForegroundWindow(LSFW_LOCK);
    loader->Release();
    // Only the lines written without a category remain.
    const std::vector<CapturingLog::Line> expected = {
        Unmasked("Cannot load UpdateLayeredWindow"),
        Unmasked("CFunctionsAddedAfterW95::LockSetForegroundWindow()"),
        Unmasked("Cannot load LockSetForegroundWindow"),
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(FunctionsAddedAfterW95, MissingFunctionsAnswerTheirFailureValuesOnEveryCall)
{
    CapturingLog log;
    CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
    // Drops the GetInstance line, so only the lines from the calls are compared.
    log.Clear();
    // Two rounds show that a missing function is neither cached as a success nor silent after the
    // first try.
    for (int round = 0; round < 2; ++round) {
        WINDOWINFO windowInfo{};
        EXPECT_EQ(loader->GetWindowInfo(nullptr, &windowInfo), 0);
        EXPECT_EQ(loader->LockSetForegroundWindow(LSFW_LOCK), 0);
        EXPECT_EQ(loader->AnimateWindow(nullptr, 200, 0), 0);
        EXPECT_EQ(loader->OpenInputDesktop(0, FALSE, 0x81), nullptr);
        EXPECT_EQ(loader->OpenDesktop("Default", 0, FALSE, 0x81), nullptr);
        EXPECT_EQ(loader->CloseDesktop(nullptr), 0);
        EXPECT_EQ(loader->EnumDesktopWindows(nullptr, nullptr, 0), 0);
        EXPECT_EQ(loader->UpdateLayeredWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0), 0);
    }
    // Only some of the functions write a "Cannot load" line when the lookup fails.
    // LockSetForegroundWindow logs even its call line without a category.
    const std::vector<CapturingLog::Line> round = {
        Masked("CFunctionsAddedAfterW95::GetWindowInfo()"),
        Unmasked("CFunctionsAddedAfterW95::LockSetForegroundWindow()"),
        Unmasked("Cannot load LockSetForegroundWindow"),
        Masked("CFunctionsAddedAfterW95::AnimateWindow()"),
        Masked("CFunctionsAddedAfterW95::OpenInputDesktop()"),
        Unmasked("Cannot load OpenInputDesktop"),
        Masked("CFunctionsAddedAfterW95::OpenDesktop()"),
        Masked("CFunctionsAddedAfterW95::CloseDesktop()"),
        Masked("CFunctionsAddedAfterW95::EnumDesktopWindows()"),
        Masked("CFunctionsAddedAfterW95::UpdateLayeredWindow()"),
        Unmasked("Cannot load UpdateLayeredWindow"),
    };
    // Every round writes the same lines again, including the "Cannot load" lines.
    std::vector<CapturingLog::Line> expected = round;
    expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(log.lines, expected);
    loader->Release();
}

TEST(FunctionsAddedAfterW95, ForwardsToWhatThisSystemOffers)
{
    CapturingLog log;
    CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    EXPECT_TRUE(loader->GlobalMemoryStatusEx(&memory));
    EXPECT_GT(memory.ullTotalPhys, 0u);
    // A zero dwLength makes the system call fail, and both that result and its error code reach
    // the caller.
    memory.dwLength = 0; // the function's own answer is passed through
    // Cleared first, so the error checked below can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(loader->GlobalMemoryStatusEx(&memory));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    PROCESS_MEMORY_COUNTERS counters{};
    EXPECT_TRUE(loader->GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    EXPECT_GT(counters.WorkingSetSize, 0u);

    wchar_t url[64];
    // The buffer size is given in characters, matching the 64-element wide buffer.
    DWORD size = 64;
    EXPECT_EQ(loader->UrlCanonicalize(L"HTTP://example.com/a b", url, &size, URL_ESCAPE_SPACES_ONLY), S_OK);
    EXPECT_STREQ(url, L"http://example.com/a%20b");

    char folder[MAX_PATH];
    EXPECT_EQ(loader->SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
    char expectedFolder[MAX_PATH];
    // Compared with a direct call, so the test does not depend on where the folder lies on this
    // machine.
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, expectedFolder);
    EXPECT_STREQ(folder, expectedFolder);

    EXPECT_TRUE(loader->AllowSetForegroundWindow(ASFW_ANY));
    EXPECT_TRUE(QvUtils::CallAllowSetForegroundWindow(ASFW_ANY));

    // The execution state belongs to each thread, so a fresh thread starts with no flags set by
    // earlier tests. The first call returns ES_CONTINUOUS, and the second returns the flags the
    // first one set.
    std::thread([loader] {
        EXPECT_EQ(loader->SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
        EXPECT_EQ(loader->SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    }).join();

    QvTest::TempDir dir;
    // The appended '\0' together with c_str's own terminator gives the double-null-terminated list
    // that SHFILEOPSTRUCTA expects.
    const std::string from = (dir / "a.txt").string() + '\0';
    const std::string to = (dir / "b.txt").string() + '\0';
    QvTest::WriteFile(dir / "a.txt", "text");
    SHFILEOPSTRUCTA copy{};
    copy.wFunc = FO_COPY;
    copy.pFrom = from.c_str();
    copy.pTo = to.c_str();
    copy.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    EXPECT_EQ(loader->SHFileOperationA(&copy), 0);
    EXPECT_EQ(QvTest::ReadFile(dir / "b.txt"), "text");
    // A zeroed request has no valid operation, and the resulting ERROR_INVALID_PARAMETER is
    // returned unchanged.
    SHFILEOPSTRUCTW nothing{}; // the function's own answer is passed through
    EXPECT_EQ(loader->SHFileOperationW(&nothing), static_cast<int>(ERROR_INVALID_PARAMETER));
    loader->Release();

    for (const char* line :
         {"CFunctionsAddedAfterW95::GlobalMemoryStatusEx()", "CFunctionsAddedAfterW95::GetProcessMemoryInfo()",
          "CFunctionsAddedAfterW95::UrlCanonicalize()", "CFunctionsAddedAfterW95::SHGetFolderPath()",
          "CFunctionsAddedAfterW95::SetThreadExecutionState()", "CFunctionsAddedAfterW95::SHFileOperationA()",
          "CFunctionsAddedAfterW95::SHFileOperationW()"})
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), Masked(line)), log.lines.end()) << line;
    // AllowSetForegroundWindow logs without a category, unlike the forwarding calls above.
    EXPECT_NE(
        std::find(log.lines.begin(), log.lines.end(), Unmasked("CFunctionsAddedAfterW95::AllowSetForegroundWindow()")),
        log.lines.end());
    // rfind with position 0 tests for the prefix, so no lookup on this system may have failed.
    for (const CapturingLog::Line& line : log.lines)
        EXPECT_EQ(line.text.rfind("Cannot load", 0), std::string::npos) << line.text;
}

TEST(FunctionsAddedAfterW95, TheLastReleaseFreesTheModulesAndANewInstanceLoadsThemAgain)
{
    const int before = QvPlatform::GetModuleLoadCount("kernel32");
    CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
    // GetInstance alone loads nothing.
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before); // loaded on first use only
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    loader->GlobalMemoryStatusEx(&memory);
    loader->GlobalMemoryStatusEx(&memory);
    // The second call reuses the function it found, so the module is loaded only once.
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before + 1); // once, remembered
    EXPECT_EQ(loader->Release(), 0);
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before);

    loader = CFunctionsAddedAfterW95::GetInstance();
    EXPECT_TRUE(loader->GlobalMemoryStatusEx(&memory));
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before + 1);
    loader->Release();
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before);
}

namespace {

int g_fakeCalls = 0;
HDESK g_fakeDesktop = reinterpret_cast<HDESK>(static_cast<INT_PTR>(0x1234));

HDESK FakeOpenDesktop(LPCSTR name, DWORD, BOOL, ACCESS_MASK access)
{
    ++g_fakeCalls;
    // Returns the fake desktop only for the name and access value this test passes, so a wrong
    // argument shows up as nullptr.
    return std::strcmp(name, "Default") == 0 && access == 0x81 ? g_fakeDesktop : nullptr;
}

} // namespace

TEST(FunctionsAddedAfterW95, AMissingExportIsLookedUpAgainOnTheNextCall)
{
    g_fakeCalls = 0;
    CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
    // No export is registered yet, so the call fails without reaching the fake.
    EXPECT_EQ(loader->OpenDesktop("Default", 0, FALSE, 0x81), nullptr);
    // The export turns up later (a desktop layer offering it): the next call finds it.
    QvPlatform::RegisterExport("user32", "OpenDesktopA", reinterpret_cast<FARPROC>(&FakeOpenDesktop));
    EXPECT_EQ(loader->OpenDesktop("Default", 0, FALSE, 0x81), g_fakeDesktop);
    EXPECT_EQ(loader->OpenDesktop("Other", 0, FALSE, 0x81), nullptr);
    // Only the two calls made after registration reached the fake.
    EXPECT_EQ(g_fakeCalls, 2);
    // Withdrawn again, so that the other tests find the function missing.
    QvPlatform::RegisterExport("user32", "OpenDesktopA", nullptr);
    // This test's reference is the only one, so the instance is destroyed here.
    EXPECT_EQ(loader->Release(), 0);
}

TEST(FunctionsAddedAfterW95, ReferencesFromManyThreadsBalance)
{
    const int before = QvPlatform::GetModuleLoadCount("kernel32");
    // Holding this reference keeps the instance alive, so every thread gets the same pointer and
    // no Release can bring the count below 1.
    CFunctionsAddedAfterW95* held = CFunctionsAddedAfterW95::GetInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([held] {
            for (int i = 0; i < 200; ++i) {
                CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
                EXPECT_EQ(loader, held);
                MEMORYSTATUSEX memory{};
                memory.dwLength = sizeof memory;
                EXPECT_TRUE(loader->GlobalMemoryStatusEx(&memory));
                EXPECT_GE(loader->Release(), 1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Even with 1600 lookups from eight threads, the module was loaded once.
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before + 1); // looked up once
    EXPECT_EQ(held->Release(), 0);
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before);

    // Without a held reference, instances come and go while threads race.
    threads.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                CFunctionsAddedAfterW95* loader = CFunctionsAddedAfterW95::GetInstance();
                MEMORYSTATUSEX memory{};
                memory.dwLength = sizeof memory;
                EXPECT_TRUE(loader->GlobalMemoryStatusEx(&memory));
                EXPECT_GE(loader->Release(), 0);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Once every reference has been released, no module load remains.
    EXPECT_EQ(QvPlatform::GetModuleLoadCount("kernel32"), before);
}
