// The branch threads record what they ran while the GUI thread asks the
// store: every record arrives, and the file holds them all.
#include "Lumivue/PerUserStore.h"

#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PerUserStoreThreads, BranchThreadsRecordWhileTheGuiThreadReads)
{
    QvTest::TempDir dir;
    QvCommon::QvInfoManager store;
    store.SetFolder(CStringW(dir.path().wstring().c_str()));
    store.SetCurrentUser(CStringW(L"me"), 1700000000);

    // 4 threads each make 20 records, 80 in all, every target unique.
    constexpr int kThreads = 4, kEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::wstring target = L"http://t" + std::to_wstring(t) + L"/" + std::to_wstring(i);
                (i % 2 ? static_cast<void>(store.AddHiddenBranch(CStringW(target.c_str())))
                       : static_cast<void>(store.AddPostBranch(CStringW(target.c_str()))));
            }
        });
    for (int i = 0; i < kEach; ++i) {
        store.HasPostBranch(CStringW(L"http://t0/0"));
    }
    for (std::thread& thread : threads) thread.join();

    // A fresh store reads the folder's file, so the checks see only what reached disk, not the
    // first store's memory.
    QvCommon::QvInfoManager again;
    again.SetFolder(CStringW(dir.path().wstring().c_str()));
    ASSERT_TRUE(again.ReadFromFile());
    again.SetCurrentUser(CStringW(L"me"), 1700000000);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            const std::wstring target = L"http://t" + std::to_wstring(t) + L"/" + std::to_wstring(i);
            // The same parity picks the query, so each of the 80 targets is looked up the way it
            // was recorded.
            EXPECT_TRUE(i % 2 ? again.HasHiddenBranch(CStringW(target.c_str()))
                              : again.HasPostBranch(CStringW(target.c_str())))
                << QvPlatform::WideToUtf8(target);
        }
}

} // namespace
