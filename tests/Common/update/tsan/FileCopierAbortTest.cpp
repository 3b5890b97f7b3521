#include "Common/update/FileCopier.h"

#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using QvReplicationUtils::Create_CReplicateGeneral;

// Abort comes from another thread while the copier's own thread waits in a
// transfer that the server stalls far beyond the test's life: the transfer
// ends as failed and leaves the cached file as it was.
TEST(FileCopierAbort, AbortFromAnotherThreadEndsEachTransport)
{
    QvTest::TempDir root, cache;
    QvTest::WriteFile(root / "logo.png", "picture");
    QvTest::WriteFile(cache / "logo.png", "cached");
    QvTest::LocalServer server("http_server.py", {"--root", root.path().string(), "--stall", "600"});
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/slow/logo.png";
    for (bool winHttp : {false, true}) {
        SCOPED_TRACE(winHttp);
        server.ClearJournal();
        auto copier = Create_CReplicateGeneral(L"QvTest", L"", false, true, winHttp, false);
        std::thread aborter([&] {
            while (server.Journal().empty())
                std::this_thread::yield();
            copier->Abort();
        });
        EXPECT_FALSE(copier->Copy(url.c_str(), (cache / "logo.png").wstring().c_str(), false));
        aborter.join();
        EXPECT_EQ(QvTest::ReadFile(cache / "logo.png"), "cached");
        EXPECT_FALSE(std::filesystem::exists(cache / "logo.png.tmp"));
    }
}

} // namespace
