// What both web hosts are made of: a frame, the child window of the player
// window that lies over the object's rectangle, holding one web view of the
// web core (Platform/Web). The page takes input only when interactive;
// otherwise the view's shield hands each button press here, and the clicks
// the host passes on reach the player window as button messages at the
// point mapped into the player window's client coordinates (as clicks on a
// disabled child window do).
#pragma once

#include "Platform/Web/WebView.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace QvCommon {

// The window a page lies in. Made by the frame maker; the default maker
// makes a child window of the window layer.
class BrowserFrame {
public:
    // Makes the widget (a GtkWidget*) fill the frame; false when the frame
    // cannot hold it.
    virtual bool Put(void* widget) = 0;
    // Moves the frame to the rectangle (the parent's client coordinates).
    virtual void Place(const RECT& rect) = 0;
    virtual void Show(bool shown) = 0;
    // The child window, when the frame is one.
    virtual HWND Window() const { return nullptr; }
    virtual ~BrowserFrame() = default;
};

using BrowserFrameMaker =
    std::function<std::unique_ptr<BrowserFrame>(HWND parent, const RECT& rect, const wchar_t* className)>;
// Replaces the frame maker (tests); an empty function restores the default,
// which makes a child window of the registered class under the parent
// (WS_CHILD | WS_VISIBLE) and puts the page's widget into it; no frame when
// the class is not registered or the window holds no widgets.
void SetBrowserFrameMaker(BrowserFrameMaker maker);
// The window procedure of the hosts' window classes.
LRESULT BrowserFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Which button presses on a non-interactive page reach the player window.
enum class ForwardedClicks {
    All,        // every button, as a disabled child window passes them on
    RightOnly,  // the right button; the others are swallowed
};

class BrowserPage {
public:
    struct Options {
        HWND parent = nullptr;
        RECT rect{0, 0, 0, 0};
        const wchar_t* className = L"";
        bool interactive = false;
        ForwardedClicks forward = ForwardedClicks::All;
        std::function<void(const QvPlatform::Web::LoadResult&)> onLoadFinished;
        // The log's name for the page's lines ("BrowserWindowEdge").
        std::string logName;
    };

    // Null when the frame cannot be made or cannot hold the view.
    static std::unique_ptr<BrowserPage> Create(Options options);
    ~BrowserPage();
    BrowserPage(const BrowserPage&) = delete;
    BrowserPage& operator=(const BrowserPage&) = delete;

    // A button press the frame's window received at its client point: passed
    // on as the host says unless the page takes input itself.
    void Pressed(int button, int x, int y) const;

    // The URL of the browser content as the view loads it: an address with a
    // scheme as written, an absolute path as a file address.
    static std::string AddressOf(const std::wstring& url);

    void Load(const std::wstring& url);
    void Place(const RECT& rect);
    void Show();
    void Hide();
    const RECT& Rect() const { return m_options.rect; }
    QvPlatform::Web::WebView& View() { return *m_view; }
    // Loads that have ended, successful or not.
    std::uint64_t FinishedLoads() const { return m_finishedLoads; }

    // A button press at the page's point: the message it becomes at the
    // player window (0 when the host passes it on to nobody).
    static UINT ForwardedMessage(ForwardedClicks forward, int button);

private:
    explicit BrowserPage(Options options);
    void OnClick(int button, int x, int y) const;

    Options m_options;
    std::unique_ptr<BrowserFrame> m_frame;
    std::unique_ptr<QvPlatform::Web::WebView> m_view;
    std::uint64_t m_finishedLoads = 0;
};

} // namespace QvCommon
