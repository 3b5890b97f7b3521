// The web core shows a page served on 127.0.0.1 at its place in a window,
// reports the end of each load with its own ids and the failure's code,
// keeps a non-interactive page from its input, and keeps pages inside the
// rules of the view: no windows, no blocking dialogs, no local files from
// remote pages, no bad certificates, no permissions, no downloads, and a
// proxy only for what is not local.
#include "Platform/Web/WebView.h"

#include "support/web/WebFixtures.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <vector>

using QvPlatform::Web::LoadResult;
using QvPlatform::Web::ViewOptions;
using QvPlatform::Web::WebView;

namespace {

// No margin and a pure green background, so every pixel of the view shows that colour once the
// page is drawn.
constexpr const char* kGreen = "<html><body style='margin:0;background:#00ff00'></body></html>";


// A view in a window of the test's own: the window's top-left corner at the
// screen's, the view at (40, 30), 100 by 60.
class ViewHarness {
public:
    // The callbacks capture this and fill the vectors below, so a harness has to stay where it was
    // made. With the view at (40, 30) and 100 by 60, it covers screen x 40 to 139 and y 30 to 89.
    explicit ViewHarness(bool interactive = false)
    {
        ViewOptions options;
        options.interactive = interactive;
        options.onClick = [this](int button, int x, int y) { clicks.push_back({button, x, y}); };
        options.onLoadFinished = [this](const LoadResult& result) { loads.push_back(result); };
        options.log = [this](const std::string& line) { log.push_back(line); };
        view = std::make_unique<WebView>(options);
        // A popup window is not placed by a window manager. With it at (0, 0), view coordinates
        // plus (40, 30) are screen coordinates.
        window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
        GtkWidget* fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window), fixed);
        gtk_widget_set_size_request(view->Widget(), 100, 60);
        gtk_fixed_put(GTK_FIXED(fixed), view->Widget(), 40, 30);
        gtk_widget_show_all(window);
    }
    ~ViewHarness()
    {
        // The view goes before its window. The loop is then run dry so pending destruction work
        // finishes before the next test.
        view.reset();
        gtk_widget_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Loads and waits for the load's end.
    bool LoadAndWait(const std::string& uri)
    {
        // Counts the loads before starting, so only the end of this load, not an earlier one, ends
        // the wait. The return value is whether RunUntil saw that end.
        const std::size_t before = loads.size();
        view->Load(uri);
        return QvTest::RunUntil([&] { return loads.size() > before; });
    }
    bool Logged(const std::string& start) const
    {
        // rfind from position 0 can only match at the start, so this is a prefix test.
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }

    struct Click {
        int button, x, y;
    };
    std::unique_ptr<WebView> view;
    GtkWidget* window = nullptr;
    std::vector<LoadResult> loads;
    std::vector<Click> clicks;
    std::vector<std::string> log;
};

class WebViewGui : public ::testing::Test {
protected:
    // Runs once for the suite. The web context is set up only if the GUI started, with its data
    // under Home()/web-data. If the GUI did not start, each test fails at once in SetUp.
    static void SetUpTestSuite()
    {
        s_ready = QvTest::InitWebGui();
        if (s_ready) QvPlatform::Web::InitWebContext((QvTest::Home() / "web-data").string());
    }
    void SetUp() override { ASSERT_TRUE(s_ready) << "no display"; }
    static inline bool s_ready = false;
};

TEST_F(WebViewGui, AGreenPageShowsAtItsRectangleAndHidesAndShows)
{
    QvTest::PageServer pages;
    pages.Write("green.html", kGreen);
    ViewHarness harness;
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("green.html")));
    EXPECT_TRUE(harness.loads.back().success);
    EXPECT_TRUE(QvTest::RunUntil([] { return QvTest::IsGreen(QvTest::ScreenPixel(90, 60)); }))
        << "the page's colour inside the view";
    // (20, 15) lies above and left of the view, (150, 60) to its right and (90, 100) below it.
    // (41, 31) and (139, 89) are just inside its corners.
    for (const auto& [x, y] : {std::pair{20, 15}, std::pair{150, 60}, std::pair{90, 100}})
        EXPECT_FALSE(QvTest::IsGreen(QvTest::ScreenPixel(x, y))) << x << "," << y << " lies outside the view";
    EXPECT_TRUE(QvTest::IsGreen(QvTest::ScreenPixel(41, 31)));
    EXPECT_TRUE(QvTest::IsGreen(QvTest::ScreenPixel(139, 89)));

    harness.view->Hide();
    EXPECT_TRUE(QvTest::RunUntil([] { return !QvTest::IsGreen(QvTest::ScreenPixel(90, 60)); }));
    harness.view->Show();
    EXPECT_TRUE(QvTest::RunUntil([] { return QvTest::IsGreen(QvTest::ScreenPixel(90, 60)); }));
    // The folder reported is the one passed to InitWebContext in SetUpTestSuite.
    EXPECT_EQ(QvPlatform::Web::WebContextFolder(), (QvTest::Home() / "web-data").string());
}

