// The web host that stands for the Chromium-based browser control: a page of
// the web core in a child window of class "QvBrowserWindowEdge" over the
// object's rectangle. The view is made at once in InitInstance, so a host
// that cannot make it fails there (0) and the factory falls back to the
// other host; there is no half-made host with a blank page. The page takes
// input when BrowserIsInteractive is set; otherwise every click goes on to
// the player window. After every successful load the scroll bars are
// hidden; a page shown again after a Suspend has its video and audio
// elements started again.
#pragma once

#include "Common/media/BrowserPage.h"
#include "Common/media/BrowserWindowBase.h"

#include <memory>
#include <string>

namespace QvCommon {

class BrowserWindowEdge : public BrowserWindowBase {
public:
    static constexpr const char* kScrollScript = "document.querySelector('body').style.overflow='hidden'";
    static constexpr const char* kPlayScript =
        "var videos = document.querySelectorAll('video'), audios = document.querySelectorAll('audio');"
        "[] .forEach.call(videos, function(video) { video.play();}); "
        "[] .forEach.call(audios, function(audio) { audio.play();});";

    explicit BrowserWindowEdge(ObjectBase* object);
    ~BrowserWindowEdge() override;

    // Makes the window and the view and starts the navigation: 1 on
    // success (also without an object, when nothing is made), 0 when the
    // window or the view cannot be made. The web context is made over the
    // user data folder unless it exists.
    int InitInstance(HINSTANCE instance, HWND parent, const std::wstring& userDataFolder, bool interactive);
    // True: the web engine is linked in. Tests can turn it off.
    static bool HasEdgeChromiumInstalled();
    static void OverrideInstalled(bool installed);
    static void ClearInstalledOverride();

    // Runs the script; 0 when there is no view, else 1. The result is only
    // logged.
    int ExecuteScript(const std::string& script);
    // Unmutes a page; after a Suspend also runs the play script. 0 without
    // a view, 1 otherwise.
    int Resume();

    void UpdatePosition() override;
    void HideBrowser() override;
    void ShowBrowser() override;
    void Suspend() override;
    void Refresh() override;

    // The end of a navigation: logged; the scroll bars hidden after a
    // successful one. Returns 1 when the script was started, else 0.
    int HandleNavigationCompleted(const QvPlatform::Web::LoadResult& result);

    BrowserPage* Page() const { return m_page.get(); }

private:
    std::unique_ptr<BrowserPage> m_page;
};

// Registers the window class "QvBrowserWindowEdge" once per process and
// makes the web context over the folder; returns the class's atom (the
// existing one on later calls).
ATOM RegisterBrowserWindowEdgeClass(HINSTANCE instance, const std::wstring& userDataFolder = {});

} // namespace QvCommon
