// The web core under the browser hosts: one WebKitGTK web view per page, in a
// widget the window layer places. Rules every view follows:
// - Context: one WebKitWebContext per process over a website data manager
//   whose data and cache folders are the folder given once (InitWebContext);
//   views made before it exist over a context in a temporary folder of the
//   process. A proxy goes to the data manager once per process, for this
//   session only (never the desktop's settings), with local addresses
//   (localhost, 127.0.0.1, ::1) bypassing it.
// - Pages are outside input. JavaScript runs; script dialogs are answered
//   at once (alert does not block, confirm is false); no page opens a window;
//   permission requests are denied; downloads are cancelled; developer
//   extras are off; file: pages reach no other files, no page has universal
//   access; a page not loaded from file: never gets a file: frame or
//   navigation; top-level pages are http, https or file only; TLS errors
//   fail the load (never ignored: each view made sets the session back to
//   failing them). No user agent is set.
// - Navigation: each load that starts gets the next id of a counter of this
//   process. A load fails on a load error or an HTTP status of 400 and above;
//   its end is reported once, at WEBKIT_LOAD_FINISHED (which also follows a
//   failure) or when its main resource fails (WebKit gives up a server's
//   redirect to file: so, with neither a failure nor an end of its own),
//   with the error's code, or the HTTP status, as error status (0 on
//   success). A load error is logged once.
// - Scripts run without waiting; their failures reach the log callback, and
//   so do their results unless the caller takes them (done).
// - WebKitGTK cannot suspend a page: Suspend hides the view, mutes it and
//   remembers that it did; Resume unmutes and, only after a Suspend, runs
//   the play script given.
// - Input: a non-interactive view lies under an input shield (an event box
//   above its child) that hands every button press to the click callback in
//   the view's coordinates and keeps it from the page. An interactive view
//   gets its input itself.
// - GTK's thread only; async work (script results) never outlives its view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace QvPlatform::Web {

// Makes the process's context over the folder (created when missing) unless
// it exists; true when this call made it. GTK must be initialised.
bool InitWebContext(const std::string& dataFolder);
// The process's context (made without a folder when InitWebContext was not
// called yet).
WebKitWebContext* WebContext();
// The data folder the context was made over; empty before.
std::string WebContextFolder();

// Sets the session's proxy ("host:port" or a full "scheme://host:port"
// address; http assumed without a scheme) the first time it is called in
// the process, before the first page should load; local addresses bypass
// it. False when a proxy was set already, or the text is empty.
bool SetSessionProxy(const std::string& proxy);
// The proxy address as set; empty when none was set.
std::string SessionProxy();

// The scheme of an address, lowercase; empty without one.
std::string SchemeOf(const std::string& uri);
// Whether a navigation to target is refused for a page loaded from
// pageUri (empty: nothing loaded yet) and, for the top level, whether the
// target's scheme is one a page may have.
bool IsNavigationAllowed(const std::string& pageUri, const std::string& target);
bool IsTopLevelSchemeAllowed(const std::string& target);

struct LoadResult {
    std::uint64_t navigationId = 0;
    bool success = false;
    int errorStatus = 0; // 0 on success
    std::string uri;
};

struct ViewOptions {
    // The page takes pointer and keyboard input itself; otherwise the shield
    // hands button presses to onClick.
    bool interactive = false;
    // Button presses on the shield: GDK's button number (1 left, 3 right)
    // and the point in the view's coordinates.
    std::function<void(int button, int x, int y)> onClick;
    // The end of every load.
    std::function<void(const LoadResult&)> onLoadFinished;
    // Lines for the log: script results and failures, refused navigations,
    // cancelled downloads, denied permissions.
    std::function<void(const std::string&)> log;
};

class WebView {
public:
    explicit WebView(ViewOptions options);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // The widget to place (the shield with the view inside); the WebView
    // keeps one reference of its own.
    GtkWidget* Widget() const;
    WebKitWebView* View() const;

    void Load(const std::string& uri);
    void Reload();
    // A load has started (the page exists).
    bool HasPage() const;
    std::uint64_t LastNavigationId() const;

    // Runs the script in the main frame; context names it in the log lines.
    // done, when given, gets the result as text (nullopt when the script
    // failed) while the view exists, and the result is not logged: the
    // caller says what of it is worth a line.
    void RunScript(const std::string& script, const std::string& context,
                   std::function<void(const std::optional<std::string>&)> done = {});

    void Show();
    void Hide();
    bool IsShown() const;
    void Suspend();
    // Unmutes; after a Suspend also runs the play script. True when it ran.
    bool Resume(const std::string& playScript);
    bool IsSuspended() const;
    bool IsMuted() const;

    void SetInteractive(bool interactive);
    bool IsInteractive() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace QvPlatform::Web