TEST_F(WebViewGui, EachLoadEndsOnceWithItsOwnIdAndTheFailuresCode)
{
    QvTest::PageServer pages;
    pages.Write("green.html", kGreen);
    struct Row {
        std::string uri;
        bool success;
        int status; // -1: any code but 0
    } const rows[] = {
        {pages.Url("green.html"), true, 0},
        {pages.Url("missing.html"), false, 404},
        {"http://127.0.0.1:" + std::to_string(QvTest::RefusedPort()) + "/", false, -1},
    };
    ViewHarness harness;
    EXPECT_FALSE(harness.view->HasPage());
    // Navigation ids must rise strictly from load to load, starting above 0.
    std::uint64_t lastId = 0;
    for (const Row& row : rows) {
        ASSERT_TRUE(harness.LoadAndWait(row.uri)) << row.uri;
        const LoadResult& result = harness.loads.back();
        EXPECT_EQ(result.success, row.success) << row.uri;
        // A refused connection gives no HTTP status, so that row only asks for a non-zero code.
        if (row.status >= 0)
            EXPECT_EQ(result.errorStatus, row.status) << row.uri;
        else
            EXPECT_NE(result.errorStatus, 0) << row.uri;
        EXPECT_GT(result.navigationId, lastId) << row.uri;
        lastId = result.navigationId;
    }
    EXPECT_EQ(harness.loads.size(), std::size(rows)) << "one end per load";
    // HasPage stays true even though the last load failed.
    EXPECT_TRUE(harness.view->HasPage());
}

TEST_F(WebViewGui, ResumeRunsThePlayScriptOnlyAfterASuspend)
{
    QvTest::PageServer pages;
    pages.Write("media.html", "<html><body><script>window.plays = 0;</script></body></html>");
    ViewHarness harness;
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("media.html")));
    const std::string play = "window.plays++;";

    // Resume runs the script only after a suspend. Suspend also mutes and hides the view, and a
    // successful Resume unmutes it.
    EXPECT_FALSE(harness.view->Resume(play)) << "not suspended";
    harness.view->Suspend();
    EXPECT_TRUE(harness.view->IsSuspended());
    EXPECT_TRUE(harness.view->IsMuted());
    EXPECT_FALSE(harness.view->IsShown());
    EXPECT_TRUE(harness.view->Resume(play));
    EXPECT_FALSE(harness.view->IsMuted());
    EXPECT_FALSE(harness.view->Resume(play)) << "once per suspend";
    // Waits for the logged script result before reading window.plays, which must have risen
    // exactly once.
    EXPECT_TRUE(QvTest::RunUntil([&] { return harness.Logged("resume: script result"); }));
    EXPECT_EQ(QvTest::Evaluate(harness.view->View(), "window.plays"), "1");
}

TEST_F(WebViewGui, TheShieldHandsClicksOnAndTheInteractivePageTakesThem)
{
    QvTest::PageServer pages;
    pages.Write("click.html", "<html><body style='margin:0;height:100%' onmousedown='window.clicks++'>"
                              "<script>window.clicks = 0;</script></body></html>");
    for (const bool interactive : {false, true}) {
        ViewHarness harness(interactive);
        ASSERT_TRUE(harness.LoadAndWait(pages.Url("click.html")));
        // A right click at (10, 20) of the view, through the X server.
        ASSERT_TRUE(QvTest::RunProgram({"xdotool", "mousemove", "50", "50", "click", "3"}));
        // xdotool presses button 3 at screen (50, 50), which is (10, 20) once the view's origin
        // (40, 30) is taken off. A non-interactive view gives the click to onClick and the page's
        // onmousedown never runs. An interactive one lets the page count it and calls no onClick.
        if (!interactive) {
            ASSERT_TRUE(QvTest::RunUntil([&] { return !harness.clicks.empty(); }));
            EXPECT_EQ(harness.clicks[0].button, 3);
            EXPECT_EQ(harness.clicks[0].x, 10);
            EXPECT_EQ(harness.clicks[0].y, 20);
            EXPECT_EQ(QvTest::Evaluate(harness.view->View(), "window.clicks"), "0");
        } else {
            EXPECT_TRUE(QvTest::RunUntil(
                [&] { return QvTest::Evaluate(harness.view->View(), "window.clicks") == "1"; }));
            EXPECT_TRUE(harness.clicks.empty());
        }
    }
}

