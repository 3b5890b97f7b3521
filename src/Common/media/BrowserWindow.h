// The web host that stands for the older embedded browser control: a page of
// the web core in a child window of class "QvBrowserWindow" over the
// object's rectangle. It never takes input: a right click goes on to the player
// window at the mapped point, other clicks are swallowed. Script dialogs are
// suppressed (the control's silent mode). After every finished load the
// scroll bars of the document element and the body are hidden; after a
// successful load, and each time the window is hidden, every element whose
// id is exactly "player" is clicked (each click logged; the element dump
// goes to the debug output only).
#pragma once

#include "Common/media/BrowserPage.h"
#include "Common/media/BrowserWindowBase.h"

#include <memory>

namespace QvCommon {

class BrowserWindow : public BrowserWindowBase {
public:
    static constexpr const char* kHideScrollbarsScript =
        "document.documentElement.style.overflow='hidden';"
        "if (document.body) document.body.style.overflow='hidden';";
    // Clicks the "player" elements; the result is the dump, one line per
    // element, with "clicked" lines for the clicks.
    static const char* const kIterateElementsScript;

    // With an object, makes the window over the object's rectangle and
    // navigates to the URL; without one, nothing is made.
    BrowserWindow(HWND parent, ObjectBase* object);
    ~BrowserWindow() override;

    void HideScrollbars();
    void IterateElements();

    void UpdatePosition() override;
    // IterateElements, then hides the window.
    void HideBrowser() override;
    void ShowBrowser() override;
    // The control's Quit: nothing to do here beyond the log line.
    void Suspend() override;
    void Refresh() override;

    BrowserPage* Page() const { return m_page.get(); }

private:
    void OnLoadFinished(const QvPlatform::Web::LoadResult& result);

    std::unique_ptr<BrowserPage> m_page;
};

} // namespace QvCommon
