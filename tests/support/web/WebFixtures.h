// What the web tests share: pages served by a local http server from a
// folder of the test's own, a bounded run of the main loop until a
// condition holds, scripts evaluated in a view and read back, and the
// colour of a pixel of the screen.
#pragma once

#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace QvTest {

// http_server.py over a folder; pages are written into the folder and
// served with their content type under /typed/.
class PageServer {
public:
    // extra: further server arguments (--cert and --key serve https).
    explicit PageServer(std::vector<std::string> extra = {});
    const std::filesystem::path& Root() const { return m_root.path(); }
    void Write(std::string_view name, std::string_view content) const;
    // http://127.0.0.1:PORT/typed/NAME (https with a certificate).
    std::string Url(std::string_view name) const;
    LocalServer& Server() { return *m_server; }
    int Port() const { return m_server->Port(); }
    // The number of requests journalled for the path (e.g. "/typed/a.html").
    std::size_t Requests(std::string_view path) const;

private:
    TempDir m_root;
    bool m_https = false;
    std::unique_ptr<LocalServer> m_server;
};

// A port on 127.0.0.1 that nothing listens on.
int RefusedPort();

// Iterates the default main context until done() holds; false when it did
// not within the bound, which only keeps a failing build from hanging.
bool RunUntil(const std::function<bool()>& done, int boundMs = 30000);

// Evaluates the script in the view's main frame and returns its value as
// text; nullopt when it failed.
std::optional<std::string> Evaluate(WebKitWebView* view, const std::string& script);

struct Rgb {
    int r = -1, g = -1, b = -1;
};
// A pixel of the root window, as the screen shows it.
Rgb ScreenPixel(int x, int y);
bool IsGreen(Rgb c);
bool IsWhite(Rgb c);

// GTK for the web tests: WebKit draws without compositing so that the screen
// can be read back under Xvfb. False without a display.
bool InitWebGui();

} // namespace QvTest