TEST_F(WebViewGui, PagesStayInsideTheRules)
{
    QvTest::PageServer pages;
    pages.Write("green.html", kGreen);
    pages.Write("open.html", "<html><body><script>var w = window.open('green.html');"
                             "fetch('/report/open-' + (w ? 'window' : 'none'));</script></body></html>");
    pages.Write("alert.html", "<html><body><script>alert('stop'); confirm('sure?') || "
                              "fetch('/report/after-dialogs');</script></body></html>");
    pages.Write("local.html", "<html><body><iframe src='file:///etc/passwd'></iframe>"
                              "<a id='l' href='file:///etc/passwd'>x</a><script>"
                              "document.getElementById('l').click(); fetch('/report/clicked');</script></body></html>");
    // A position that cannot be found fails with code 2; only a refusal is 1.
    pages.Write("geo.html", "<html><body><script>navigator.geolocation.getCurrentPosition("
                            "function() { fetch('/report/geo-granted'); },"
                            "function(e) { fetch('/report/geo-error-' + e.code); });</script></body></html>");
    pages.Write("notify.html", "<html><body><script>Notification.requestPermission().then("
                               "function(p) { fetch('/report/notification-' + p); });</script></body></html>");
    pages.Write("file.bin", std::string(4096, 'x'));

    ViewHarness harness;
    std::vector<std::string> resources;
    // Records every resource the view starts to load, to show later that none had a file: address.
    g_signal_connect(harness.view->View(), "resource-load-started",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
                         static_cast<std::vector<std::string>*>(data)->push_back(webkit_web_resource_get_uri(resource));
                     }),
                     &resources);
    GtkWidget* created = nullptr;
    // ready-to-show would hand over a new window's widget, so created stays null if no page ever
    // got a window.
    g_signal_connect(harness.view->View(), "ready-to-show", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         *static_cast<GtkWidget**>(data) = w;
                     }),
                     &created);

    // window.open gives no window.
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("open.html")));
    // window.open gives null, and the server never gets a request for green.html.
    EXPECT_TRUE(QvTest::RunUntil([&] { return pages.Requests("/report/open-none") == 1; }));
    EXPECT_EQ(pages.Requests("/report/open-window"), 0u);
    EXPECT_EQ(pages.Requests("/typed/green.html"), 0u);

    // Dialogs do not wait for anyone; a confirm is declined.
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("alert.html")));
    // alert returns at once and confirm gives false, so the || goes on to the fetch.
    EXPECT_TRUE(QvTest::RunUntil([&] { return pages.Requests("/report/after-dialogs") == 1; }));

    // A remote page's frame and link to a local file load nothing.
    const std::string local = pages.Url("local.html");
    ASSERT_TRUE(harness.LoadAndWait(local));
    EXPECT_TRUE(QvTest::RunUntil([&] { return pages.Requests("/report/clicked") == 1; }));
    // Clicking the file: link leaves the page where it was.
    EXPECT_EQ(QvTest::Evaluate(harness.view->View(), "location.href"), local);
    EXPECT_TRUE(std::none_of(resources.begin(), resources.end(),
                             [](const std::string& uri) { return uri.rfind("file:", 0) == 0; }));

    // Permission requests are denied, even where another handler of the
    // program, connected after the view's own, would allow them (WebKit's
    // default denies too, so this one stands for any that would not).
    g_signal_connect(harness.view->View(), "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                         webkit_permission_request_allow(request);
                         return TRUE;
                     }),
                     nullptr);
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("geo.html")));
    EXPECT_TRUE(QvTest::RunUntil([&] { return pages.Requests("/report/geo-error-1") == 1; }));
    EXPECT_EQ(pages.Requests("/report/geo-granted"), 0u);
    EXPECT_EQ(pages.Requests("/report/geo-error-2"), 0u) << "allowed, then not found";
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("notify.html")));
    // requestPermission resolves to the string denied, which names the report path.
    EXPECT_TRUE(QvTest::RunUntil([&] { return pages.Requests("/report/notification-denied") == 1; }));
    EXPECT_EQ(pages.Requests("/report/notification-granted"), 0u);

    // A file the view cannot show is not downloaded, nor is one asked for.
    harness.view->Load(pages.Url("file.bin"));
    // Loading a file the view cannot show ends in a logged refusal instead of a download.
    EXPECT_TRUE(QvTest::RunUntil([&] { return harness.Logged("download refused"); }));
    // A download started directly on the view fails as well, which the failed signal reports.
    WebKitDownload* download = webkit_web_view_download_uri(harness.view->View(), pages.Url("file.bin").c_str());
    bool failed = false;
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                         *static_cast<bool*>(data) = true;
                     }),
                     &failed);
    EXPECT_TRUE(QvTest::RunUntil([&] { return failed; })) << "cancelled";
    g_object_unref(download);
    // Searches the whole test home for any file.bin outside the folder the server serves from.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QvTest::Home())) {
        if (entry.path().parent_path() == pages.Root()) continue; // the served file itself
        EXPECT_NE(entry.path().filename(), "file.bin") << entry.path();
    }
    EXPECT_EQ(created, nullptr);
}

