/*
 * Gives the GTK and WebKit tests their shared tools. PageServer runs http_server.py over its own
 * temporary folder and builds https URLs when a --cert argument is given. RunUntil and Evaluate
 * turn the default GLib main context until a condition holds or an asynchronous script result
 * arrives. ScreenPixel reads the root window back, and InitWebGui sets WebKit's rendering
 * variables and must run before GTK and any view are used.
 */
#include "support/web/WebFixtures.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace QvTest {

PageServer::PageServer(std::vector<std::string> extra)
{
    std::vector<std::string> args{"--root", m_root.path().string()};
    // Any "--cert" among the extra arguments switches URLs to https, wherever it stands.
    for (const std::string& arg : extra) m_https = m_https || arg == "--cert";
    args.insert(args.end(), extra.begin(), extra.end());
    // Members are built in declaration order, so the folder exists before the server starts and
    // outlives it on destruction.
    m_server = std::make_unique<LocalServer>("http_server.py", args);
}

void PageServer::Write(std::string_view name, std::string_view content) const
{
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // request; an existing file is replaced.
    std::ofstream(m_root.path() / name, std::ios::binary) << content;
}

std::string PageServer::Url(std::string_view name) const
{
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + "/typed/" +
           std::string(name);
}

std::size_t PageServer::Requests(std::string_view path) const
{
    return m_server->JournalWhere("path", path).size();
}

int RefusedPort()
{
    // Binding to port 0 lets the kernel pick a free loopback port; the socket is closed without
    // listening, so a connection to the port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool RunUntil(const std::function<bool()>& done, int boundMs)
{
    bool expired = false;
    // The one-shot timer removes itself when it fires, so it is removed by hand below only when it
    // did not expire.
    const guint bound = g_timeout_add(static_cast<guint>(boundMs), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    // A ticking source keeps the loop turning while conditions outside it
    // (another process, the server) change.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // The condition is checked first, so one that already holds returns without turning the loop.
    bool ok = done();
    while (!ok && !expired) {
        // The iteration blocks until some source is ready; the 10 ms tick bounds that wait.
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    if (!expired) g_source_remove(bound);
    return ok;
}

std::optional<std::string> Evaluate(WebKitWebView* view, const std::string& script)
{
    struct Pending {
        bool done = false;
        std::optional<std::string> value;
    } pending;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                gchar* text = jsc_value_to_string(value);
                // A null text becomes an empty string; only a failed evaluation leaves nullopt.
                p->value = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            p->done = true;
        },
        &pending);
    // The callback writes into pending: the loop runs until it came.
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    return pending.value;
}

Rgb ScreenPixel(int x, int y)
{
    GdkWindow* root = gdk_get_default_root_window();
    // A 1x1 grab of the root window; a failed grab gives Rgb{-1, -1, -1}, which neither IsGreen
    // nor IsWhite accepts.
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
    if (!picture) return {};
    const guchar* pixel = gdk_pixbuf_get_pixels(picture);
    const Rgb colour{pixel[0], pixel[1], pixel[2]};
    g_object_unref(picture);
    return colour;
}

// E.g. (30, 220, 40) is green; (30, 190, 40) is not, its green being at most 200.
bool IsGreen(Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; }
bool IsWhite(Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }

bool InitWebGui()
{
    // Both variables are set, overwriting any earlier value, before GTK starts and WebKit reads
    // them.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    // gtk_init_check returns false with no display instead of ending the process.
    return gtk_init_check(nullptr, nullptr);
}

} // namespace QvTest
