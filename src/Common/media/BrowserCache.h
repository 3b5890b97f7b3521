// The web-content side of the multimedia factory: the cache of the hosts of
// slide objects, which it creates, shows again, hides, suspends, refreshes,
// moves and releases as slides change.
//
// Rules every caller can rely on:
// - Only hosts of global objects are found again: a global object's identity
//   is its name followed directly by its URL, compared exactly, first match
//   in cache order. Hosts of other objects live until a cache operation
//   drops them.
// - The Edge host is used while the settings ask for it and it is
//   available; one failed start (logged) makes every later host an IE host.
// - The configured proxy goes to the web session once per process, before
//   the first page; never to the desktop's settings; the log names it
//   without user information. No proxy: nothing is set.
// - UI thread only.
#pragma once

#include "Common/media/BrowserWindowBase.h"
#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QvCommon {

class ObjectBase;

using BrowserHost = std::shared_ptr<BrowserWindowBase>;
using BrowserObjects = std::vector<std::shared_ptr<ObjectBase>>;

// How hosts are made; tests hand in fakes.
struct BrowserHostMakers {
    // The web engine can show pages in the Edge host.
    std::function<bool()> edgeInstalled;
    // Registers the Edge host's window class and makes the web context over
    // the user data folder.
    std::function<void(HINSTANCE instance, const std::wstring& userDataFolder)> registerEdge;
    // A started Edge host, or null when its start failed.
    std::function<BrowserHost(HINSTANCE instance, HWND window, ObjectBase* object, const std::wstring& userDataFolder,
                              bool interactive)>
        edge;
    std::function<BrowserHost(HWND window, ObjectBase* object)> ie;
    // Hands the proxy to the web session; false when one was set already.
    std::function<bool(const std::string& proxy)> setProxy;
};

// The hosts of Platform/Web.
BrowserHostMakers WebBrowserHosts();

class BrowserCache {
public:
    explicit BrowserCache(HINSTANCE instance, BrowserHostMakers makers = WebBrowserHosts());

    // The settings' part: Edge available := installed; with useEdge and
    // Edge available, the Edge class is registered over the folder.
    void Configure(bool useEdge, bool interactive, const std::wstring& userDataFolder);
    bool IsConfigured() const { return m_configured; }
    bool IsEdgeAvailable() const { return m_edgeAvailable; }

    // Starts or shows again the object's web content; proxy is the
    // configured one (may be empty), userAgent only for the log.
    void StartBrowser(HWND window, ObjectBase* object, const std::wstring& proxy, const std::wstring& userAgent);
    // The host a global object finds; null for any other object.
    BrowserHost Find(const ObjectBase& object) const;

    // A slide change: the cached global hosts the new slide's display
    // objects do not use are hidden and suspended; only global hosts stay.
    void HideUnusedBrowsers(const BrowserObjects* newDisplayObjects);
    // The timer's clean-up: the non-global hosts, then the hosts the display
    // objects find (one per object that finds it); unused global hosts go.
    void CleanupCachedBrowsers(const BrowserObjects* displayObjects);
    // After a new channel was read: the cached global hosts that no object
    // of the slides finds lose their object. The cache is unchanged.
    void ReleaseUnusedGlobalBrowsers(const std::vector<const BrowserObjects*>& slidesObjects);
    void RefreshBrowsers();
    void UpdatePositions();
    void ReleaseAll();

    const std::vector<BrowserHost>& Hosts() const { return m_hosts; }

private:
    HINSTANCE m_instance;
    BrowserHostMakers m_makers;
    std::vector<BrowserHost> m_hosts;
    bool m_configured = false;
    bool m_useEdge = false;
    bool m_interactive = false;
    bool m_edgeAvailable = false;
    std::wstring m_userDataFolder;
};

} // namespace QvCommon