// WebKit's own default fails such loads too: the session is first told to
// ignore certificate errors, as some other part of the program might, and a
// view made after that still fails the load.
TEST_F(WebViewGui, ASelfSignedCertificateFailsTheLoad)
{
    QvTest::TempDir certificates;
    ASSERT_TRUE(QvTest::MakeTestCertificates(certificates.path()));
    QvTest::PageServer pages({"--cert", (certificates / "self.pem").string(), "--key",
                              (certificates / "self.key").string()});
    pages.Write("green.html", kGreen);
    // The policy is loosened on the shared session before the view exists. Making the harness's
    // view sets it back to failing, as the next check reads.
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(QvPlatform::Web::WebContext());
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    ViewHarness harness;
    EXPECT_EQ(webkit_website_data_manager_get_tls_errors_policy(manager), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    ASSERT_TRUE(harness.LoadAndWait(pages.Url("green.html")));
    EXPECT_FALSE(harness.loads.back().success);
    EXPECT_NE(harness.loads.back().errorStatus, 0);
    // The connection is not verified, so the server never receives the page's request.
    EXPECT_EQ(pages.Requests("/typed/green.html"), 0u) << "nothing asked over an unverified connection";
}

// The proxy is set once per process: its own suite.
TEST(WebProxy, RemoteAddressesGoThroughTheProxyAndLocalOnesDoNot)
{
    ASSERT_TRUE(QvTest::InitWebGui());
    QvTest::PageServer proxy;
    QvTest::PageServer pages;
    pages.Write("green.html", kGreen);
    // The proxy is a second page server, whose journal records each request that passes through
    // it.
    ASSERT_TRUE(QvPlatform::Web::SetSessionProxy("127.0.0.1:" + std::to_string(proxy.Port())));
    EXPECT_FALSE(QvPlatform::Web::SetSessionProxy("127.0.0.1:1")) << "once per process";
    EXPECT_EQ(QvPlatform::Web::SessionProxy(), "http://127.0.0.1:" + std::to_string(proxy.Port()));

    ViewHarness harness;
    // The remote host is requested through the proxy, which sees the full address as the request
    // path.
    ASSERT_TRUE(harness.LoadAndWait("http://signage.test/"));
    const auto seen = proxy.Server().JournalWhere("path", "http://signage.test/");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(QvTest::JournalField(seen[0], "method"), "GET");

    ASSERT_TRUE(harness.LoadAndWait(pages.Url("green.html")));
    EXPECT_TRUE(harness.loads.back().success);
    EXPECT_EQ(pages.Requests("/typed/green.html"), 1u);
    EXPECT_EQ(proxy.Server().Journal().size(), 1u) << "127.0.0.1 bypasses the proxy";
}

} // namespace
