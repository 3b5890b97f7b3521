/*
 * Implements the IE-style host as a non-interactive page that loads the object's URL and passes
 * only right clicks on to the player window. The constructor registers the window class and builds
 * the page, and every later method tolerates a missing page. Each finished load hides the
 * scrollbars. A successful load, and each hide, also runs a script that logs the document's
 * elements.
 */
#include "Common/media/BrowserWindow.h"

#include "Platform/Win/Window.h"
#include "Utils/Log.h"

#include <sstream>

namespace QvCommon {

using QvUtils::LOGFLAG_MCI;

// Returns one line per element with its class name, id and tag name. It clicks any element whose
// id is player and adds a clicked line after it.
const char* const BrowserWindow::kIterateElementsScript =
    "(function() {"
    " var lines = [], all = document.all || document.getElementsByTagName('*');"
    " for (var i = 0; i < all.length; ++i) {"
    "  var e = all[i], line = '';"
    "  if (e.className && typeof e.className === 'string') line += 'className: ' + e.className;"
    "  if (e.id) line += ' id: ' + e.id;"
    "  if (e.tagName) line += ' tagName: ' + e.tagName;"
    "  lines.push(line);"
    "  if (e.id === 'player') { e.click(); lines.push('clicked'); }"
    " }"
    " return lines.join('\\n');"
    "})()";

namespace {

constexpr wchar_t kWindowClass[] = L"QvBrowserWindow";

bool RegisterWindowClass()
{
    // Registration runs once per process. A failed result is cached too and never retried, and the
    // default frame maker then yields no frame.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = BrowserFrameProcedure;
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

} // namespace

BrowserWindow::BrowserWindow(HWND parent, ObjectBase* object) : BrowserWindowBase(object)
{
    // Without an object no page is made and the window stays empty.
    if (!Object()) return;
    RegisterWindowClass();
    BrowserPage::Options options;
    options.parent = parent;
    options.rect = PixelRect();
    options.className = kWindowClass;
    options.interactive = false;
    options.forward = ForwardedClicks::RightOnly;
    options.logName = "BrowserWindow";
    options.onLoadFinished = [this](const QvPlatform::Web::LoadResult& result) { OnLoadFinished(result); };
    m_page = BrowserPage::Create(std::move(options));
    if (!m_page) {
        // The window stays empty, as when the control cannot be created.
        if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "BrowserWindow::OnCreate::CreateControlEx failed");
        return;
    }
    m_page->Load(GetUrl());
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::OnLoadFinished(const QvPlatform::Web::LoadResult& result)
{
    // Every finished download of the document, then the completed document.
    HideScrollbars();
    // Scrollbars are hidden after every ended load, but the element dump runs only after a
    // successful one.
    if (result.success) IterateElements();
}

void BrowserWindow::HideScrollbars()
{
    if (m_page) m_page->View().RunScript(kHideScrollbarsScript, "BrowserWindow::HideScrollbars");
}

void BrowserWindow::IterateElements()
{
    if (!m_page) return;
    m_page->View().RunScript(kIterateElementsScript, "BrowserWindow::IterateElements",
                             [](const std::optional<std::string>& dump) {
                                 // With no result or no log nothing is written. Clicked lines go
                                 // to the MCI log and all other lines to debug output.
                                 if (!dump || !g_pLog) return;
                                 std::istringstream lines(*dump);
                                 for (std::string line; std::getline(lines, line);) {
                                     if (line == "clicked")
                                         g_pLog->Write(LOGFLAG_MCI, "BrowserWindow::IterateElements: clicked \"player\"");
                                     else
                                         g_pLog->DebugPrintf("%s\n", line.c_str());
                                 }
                             });
}

void BrowserWindow::UpdatePosition()
{
    if (Object() && m_page) m_page->Place(PixelRect());
}

void BrowserWindow::HideBrowser()
{
    // The element dump runs before the page is hidden.
    IterateElements();
    if (m_page) m_page->Hide();
}

void BrowserWindow::ShowBrowser()
{
    // The page is placed at the object's current rectangle before it is shown.
    UpdatePosition();
    if (m_page) m_page->Show();
}

void BrowserWindow::Suspend()
{
    // Nothing is paused: the view keeps running, and only the log records the call.
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "BrowserWindow::Suspend: the page keeps running while hidden");
}

void BrowserWindow::Refresh()
{
    // The reload is skipped unless RefreshDue agrees, given whether a page with loaded content
    // exists.
    if (!RefreshDue(m_page && m_page->View().HasPage())) return;
    if (g_pLog) g_pLog->Write("BrowserWindow::Refresh");
    m_page->View().Reload();
}

} // namespace QvCommon
