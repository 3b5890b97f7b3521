// The factory's cache of web hosts over slide changes, with hosts that only
// record what they are told: global objects with the same identity share
// one host, other objects get new ones; the slide change hides and
// suspends, the clean-up releases, a new channel detaches; one failed Edge
// start makes IE hosts from then on; the proxy reaches the session once.
#include "Common/media/BrowserCache.h"

#include "Utils/Log.h"
#include "WebObjects.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>
#include <vector>

namespace QvCommon {
namespace {

// The process's logger on a file of the test's own while it lives.
class ScopedLogFile {
public:
    ScopedLogFile() : m_log(QvUtils::CreateLog((m_folder / "test.log").string().c_str(), false, 0xFFFFFFFF))
    {
        m_previous = g_pLog;
        g_pLog = m_log.get();
    }
    ~ScopedLogFile() { g_pLog = m_previous; }
    std::string Text() const
    {
        std::ifstream in(m_folder / "test.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    QvTest::TempDir m_folder;
    std::unique_ptr<QvUtils::ILog> m_log;
    QvUtils::ILog* m_previous = nullptr;
};

class FakeHost : public BrowserWindowBase {
public:
    FakeHost(ObjectBase* object, bool edge, std::vector<std::string>& journal)
        : BrowserWindowBase(object), edge(edge), m_journal(journal)
    {
    }
    void UpdatePosition() override { m_journal.push_back("move " + Name()); }
    void HideBrowser() override { m_journal.push_back("hide " + Name()); }
    void ShowBrowser() override { m_journal.push_back("show " + Name()); }
    void Suspend() override { m_journal.push_back("suspend " + Name()); }
    void Refresh() override { m_journal.push_back("refresh " + Name()); }
    std::string Name() const { return std::string(GetUrl().begin(), GetUrl().end()); }
    ObjectBase* CurrentObject() const { return Object(); }
    const bool edge;

private:
    std::vector<std::string>& m_journal;
};

class BrowserCacheTest : public ::testing::Test {
protected:
    BrowserHostMakers Makers()
    {
        BrowserHostMakers makers;
        makers.edgeInstalled = [this] { return installed; };
        makers.registerEdge = [this](HINSTANCE, const std::wstring& folder) { registered.push_back(folder); };
        makers.edge = [this](HINSTANCE, HWND, ObjectBase* object, const std::wstring&, bool) -> BrowserHost {
            ++edgeStarts;
            if (edgeFails) return nullptr;
            return std::make_shared<FakeHost>(object, true, journal);
        };
        makers.ie = [this](HWND, ObjectBase* object) -> BrowserHost {
            return std::make_shared<FakeHost>(object, false, journal);
        };
        makers.setProxy = [this](const std::string& proxy) {
            proxies.push_back(proxy);
            return proxies.size() == 1;
        };
        return makers;
    }
    static FakeHost& Host(const BrowserHost& host) { return static_cast<FakeHost&>(*host); }
    std::shared_ptr<ObjectBase> Web(const wchar_t* url, bool global, const wchar_t* name = L"web")
    {
        return std::shared_ptr<ObjectBase>(QvTest::WebObject({url, name, global}));
    }

    bool installed = true;
    bool edgeFails = false;
    int edgeStarts = 0;
    std::vector<std::wstring> registered;
    std::vector<std::string> proxies;
    std::vector<std::string> journal;
    const HWND window = QvTest::TestWindow();
};

TEST_F(BrowserCacheTest, GlobalObjectsOfOneIdentityShareAHostOthersGetNewOnes)
{
    BrowserCache cache(nullptr, Makers());
    cache.Configure(false, false, L"");
    auto first = Web(L"a", true, L"clock"), second = Web(L"a", true, L"clock");
    auto plain1 = Web(L"b", false), plain2 = Web(L"b", false);
    cache.StartBrowser(window, first.get(), L"", L"");
    cache.StartBrowser(window, second.get(), L"", L"");
    ASSERT_EQ(cache.Hosts().size(), 1u);
    EXPECT_EQ(Host(cache.Hosts()[0]).CurrentObject(), second.get()) << "given the object again";
    EXPECT_EQ(journal, std::vector<std::string>{"show a"});

    cache.StartBrowser(window, plain1.get(), L"", L"");
    cache.StartBrowser(window, plain2.get(), L"", L"");
    EXPECT_EQ(cache.Hosts().size(), 3u);
    auto other = Web(L"a", true, L"other name");
    cache.StartBrowser(window, other.get(), L"", L"");
    EXPECT_EQ(cache.Hosts().size(), 4u);
}

TEST_F(BrowserCacheTest, ObjectsWithoutPagesGetNoHost)
{
    BrowserCache cache(nullptr, Makers());
    auto empty = Web(L"", true), none = Web(nullptr, true);
    auto object = std::shared_ptr<ObjectBase>(std::make_unique<Object>());
    for (ObjectBase* o : {empty.get(), none.get(), object.get(), static_cast<ObjectBase*>(nullptr)})
        cache.StartBrowser(window, o, L"", L"");
    EXPECT_TRUE(cache.Hosts().empty());
}

TEST_F(BrowserCacheTest, ASlideChangeHidesAndSuspendsUnusedGlobalHostsAndDropsTheOthers)
{
    BrowserCache cache(nullptr, Makers());
    auto kept = Web(L"kept", true), unused = Web(L"unused", true), plain = Web(L"plain", false);
    for (auto* o : {kept.get(), unused.get(), plain.get()}) cache.StartBrowser(window, o, L"", L"");
    journal.clear();

    const BrowserObjects next{Web(L"kept", true), Web(L"new", false)};
    cache.HideUnusedBrowsers(&next);
    EXPECT_EQ(journal, (std::vector<std::string>{"hide unused", "suspend unused"}));
    ASSERT_EQ(cache.Hosts().size(), 2u);
    EXPECT_EQ(Host(cache.Hosts()[0]).Name(), "kept");
    EXPECT_EQ(Host(cache.Hosts()[1]).Name(), "unused");
}

TEST_F(BrowserCacheTest, TheCleanUpKeepsNonGlobalHostsAndTheOnesTheSlideUses)
{
    BrowserCache cache(nullptr, Makers());
    auto used = Web(L"used", true), unused = Web(L"unused", true), plain = Web(L"plain", false);
    for (auto* o : {used.get(), unused.get(), plain.get()}) cache.StartBrowser(window, o, L"", L"");
    std::weak_ptr<BrowserWindowBase> released = cache.Hosts()[1];

    const BrowserObjects slide{used, Web(L"used", true)}; // two objects find the same host
    cache.CleanupCachedBrowsers(&slide);
    ASSERT_EQ(cache.Hosts().size(), 3u);
    EXPECT_EQ(Host(cache.Hosts()[0]).Name(), "plain");
    EXPECT_EQ(cache.Hosts()[1], cache.Hosts()[2]);
    EXPECT_TRUE(released.expired()) << "the unused global host is released";

    cache.CleanupCachedBrowsers(nullptr);
    ASSERT_EQ(cache.Hosts().size(), 1u);
    EXPECT_EQ(Host(cache.Hosts()[0]).Name(), "plain");
    EXPECT_TRUE(journal.empty()) << "nothing hidden or suspended";
}

TEST_F(BrowserCacheTest, ANewChannelDetachesTheGlobalHostsNoObjectFinds)
{
    BrowserCache cache(nullptr, Makers());
    auto used = Web(L"used", true), unused = Web(L"unused", true), plain = Web(L"plain", false);
    for (auto* o : {used.get(), unused.get(), plain.get()}) cache.StartBrowser(window, o, L"", L"");

    const BrowserObjects slide1{Web(L"other", false)}, slide2{Web(L"used", true)};
    cache.ReleaseUnusedGlobalBrowsers({&slide1, &slide2});
    ASSERT_EQ(cache.Hosts().size(), 3u) << "the cache itself is unchanged";
    EXPECT_EQ(Host(cache.Hosts()[0]).CurrentObject(), used.get());
    EXPECT_EQ(Host(cache.Hosts()[1]).CurrentObject(), nullptr);
    EXPECT_FALSE(cache.Hosts()[1]->IsGlobal());
    EXPECT_EQ(Host(cache.Hosts()[2]).CurrentObject(), plain.get()) << "non-global hosts are left alone";
}

TEST_F(BrowserCacheTest, OneFailedEdgeStartIsLoggedAndMakesIeHostsFromThenOn)
{
    ScopedLogFile log;
    BrowserCache cache(nullptr, Makers());
    cache.Configure(true, false, L"/data/folder");
    EXPECT_EQ(registered, std::vector<std::wstring>{L"/data/folder"});
    auto a = Web(L"a", false), b = Web(L"b", false), c = Web(L"c", false);
    cache.StartBrowser(window, a.get(), L"", L"");
    EXPECT_TRUE(Host(cache.Hosts()[0]).edge);
    edgeFails = true;
    cache.StartBrowser(window, b.get(), L"", L"");
    edgeFails = false;
    cache.StartBrowser(window, c.get(), L"", L"");
    ASSERT_EQ(cache.Hosts().size(), 3u);
    EXPECT_FALSE(Host(cache.Hosts()[1]).edge) << "the failed object gets an IE host";
    EXPECT_FALSE(Host(cache.Hosts()[2]).edge) << "and so does every later one";
    EXPECT_EQ(edgeStarts, 2);
    EXPECT_FALSE(cache.IsEdgeAvailable());
    EXPECT_NE(log.Text().find("Failed to start Edge Chromium Browser. Check if Edge is installed."), std::string::npos);
}

TEST_F(BrowserCacheTest, EdgeNeedsTheSettingAndTheEngine)
{
    struct Row {
        bool configured, useEdge, installed, edge;
    } const rows[] = {
        {true, true, true, true},
        {true, false, true, false},
        {true, true, false, false},
        {false, true, true, false}, // no settings yet
    };
    for (const Row& row : rows) {
        installed = row.installed;
        registered.clear();
        BrowserCache cache(nullptr, Makers());
        if (row.configured) cache.Configure(row.useEdge, false, L"f");
        auto object = Web(L"a", false);
        cache.StartBrowser(window, object.get(), L"", L"");
        EXPECT_EQ(Host(cache.Hosts()[0]).edge, row.edge) << row.configured << row.useEdge << row.installed;
        EXPECT_EQ(registered.size(), row.edge ? 1u : 0u);
    }
}

TEST_F(BrowserCacheTest, TheProxyGoesToTheSessionOnceAndNeverEmpty)
{
    ScopedLogFile log;
    BrowserCache cache(nullptr, Makers());
    auto a = Web(L"a", false);
    cache.StartBrowser(window, a.get(), L"proxy.test:8080", L"") ;
    EXPECT_TRUE(proxies.empty()) << "no settings yet";
    cache.Configure(false, false, L"");
    cache.StartBrowser(window, a.get(), L"", L"");
    EXPECT_TRUE(proxies.empty()) << "no proxy: nothing set";
    cache.StartBrowser(window, a.get(), L"http://user:secret@proxy.test:8080", L"agent");
    cache.StartBrowser(window, nullptr, L"http://user:secret@proxy.test:8080", L"agent");
    EXPECT_EQ(proxies, (std::vector<std::string>{"http://user:secret@proxy.test:8080",
                                                 "http://user:secret@proxy.test:8080"}))
        << "handed on; the session takes only the first";
    const std::string text = log.Text();
    EXPECT_NE(text.find("MultimediaFactory::StartBrowser(\"agent\", \"3\", \"http://proxy.test:8080\", 0, 0)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << "no credentials in the log";
    EXPECT_EQ(text.find("MultimediaFactory::StartBrowser"), text.rfind("MultimediaFactory::StartBrowser")) << "logged once";
}

TEST_F(BrowserCacheTest, PositionsRefreshesAndReleaseReachEveryHost)
{
    BrowserCache cache(nullptr, Makers());
    auto a = Web(L"a", false), b = Web(L"b", true);
    cache.StartBrowser(window, a.get(), L"", L"");
    cache.StartBrowser(window, b.get(), L"", L"");
    std::weak_ptr<BrowserWindowBase> first = cache.Hosts()[0];
    cache.UpdatePositions();
    cache.RefreshBrowsers();
    EXPECT_EQ(journal, (std::vector<std::string>{"move a", "move b", "refresh a", "refresh b"}));
    cache.ReleaseAll();
    EXPECT_TRUE(cache.Hosts().empty());
    EXPECT_TRUE(first.expired());
}

} // namespace
} // namespace QvCommon
