/*
 * Implements the host over the web core. InitInstance builds a BrowserPage over the object's
 * rectangle and starts the load; the page's load callback runs HandleNavigationCompleted; the
 * factory's operations then drive the page and its view. The class atom and the test override of
 * the installation check live in function-local statics, so both hold for the whole process.
 */
#include "Common/media/BrowserWindowEdge.h"

#include "Platform/Web/WebView.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Window.h"
#include "Utils/Log.h"

#include <webkit2/webkit2.h>

#include <optional>

namespace QvCommon {

using QvUtils::LOGFLAG_MCI;

namespace {

std::optional<bool>& InstalledOverride()
{
    // Empty until a test sets it; while empty the real check runs.
    static std::optional<bool> installed;
    return installed;
}

ATOM& RegisteredAtom()
{
    static ATOM atom = 0;
    return atom;
}

} // namespace

ATOM RegisterBrowserWindowEdgeClass(HINSTANCE instance, const std::wstring& userDataFolder)
{
    // The web context is set up before the atom test, so a later call with a folder still passes
    // it on after the class exists.
    if (!userDataFolder.empty()) QvPlatform::Web::InitWebContext(QvPlatform::WideToUtf8(userDataFolder));
    if (RegisteredAtom()) return RegisteredAtom();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = BrowserFrameProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QvBrowserWindowEdge";
    RegisteredAtom() = RegisterClassW(&windowClass);
    return RegisteredAtom();
}

BrowserWindowEdge::BrowserWindowEdge(ObjectBase* object) : BrowserWindowBase(object) {}

BrowserWindowEdge::~BrowserWindowEdge() = default;

bool BrowserWindowEdge::HasEdgeChromiumInstalled()
{
    // An override set by a test wins over the real check.
    if (InstalledOverride()) return *InstalledOverride();
    const std::string version = std::to_string(webkit_get_major_version()) + "." +
                                std::to_string(webkit_get_minor_version()) + "." +
                                std::to_string(webkit_get_micro_version());
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_MCI, "BrowserWindowEdge::InitInstance::GetAvailableCoreWebView2BrowserVersionString:Version %s",
                       version.c_str());
    // With the engine linked in, the answer is true; the version is only logged.
    return true;
}

void BrowserWindowEdge::OverrideInstalled(bool installed) { InstalledOverride() = installed; }
void BrowserWindowEdge::ClearInstalledOverride() { InstalledOverride().reset(); }

int BrowserWindowEdge::InitInstance(HINSTANCE, HWND parent, const std::wstring& userDataFolder, bool interactive)
{
    // No object: success with no page, so the factory keeps this host.
    if (!Object()) return 1;
    if (!userDataFolder.empty()) QvPlatform::Web::InitWebContext(QvPlatform::WideToUtf8(userDataFolder));
    BrowserPage::Options options;
    options.parent = parent;
    options.rect = PixelRect();
    options.className = L"QvBrowserWindowEdge";
    options.interactive = interactive;
    options.forward = ForwardedClicks::All;
    options.logName = "BrowserWindowEdge";
    // Captures this; the page that calls it back is held in m_page.
    options.onLoadFinished = [this](const QvPlatform::Web::LoadResult& result) { HandleNavigationCompleted(result); };
    m_page = BrowserPage::Create(std::move(options));
    if (!m_page) {
        if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "BrowserWindowEdge::InitInstance::CreateWindowW Failed.");
        return 0;
    }
    // The URL is the one read when the host was made.
    m_page->Load(GetUrl());
    return 1;
}

int BrowserWindowEdge::ExecuteScript(const std::string& script)
{
    if (!m_page) return 0;
    m_page->View().RunScript(script, "BrowserWindowEdge::ExecuteScript");
    return 1;
}

int BrowserWindowEdge::HandleNavigationCompleted(const QvPlatform::Web::LoadResult& result)
{
    if (g_pLog) {
        g_pLog->Write(LOGFLAG_MCI, "BrowserWindowEdge::HandleNavigationCompleted");
        g_pLog->Printf(LOGFLAG_MCI, "BrowserWindowEdge::HandleNavigationCompleted %d %d %I64u", result.success ? 1 : 0,
                       result.errorStatus, result.navigationId);
    }
    // A failed load returns 0 and runs no script.
    return result.success ? ExecuteScript(kScrollScript) : 0;
}

int BrowserWindowEdge::Resume()
{
    if (!m_page) return 0;
    if (m_page->View().IsSuspended() && g_pLog) g_pLog->Write(LOGFLAG_MCI, "BrowserWindowEdge::Resume");
    // The view decides whether the play script runs; the log line marks only a resume after a
    // Suspend.
    m_page->View().Resume(kPlayScript);
    return 1;
}

void BrowserWindowEdge::UpdatePosition()
{
    if (Object() && m_page) m_page->Place(PixelRect());
}

void BrowserWindowEdge::HideBrowser()
{
    if (m_page) m_page->Hide();
}

void BrowserWindowEdge::ShowBrowser()
{
    // Runs before the page check because UpdatePosition tests the page itself.
    UpdatePosition();
    if (!m_page) return;
    m_page->Show();
    Resume();
}

void BrowserWindowEdge::Suspend()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "BrowserWindowEdge::Suspend");
    if (m_page) m_page->View().Suspend();
}

void BrowserWindowEdge::Refresh()
{
    // Without a page or a loaded document RefreshDue answers false and leaves the refresh clock
    // alone.
    if (!RefreshDue(m_page && m_page->View().HasPage())) return;
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "BrowserWindowEdge::Refresh::Reload");
    m_page->View().Reload();
}

} // namespace QvCommon
