// Two instances over one replicationmap.json, as the replicator and a player
// hold them: while one thread saves the map again and again, a reader that
// reloads on another thread always finds the whole map, never an empty one.
#include "Common/cloud/CachedItemManager.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CachedItemMapThreadTest, AReaderReloadingWhileAnotherThreadSavesNeverSeesAnEmptyMap)
{
    QvTest::TempDir folder;
    const std::wstring store = (folder.path() / "Store").wstring();
    constexpr std::size_t kItems = 200;
    {
        Orvex::CachedItemManager writer(folder.path().wstring());
        for (std::size_t i = 0; i < kItems; ++i) {
            auto item = std::make_unique<Orvex::CachedItem>();
            item->SetOriginalLocation(L"https://cdn/" + std::to_wstring(i));
            item->SetCachedLocation(store + L"/" + std::to_wstring(i) + L".png");
            writer.AddItem(std::move(item));
        }
        ASSERT_TRUE(writer.SaveMap());
    }

    std::atomic<bool> done{false};
    std::thread saver([&] {
        Orvex::CachedItemManager writer(folder.path().wstring());
        for (int round = 0; round < 100; ++round)
            writer.SaveMap();
        done = true;
    });
    Orvex::CachedItemManager reader(folder.path().wstring());
    int reloads = 0;
    while (!done || reloads < 10) {
        ASSERT_TRUE(reader.ReloadMap());
        ASSERT_EQ(reader.Items().size(), kItems);
        ++reloads;
    }
    saver.join();
}

} // namespace
