/*
 * Builds a web page inside a child frame window and routes button presses on that window back to
 * the player window. Create makes the frame through the replaceable maker, then the web view, and
 * puts the view's widget into the frame. It then records the frame's window in a process-wide map
 * so that the shared window procedure can find the page for a press. Pressed and OnClick turn a
 * press into a posted button message at the parent, chosen by ForwardedMessage. The destructor
 * removes the map entry.
 */
#include "Common/media/BrowserPage.h"

#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <glib.h>

#include <unordered_map>

namespace QvCommon {

namespace {

// The pages of the child windows, for the clicks the windows receive.
std::unordered_map<HWND, BrowserPage*>& FramePages()
{
    // Keyed by frame window; an entry lives from a successful Create until the page's destructor,
    // and presses on windows missing from it are dropped.
    static std::unordered_map<HWND, BrowserPage*> pages;
    return pages;
}

BrowserFrameMaker& Maker()
{
    // An empty maker means the default child window made in MakeFrame.
    static BrowserFrameMaker maker;
    return maker;
}

// A child window of the window layer holding the page's widget.
class ChildWindowFrame : public BrowserFrame {
public:
    explicit ChildWindowFrame(HWND window) : m_window(window) {}
    // IsWindow skips the destroy when the window already went with its parent.
    ~ChildWindowFrame() override
    {
        // A child is destroyed with its parent; then there is nothing left to do.
        if (IsWindow(m_window)) DestroyWindow(m_window);
    }
    bool Put(void* widget) override { return QvPlatform::PutWidget(m_window, widget); }
    HWND Window() const override { return m_window; }
    void Place(const RECT& rect) override
    {
        // RECT holds edges, so width and height are differences: {10, 20, 110, 70} gives a 100 by
        // 50 window at 10, 20.
        MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
    void Show(bool shown) override { ShowWindow(m_window, shown ? SW_SHOWNORMAL : SW_HIDE); }

private:
    HWND m_window;
};

std::unique_ptr<BrowserFrame> MakeFrame(HWND parent, const RECT& rect, const wchar_t* className)
{
    // A set maker wins over the default. A null CreateWindowExW result, as with an unregistered
    // class, gives no frame.
    if (Maker()) return Maker()(parent, rect, className);
    const HWND window = CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                        nullptr, nullptr, nullptr);
    if (!window) return nullptr;
    return std::make_unique<ChildWindowFrame>(window);
}

} // namespace

void SetBrowserFrameMaker(BrowserFrameMaker maker) { Maker() = std::move(maker); }

LRESULT BrowserFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Over a shown page its view or its shield takes the presses; one that
    // reaches the window itself (a page not shown yet) goes on as the
    // shield would pass it.
    if (message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN) {
        const auto found = FramePages().find(window);
        if (found != FramePages().end()) {
            // Buttons are numbered 1 left, 2 middle and 3 right, the numbering ForwardedMessage
            // expects.
            const int button = message == WM_LBUTTONDOWN ? 1 : message == WM_MBUTTONDOWN ? 2 : 3;
            // The coordinates go through short so that points left of or above the window stay
            // negative.
            found->second->Pressed(button, static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                                   static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
        }
        // Presses are consumed even when no page owns the window, so DefWindowProcW never sees
        // them.
        return 0;
    }
    // The page draws itself: the window only has GTK draw it again.
    if (message == WM_PAINT) {
        // Validating stops Windows from sending WM_PAINT again for the same area.
        ValidateRect(window, nullptr);
        QvPlatform::QueueRedraw(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

BrowserPage::BrowserPage(Options options) : m_options(std::move(options)) {}

std::unique_ptr<BrowserPage> BrowserPage::Create(Options options)
{
    std::unique_ptr<BrowserPage> page(new BrowserPage(std::move(options)));
    page->m_frame = MakeFrame(page->m_options.parent, page->m_options.rect, page->m_options.className);
    if (!page->m_frame) return nullptr;

    QvPlatform::Web::ViewOptions view;
    view.interactive = page->m_options.interactive;
    // The callbacks keep this raw pointer, which stays fixed because the page is heap-allocated
    // and handed on only as a unique_ptr.
    BrowserPage* self = page.get();
    view.onClick = [self](int button, int x, int y) { self->OnClick(button, x, y); };
    view.onLoadFinished = [self](const QvPlatform::Web::LoadResult& result) {
        // Every ended load is counted, successful or not, before the host's own handler runs.
        ++self->m_finishedLoads;
        if (self->m_options.onLoadFinished) self->m_options.onLoadFinished(result);
    };
    view.log = [name = page->m_options.logName](const std::string& line) {
        if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_MCI, "%s: %s", name.c_str(), line.c_str());
    };
    page->m_view = std::make_unique<QvPlatform::Web::WebView>(std::move(view));
    if (!page->m_frame->Put(page->m_view->Widget())) return nullptr;
    // The map entry is made only after Put succeeded, so a Create that returns null never leaves
    // one behind.
    if (const HWND window = page->m_frame->Window()) FramePages()[window] = self;
    page->m_frame->Place(page->m_options.rect);
    page->m_frame->Show(true);
    return page;
}

std::string BrowserPage::AddressOf(const std::wstring& url)
{
    const std::string text = QvPlatform::WideToUtf8(url);
    if (!text.empty() && text[0] == '/' && QvPlatform::Web::SchemeOf(text).empty()) {
        gchar* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
        std::string result = uri ? uri : text;
        g_free(uri);
        return result;
    }
    return text;
}

void BrowserPage::Load(const std::wstring& url) { m_view->Load(AddressOf(url)); }

void BrowserPage::Place(const RECT& rect)
{
    // The stored rect is the origin OnClick adds to page points, so it must follow every move.
    m_options.rect = rect;
    m_frame->Place(rect);
}

void BrowserPage::Show()
{
    m_frame->Show(true);
    m_view->Show();
}

void BrowserPage::Hide()
{
    m_view->Hide();
    m_frame->Show(false);
}

UINT BrowserPage::ForwardedMessage(ForwardedClicks forward, int button)
{
    switch (button) {
    case 1:
        // Left and middle presses reach the parent only with All. A right press passes with either
        // setting, and unknown buttons map to 0.
        return forward == ForwardedClicks::All ? WM_LBUTTONDOWN : 0;
    case 2:
        return forward == ForwardedClicks::All ? WM_MBUTTONDOWN : 0;
    case 3:
        return WM_RBUTTONDOWN;
    default:
        return 0;
    }
}

BrowserPage::~BrowserPage()
{
    if (m_frame && m_frame->Window()) FramePages().erase(m_frame->Window());
}

void BrowserPage::Pressed(int button, int x, int y) const
{
    // An interactive view takes its own input, so presses are forwarded only when there is no view
    // or it is not interactive.
    if (!m_view || !m_view->IsInteractive()) OnClick(button, x, y);
}

void BrowserPage::OnClick(int button, int x, int y) const
{
    const UINT message = ForwardedMessage(m_options.forward, button);
    if (!message || !m_options.parent) return;
    const WPARAM keys = message == WM_LBUTTONDOWN ? MK_LBUTTON : message == WM_RBUTTONDOWN ? MK_RBUTTON : MK_MBUTTON;
    // Page points become parent client points by adding the page's origin: with rect left 100 and
    // top 50, a press at 10, 5 is posted at 110, 55.
    const short px = static_cast<short>(m_options.rect.left + x);
    const short py = static_cast<short>(m_options.rect.top + y);
    // The message is posted, not sent, so the parent handles it after the current message returns.
    PostMessageW(m_options.parent, message, keys, static_cast<LPARAM>(MAKELPARAM_OF(px, py)));
}

} // namespace QvCommon
