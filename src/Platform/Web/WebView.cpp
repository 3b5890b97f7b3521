/*
 * Hosts embedded WebKit pages under a fixed policy. The process has one web context, with a data
 * folder (or none), certificate failures treated as errors, an optional proxy and every download
 * cancelled. Each WebView puts its page inside an event box that swallows pointer input unless the
 * view is interactive. The view's signals feed its Impl: load-changed, load-failed and the main
 * resource's failed signal together follow one load at a time and report its end once through
 * onLoadFinished, with a navigation id counted across the process. The remaining handlers refuse
 * new windows, downloads, disallowed schemes, script dialogs and permission requests, and log each
 * refusal. InitWebContext has to run before the first WebContext call for its folder to count, and
 * SetSessionProxy keeps only the first proxy.
 */
#include "Platform/Web/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace QvPlatform::Web {

namespace {

// The process's single web context with its data manager, folder and proxy. State holds it as a
// function-local static, made on first use.
struct ContextState {
    WebKitWebContext* context = nullptr;
    WebKitWebsiteDataManager* manager = nullptr;
    std::string folder;
    std::string proxy;
};

ContextState& State()
{
    static ContextState state;
    return state;
}

// The last navigation id given in this process (GTK's thread only).
std::uint64_t g_lastNavigation = 0;

// Does nothing until both the manager and a proxy exist. MakeContext and SetSessionProxy both call
// it, so whichever runs second applies the proxy.
void ApplyProxy(ContextState& state)
{
    if (!state.manager || state.proxy.empty()) return;
    // Local addresses never go through the proxy: the player's own pages and
    // local servers stay reachable whatever the proxy does.
    static const char* const kBypass[] = {"localhost", "127.0.0.1", "::1", nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(state.proxy.c_str(), kBypass);
    webkit_website_data_manager_set_network_proxy_settings(state.manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

// Connected on the context, so it covers every view made from it.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    // Pages save nothing on this machine.
    webkit_download_cancel(download);
}

// An empty folder gives an ephemeral manager that writes nothing to disk. Otherwise the folder is
// created with owner-only permissions and holds both data and cache.
WebKitWebContext* MakeContext(const std::string& folder)
{
    ContextState& state = State();
    if (folder.empty()) {
        state.manager = webkit_website_data_manager_new_ephemeral();
    } else {
        g_mkdir_with_parents(folder.c_str(), 0700);
        state.manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                                 folder.c_str(), "base-cache-directory",
                                                                 folder.c_str(), nullptr));
    }
    webkit_website_data_manager_set_tls_errors_policy(state.manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    state.context = webkit_web_context_new_with_website_data_manager(state.manager);
    state.folder = folder;
    g_signal_connect(state.context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
    ApplyProxy(state);
    return state.context;
}

} // namespace

bool InitWebContext(const std::string& dataFolder)
{
    // Once a context exists, whether from an earlier call or from WebContext making an ephemeral
    // one, the folder is ignored and the answer is false.
    if (State().context) return false;
    MakeContext(dataFolder);
    return true;
}

WebKitWebContext* WebContext()
{
    ContextState& state = State();
    // Without InitWebContext, the first caller gets an ephemeral context.
    return state.context ? state.context : MakeContext({});
}

std::string WebContextFolder() { return State().folder; }

bool SetSessionProxy(const std::string& proxy)
{
    ContextState& state = State();
    // Only the first non-empty proxy is taken. A proxy given before the context exists is kept and
    // applied when MakeContext runs.
    if (proxy.empty() || !state.proxy.empty()) return false;
    state.proxy = proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
    ApplyProxy(state);
    return true;
}

std::string SessionProxy() { return State().proxy; }

std::string SchemeOf(const std::string& uri)
{
    const auto colon = uri.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = uri.substr(0, colon);
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

bool IsTopLevelSchemeAllowed(const std::string& target)
{
    const std::string scheme = SchemeOf(target);
    // What a main frame's document may come from; an empty or unknown scheme fails.
    return scheme == "http" || scheme == "https" || scheme == "file";
}

bool IsNavigationAllowed(const std::string& pageUri, const std::string& target)
{
    const std::string scheme = SchemeOf(target);
    // Frames may also hold blank, inline and script-made documents.
    static constexpr std::array<std::string_view, 6> kSchemes{"http", "https", "file", "about", "data", "blob"};
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) return false;
    // A file: target is allowed only from a page that is itself file:. Before the first commit,
    // pageUri is empty, so any file: target is refused here.
    return scheme != "file" || SchemeOf(pageUri) == "file";
}

// Held through a shared_ptr so that pending scripts can hold a weak_ptr. Signal handlers get a raw
// pointer and are disconnected in the destructor.
struct WebView::Impl {
    ViewOptions options;
    GtkWidget* shield = nullptr;
    WebKitWebView* view = nullptr;
    bool interactive = false;
    bool suspended = false;
    // The current load: its id, whether it started and whether it failed.
    std::uint64_t navigationId = 0;
    bool loading = false;
    bool failed = false;
    // Only the first failure of a load is logged, though each one marks it failed.
    bool failureLogged = false;
    // An HTTP status of 400 or more, a GError code, or -1 when WebKit gave no error.
    int errorStatus = 0;
    // What the page's own navigations are judged against: the committed
    // address, and the address a Load of ours asked for.
    std::string pageUri;
    // Set by Load and cleared at commit. While it is set, a navigation to exactly this address
    // skips IsNavigationAllowed.
    std::string ownLoad;
    // The main resource of the current load while it exists (a weak
    // pointer), with the handler of its failure.
    WebKitWebResource* mainResource = nullptr;
    gulong mainResourceFailed = 0;

    void Log(const std::string& line) const
    {
        if (options.log) options.log(line);
    }
    // Disconnects the handler and drops the weak pointer first, so that neither the failed signal
    // nor GObject's clearing of the pointer reaches this Impl later.
    void ForgetMainResource()
    {
        if (!mainResource) return;
        g_signal_handler_disconnect(mainResource, mainResourceFailed);
        g_object_remove_weak_pointer(G_OBJECT(mainResource), reinterpret_cast<gpointer*>(&mainResource));
        mainResource = nullptr;
    }
};

namespace {

using Impl = WebView::Impl;

// Reports the end of the current load, once.
void EndLoad(WebKitWebView* view, Impl* impl)
{
    // The loading flag makes the report happen once, since both LOAD_FINISHED and the main
    // resource's failure can call this.
    if (!impl->loading) return;
    impl->loading = false;
    LoadResult result;
    result.navigationId = impl->navigationId;
    result.success = !impl->failed;
    result.errorStatus = impl->failed ? impl->errorStatus : 0;
    if (const char* uri = webkit_web_view_get_uri(view)) result.uri = uri;
    if (impl->options.onLoadFinished) impl->options.onLoadFinished(result);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // Pre-increment makes the first id 1, so 0 means that no load ever started (HasPage).
        impl->navigationId = ++g_lastNavigation;
        impl->loading = true;
        impl->failed = false;
        impl->failureLogged = false;
        impl->errorStatus = 0;
        break;
    case WEBKIT_LOAD_COMMITTED: {
        if (const char* uri = webkit_web_view_get_uri(view)) impl->pageUri = uri;
        // The address now committed becomes the page that later navigations are judged against.
        impl->ownLoad.clear();
        // An error page the server sent is a failed navigation.
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
        // For example, a 404 answer marks the load failed, and the report carries success false
        // and errorStatus 404. A missing response counts as status 0 and never fails.
        if (status >= 400 && impl->loading) {
            impl->failed = true;
            impl->errorStatus = static_cast<int>(status);
        }
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        EndLoad(view, impl);
        break;
    default:
        break;
    }
}

void NoteLoadFailure(Impl* impl, const char* uri, const GError* error)
{
    if (!impl->loading) return;
    impl->failed = true;
    // Every failure overwrites the status, so the last one is reported.
    impl->errorStatus = error ? error->code : -1;
    if (impl->failureLogged) return;
    impl->failureLogged = true;
    impl->Log(std::string("load failed: ") + (uri ? uri : "") + ": " + (error ? error->message : ""));
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
{
    NoteLoadFailure(static_cast<Impl*>(data), uri, error);
    // No error page of WebKit's own over the slide.
    return TRUE;
}

void OnMainResourceFailed(WebKitWebResource* resource, GError* error, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    // Some loads WebKit gives up without a load-failed and without an end,
    // a server's redirect to file: among them: the page would stay blank
    // and the load open for good. Such a load ends here, failed.
    NoteLoadFailure(impl, webkit_web_resource_get_uri(resource), error);
    EndLoad(impl->view, impl);
}

// Watches only the view's main resource, once per resource. Watching a new one drops the watch on
// the one before.
void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    if (webkit_web_view_get_main_resource(view) != resource || impl->mainResource == resource) return;
    impl->ForgetMainResource();
    impl->mainResource = resource;
    g_object_add_weak_pointer(G_OBJECT(resource), reinterpret_cast<gpointer*>(&impl->mainResource));
    impl->mainResourceFailed = g_signal_connect(resource, "failed", G_CALLBACK(OnMainResourceFailed), impl);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        impl->Log("new window refused");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string uri = target ? target : "";
        // The exact address given to Load passes without the scheme check. Redirects elsewhere are
        // still checked.
        if (!impl->ownLoad.empty() && uri == impl->ownLoad) return FALSE;
        if (!IsNavigationAllowed(impl->pageUri, uri)) {
            impl->Log("navigation refused: " + uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* target = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        const std::string uri = target ? target : "";
        // What the view cannot show would become a download.
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            impl->Log("download refused: " + uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Even a page reached by redirect is refused here when its main-frame scheme is not http,
        // https or file.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !IsTopLevelSchemeAllowed(uri)) {
            impl->Log("page refused: " + uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    // Nobody is there to answer: a confirm is declined, a prompt gets no
    // text, an alert is noted.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
        webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    // Returning TRUE below keeps WebKit from showing the dialog.
    static_cast<Impl*>(data)->Log("script dialog suppressed");
    return TRUE;
}

// Returning null creates no view, so the page gets no new window.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer data)
{
    static_cast<Impl*>(data)->Log("new window refused");
    return nullptr;
}

gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
{
    static_cast<Impl*>(data)->Log("permission request denied");
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean OnShieldButton(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    // FALSE lets the event through to the page when the view is interactive.
    if (impl->interactive) return FALSE;
    // Only single presses reach onClick, with the button number and the position within the
    // shield. Double presses and releases are swallowed without a report.
    if (event->type == GDK_BUTTON_PRESS && impl->options.onClick)
        impl->options.onClick(static_cast<int>(event->button), static_cast<int>(event->x), static_cast<int>(event->y));
    return TRUE;
}

gboolean OnShieldOther(GtkWidget*, GdkEvent*, gpointer data) { return static_cast<Impl*>(data)->interactive ? FALSE : TRUE; }

// Made on the heap for each RunScript and deleted in OnScriptDone. The weak_ptr drops the result
// if the WebView is destroyed first.
struct PendingScript {
    std::weak_ptr<Impl> view;
    std::string context;
    std::function<void(const std::optional<std::string>&)> done;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<PendingScript*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (const auto impl = pending->view.lock()) {
        std::optional<std::string> text;
        // On an error the text stays empty (nullopt), and done receives that.
        if (error) {
            impl->Log(pending->context + ": script failed: " + error->message);
        } else {
            gchar* raw = value ? jsc_value_to_string(value) : nullptr;
            text = raw ? raw : "";
            g_free(raw);
            // With no done callback, the result is logged instead.
            if (!pending->done) impl->Log(pending->context + ": script result: " + *text);
        }
        if (pending->done) pending->done(text);
    }
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    // Freed even when the view is gone, because the asynchronous call always finishes here.
    delete pending;
}

} // namespace

WebView::WebView(ViewOptions options) : m_impl(std::make_shared<Impl>())
{
    Impl& impl = *m_impl;
    impl.options = std::move(options);
    impl.interactive = impl.options.interactive;

    // Scripts run but cannot open windows on their own, developer tools are off, and file pages
    // cannot reach other files or origins.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // Slides start their media without a click.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    WebKitWebContext* context = WebContext();
    // The session's policy, whatever else in the process has changed it:
    // no view of ours ever loads over a certificate that failed.
    webkit_website_data_manager_set_tls_errors_policy(webkit_web_context_get_website_data_manager(context),
                                                      WEBKIT_TLS_ERRORS_POLICY_FAIL);
    impl.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    // Drops this function's reference; the view holds its settings.
    g_object_unref(settings);

    // Each handler gets &impl, which lives as long as m_impl; the destructor disconnects all of
    // them by that pointer.
    g_signal_connect(impl.view, "load-changed", G_CALLBACK(OnLoadChanged), &impl);
    g_signal_connect(impl.view, "load-failed", G_CALLBACK(OnLoadFailed), &impl);
    g_signal_connect(impl.view, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), &impl);
    g_signal_connect(impl.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &impl);
    g_signal_connect(impl.view, "script-dialog", G_CALLBACK(OnScriptDialog), &impl);
    g_signal_connect(impl.view, "create", G_CALLBACK(OnCreate), &impl);
    g_signal_connect(impl.view, "permission-request", G_CALLBACK(OnPermissionRequest), &impl);

    impl.shield = gtk_event_box_new();
    // Sinks the floating reference so that the WebView owns the shield whatever container it is
    // later put in.
    g_object_ref_sink(impl.shield);
    // Without a window of its own, the box is only an input layer over the page.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(impl.shield), FALSE);
    gtk_widget_add_events(impl.shield, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                           GDK_SMOOTH_SCROLL_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(impl.shield, "button-press-event", G_CALLBACK(OnShieldButton), &impl);
    g_signal_connect(impl.shield, "button-release-event", G_CALLBACK(OnShieldOther), &impl);
    g_signal_connect(impl.shield, "scroll-event", G_CALLBACK(OnShieldOther), &impl);
    gtk_container_add(GTK_CONTAINER(impl.shield), GTK_WIDGET(impl.view));
    // Sets whether the shield catches input before the page, ahead of the first show.
    SetInteractive(impl.interactive);
    gtk_widget_show_all(impl.shield);
}

WebView::~WebView()
{
    Impl& impl = *m_impl;
    // Disconnects first, so that stopping the load below calls none of this view's handlers.
    g_signal_handlers_disconnect_by_data(impl.view, &impl);
    g_signal_handlers_disconnect_by_data(impl.shield, &impl);
    // Stopping the load fails the main resource, which reports to nobody now.
    impl.ForgetMainResource();
    webkit_web_view_stop_loading(impl.view);
    // Out of whatever window holds it; the view goes with the shield.
    gtk_widget_destroy(impl.shield);
    // Destroying the widget removes it from its parent. The unref then drops the reference taken
    // at construction.
    g_object_unref(impl.shield);
}

GtkWidget* WebView::Widget() const { return m_impl->shield; }
WebKitWebView* WebView::View() const { return m_impl->view; }

void WebView::Load(const std::string& uri)
{
    // Recorded before the load starts, because decide-policy for this address fires from inside
    // webkit_web_view_load_uri or after it.
    m_impl->ownLoad = uri;
    webkit_web_view_load_uri(m_impl->view, uri.c_str());
}

void WebView::Reload() { webkit_web_view_reload(m_impl->view); }

// True once any load has started, even if it failed.
bool WebView::HasPage() const { return m_impl->navigationId != 0; }

std::uint64_t WebView::LastNavigationId() const { return m_impl->navigationId; }

void WebView::RunScript(const std::string& script, const std::string& context,
                        std::function<void(const std::optional<std::string>&)> done)
{
    auto* pending = new PendingScript{m_impl, context, std::move(done)};
    // Runs in the page's default world with no source address and no cancellable.
    webkit_web_view_evaluate_javascript(m_impl->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, OnScriptDone, pending);
}

void WebView::Show() { gtk_widget_show(m_impl->shield); }
void WebView::Hide() { gtk_widget_hide(m_impl->shield); }
bool WebView::IsShown() const { return gtk_widget_get_visible(m_impl->shield); }

void WebView::Suspend()
{
    // The view is hidden and muted; Resume undoes both.
    Hide();
    webkit_web_view_set_is_muted(m_impl->view, TRUE);
    m_impl->suspended = true;
}

bool WebView::Resume(const std::string& playScript)
{
    // Unmutes even a view that was never suspended. The play script runs only after a Suspend, and
    // the return value says whether it ran.
    webkit_web_view_set_is_muted(m_impl->view, FALSE);
    if (!m_impl->suspended) return false;
    m_impl->suspended = false;
    RunScript(playScript, "resume");
    return true;
}

bool WebView::IsSuspended() const { return m_impl->suspended; }
bool WebView::IsMuted() const { return webkit_web_view_get_is_muted(m_impl->view); }

void WebView::SetInteractive(bool interactive)
{
    m_impl->interactive = interactive;
    // With the box above its child, every pointer event goes to the shield first. Taking focus
    // from the page keeps the keyboard away from it too.
    gtk_event_box_set_above_child(GTK_EVENT_BOX(m_impl->shield), interactive ? FALSE : TRUE);
    gtk_widget_set_can_focus(GTK_WIDGET(m_impl->view), interactive ? TRUE : FALSE);
}

bool WebView::IsInteractive() const { return m_impl->interactive; }

} // namespace QvPlatform::Web
