#include "Common/update/MediaCacheManager.h"

#include "../../Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <memory>

using QvCommon::CachedMedia;
using QvCommon::IMediaCacheManager;
using QvCommon::MediaCacheManager;
using QvTest::CapturingLog;

namespace {

// A cached object that counts how many of its kind are alive.
struct Item final : CachedMedia {
    explicit Item(int id) : id(id) { ++alive; }
    ~Item() override { --alive; }
    int id;
    static inline int alive = 0;
};

std::shared_ptr<Item> Make(int id) { return std::make_shared<Item>(id); }

int IdOf(const std::shared_ptr<CachedMedia>& media)
{
    auto item = std::dynamic_pointer_cast<Item>(media);
    return item ? item->id : -1;
}

} // namespace

TEST(MediaCacheManager, TheFirstMapKeepsTheFirstObjectPerPath)
{
    MediaCacheManager cache;
    IMediaCacheManager& media = cache;
    EXPECT_EQ(media.GetMedia(L"ticker"), nullptr);
    media.AddMedia(L"ticker", Make(1));
    media.AddMedia(L"ticker", Make(2)); // the first stays; the second is not kept
    EXPECT_EQ(IdOf(media.GetMedia(L"ticker")), 1);
    EXPECT_EQ(Item::alive, 1);
    // Paths compare exactly.
    EXPECT_EQ(media.GetMedia(L"Ticker"), nullptr);
    EXPECT_EQ(media.GetMedia(L"ticker "), nullptr);
    // The maps are independent.
    EXPECT_EQ(media.GetSharedMedia(L"ticker"), nullptr);
}

TEST(MediaCacheManager, TheSecondMapKeepsTheLatestObjectPerPath)
{
    MediaCacheManager cache;
    cache.SetSharedMedia(L"widget", Make(1));
    cache.SetSharedMedia(L"widget", Make(2));
    EXPECT_EQ(IdOf(cache.GetSharedMedia(L"widget")), 2);
    EXPECT_EQ(Item::alive, 1); // the replaced object was released
    EXPECT_EQ(cache.GetMedia(L"widget"), nullptr);
}

TEST(MediaCacheManager, ClearCacheEmptiesOnlyTheFirstMap)
{
    CapturingLog log;
    {
        MediaCacheManager cache;
        cache.AddMedia(L"a", Make(1));
        cache.SetSharedMedia(L"b", Make(2));
        cache.ClearCache();
        EXPECT_EQ(cache.GetMedia(L"a"), nullptr);
        EXPECT_EQ(IdOf(cache.GetSharedMedia(L"b")), 2);
        EXPECT_EQ(Item::alive, 1);
        // A cleared path takes a new first object.
        cache.AddMedia(L"a", Make(3));
        EXPECT_EQ(IdOf(cache.GetMedia(L"a")), 3);
    }
    EXPECT_EQ(Item::alive, 0); // the destructor releases both maps
    const std::vector<CapturingLog::Line> expected = {{QvUtils::LOGFLAG_MCI, "MediaCacheManager::ClearCache"}};
    EXPECT_EQ(log.lines, expected);
}

TEST(MediaCacheManager, TheSweepDropsWhatNobodyUsed)
{
    MediaCacheManager cache;
    cache.SetSharedMedia(L"kept", Make(1));
    cache.SetSharedMedia(L"dropped", Make(2));
    cache.SetSharedMedia(L"new", nullptr);
    cache.ResetUsedFlags();
    EXPECT_FALSE(cache.GetSharedMedia(L"kept")->IsUsed());
    cache.GetSharedMedia(L"kept")->SetUsed(true); // a user took it
    auto added = Make(3);                         // a user put a new one in: new objects count as used
    EXPECT_TRUE(added->IsUsed());
    cache.SetSharedMedia(L"added", added);
    added.reset();
    cache.RemoveUnusedMedia();
    EXPECT_EQ(IdOf(cache.GetSharedMedia(L"kept")), 1);
    EXPECT_EQ(IdOf(cache.GetSharedMedia(L"added")), 3);
    EXPECT_EQ(cache.GetSharedMedia(L"dropped"), nullptr);
    EXPECT_EQ(cache.GetSharedMedia(L"new"), nullptr);
    EXPECT_EQ(Item::alive, 2);

    // Reset followed at once by the sweep empties the map.
    cache.ResetUsedFlags();
    cache.RemoveUnusedMedia();
    EXPECT_EQ(cache.GetSharedMedia(L"kept"), nullptr);
    EXPECT_EQ(cache.GetSharedMedia(L"added"), nullptr);
    EXPECT_EQ(Item::alive, 0);
}

TEST(MediaCacheManager, AHolderKeepsItsObjectAfterTheEntryGoes)
{
    MediaCacheManager cache;
    cache.AddMedia(L"ticker", Make(7));
    std::shared_ptr<CachedMedia> held = cache.GetMedia(L"ticker");
    cache.ClearCache();
    EXPECT_EQ(IdOf(held), 7);
    EXPECT_EQ(Item::alive, 1);
    held.reset();
    EXPECT_EQ(Item::alive, 0);
}
