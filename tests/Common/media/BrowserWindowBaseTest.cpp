// What every web host reads of its slide object: the URL, the refresh
// interval and, for a global object only, the identity the factory finds it
// again by; and the time test of its reloads, on an injected clock.
#include "Common/media/BrowserWindowBase.h"

#include "Platform/Time/Clock.h"
#include "WebObjects.h"

#include <gtest/gtest.h>

#include <chrono>

namespace QvCommon {
namespace {

using namespace std::chrono_literals;

// A host without a page of its own: it counts what it is told.
class CountingHost : public BrowserWindowBase {
public:
    using BrowserWindowBase::BrowserWindowBase;
    using BrowserWindowBase::PixelRect;
    void UpdatePosition() override { ++moves; }
    void HideBrowser() override { ++hides; }
    void ShowBrowser() override { ++shows; }
    void Suspend() override { ++suspends; }
    void Refresh() override
    {
        if (RefreshDue(hasPage)) ++reloads;
    }
    bool hasPage = true;
    int moves = 0, hides = 0, shows = 0, suspends = 0, reloads = 0;
};

TEST(BrowserWindowBase, IdentityTable)
{
    struct Row {
        QvTest::WebObjectFields fields;
        std::wstring url, id;
        bool global;
    } const rows[] = {
        {{L"http://a.test/x", L"news", true, 0}, L"http://a.test/x", L"newshttp://a.test/x", true},
        {{L"http://a.test/x", L"news", false, 0}, L"http://a.test/x", L"", false},
        {{L"", L"news", true, 0}, L"", L"", true},     // empty content: nothing read
        {{nullptr, L"news", true, 0}, L"", L"", true}, // no source at all
    };
    for (const Row& row : rows) {
        auto object = QvTest::WebObject(row.fields);
        CountingHost host(object.get());
        EXPECT_EQ(host.GetUrl(), row.url);
        EXPECT_EQ(host.GetId(), row.id);
        EXPECT_EQ(host.IsGlobal(), row.global);
    }
    CountingHost none(nullptr);
    EXPECT_FALSE(none.IsGlobal());
    EXPECT_TRUE(none.GetId().empty());
}

TEST(BrowserWindowBase, TwoGlobalObjectsWithTheSameNameAndUrlShareTheIdentity)
{
    auto first = QvTest::WebObject({L"http://a.test/", L"clock", true, 0});
    auto second = QvTest::WebObject({L"http://a.test/", L"clock", true, 0});
    EXPECT_EQ(CountingHost(first.get()).GetId(), CountingHost(second.get()).GetId());
}

TEST(BrowserWindowBase, AnEmptyContentKeepsTheUrlReadBefore)
{
    auto page = QvTest::WebObject({L"http://a.test/", L"w", true, 5});
    auto empty = QvTest::WebObject({L"", L"w", true, 7});
    CountingHost host(page.get());
    host.SetObject(empty.get());
    EXPECT_EQ(host.GetUrl(), L"http://a.test/");
    EXPECT_EQ(host.GetId(), L"whttp://a.test/");
    EXPECT_EQ(host.GetRefreshInterval(), 7000) << "the interval is read all the same";
}

TEST(BrowserWindowBase, ReloadsOnlyAfterMoreThanTheInterval)
{
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    auto object = QvTest::WebObject({L"http://a.test/", L"w", false, 60});
    CountingHost host(object.get());
    const ULONGLONG created = host.GetLastRefresh();

    clock.Advance(60000ms);
    host.Refresh();
    EXPECT_EQ(host.reloads, 0) << "60 000 ms is not more than the interval";
    clock.Advance(1ms);
    host.Refresh();
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.GetLastRefresh(), created + 60001);
    host.Refresh();
    EXPECT_EQ(host.reloads, 1) << "counted from the reload";
}

TEST(BrowserWindowBase, NoReloadBeforeThePageExistsAndTheTimeStays)
{
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    auto object = QvTest::WebObject({L"http://a.test/", L"w", false, 60});
    CountingHost host(object.get());
    host.hasPage = false;
    const ULONGLONG created = host.GetLastRefresh();
    clock.Advance(120000ms);
    host.Refresh();
    EXPECT_EQ(host.reloads, 0);
    EXPECT_EQ(host.GetLastRefresh(), created);
}

TEST(BrowserWindowBase, ARefreshTimeOfZeroNeverReloads)
{
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    auto object = QvTest::WebObject({L"http://a.test/", L"w", false, 0});
    CountingHost host(object.get());
    clock.Advance(std::chrono::hours(24 * 365));
    host.Refresh();
    EXPECT_EQ(host.reloads, 0);
}

TEST(BrowserWindowBase, LetsGoOfTheObjectWhenTheChannelDropsIt)
{
    auto object = QvTest::WebObject({L"http://a.test/", L"w", true, 0, RECT{10, 20, 110, 70}});
    CountingHost host(object.get());
    EXPECT_EQ(host.PixelRect().right, 110);
    object.reset();
    const RECT rect = host.PixelRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 0) << "no freed object is read";
    EXPECT_EQ(host.GetId(), L"whttp://a.test/") << "the identity stays until SetObject";
}

TEST(BrowserWindowBase, IncompleteCoordinatesGiveAnEmptyRectangleAtTheOrigin)
{
    auto object = QvTest::WebObject({L"http://a.test/", L"w", false, 0});
    auto unplaced = std::make_unique<Object>();
    unplaced->SetBrowserPart(std::make_unique<::BrowserPart>(*object->GetBrowserPart()));
    CountingHost host(unplaced.get());
    const RECT rect = host.PixelRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
}

} // namespace
} // namespace QvCommon
