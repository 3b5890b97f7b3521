/*
 * Keeps the web hosts of slide objects and decides, for each object, whether an existing host is
 * shown again or a new Edge or IE host is made through the injected makers. Configure fixes the
 * Edge settings that StartBrowser uses. Until Configure runs, no proxy is set and only IE hosts
 * are made. Lookups go through Find, which matches only global objects, by name followed by URL.
 * The slide-change methods rebuild or trim m_hosts around the hosts those lookups return.
 */
#include "Common/media/BrowserCache.h"

#include "Common/media/BrowserWindow.h"
#include "Common/media/BrowserWindowEdge.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ObjectBase.h"
#include "Platform/Web/WebView.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>

namespace QvCommon {

using QvUtils::LOGFLAG_MCI;

namespace {

// The object's browser URL; empty without browser content or with empty content.
std::wstring UrlOf(const ObjectBase& object)
{
    // A missing browser part, missing content and empty content all give the empty string, which
    // callers treat as no web content.
    const BrowserPart* part = object.GetBrowserPart();
    const auto content = part ? part->GetContent() : nullptr;
    if (!content || content->IsEmpty()) return {};
    return std::wstring(content->GetSourceText().GetString());
}

// shared_ptr equality compares the stored pointers, so this asks whether that very host is in the
// list, not an equal one.
bool Contains(const std::vector<BrowserHost>& hosts, const BrowserHost& host)
{
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// The result keeps cache order and shares its hosts with the input.
std::vector<BrowserHost> GlobalHosts(const std::vector<BrowserHost>& hosts)
{
    std::vector<BrowserHost> globals;
    std::copy_if(hosts.begin(), hosts.end(), std::back_inserter(globals),
                 [](const BrowserHost& host) { return host->IsGlobal(); });
    return globals;
}

} // namespace

BrowserHostMakers WebBrowserHosts()
{
    BrowserHostMakers makers;
    makers.edgeInstalled = [] { return BrowserWindowEdge::HasEdgeChromiumInstalled(); };
    makers.registerEdge = [](HINSTANCE instance, const std::wstring& folder) {
        RegisterBrowserWindowEdgeClass(instance, folder);
    };
    makers.edge = [](HINSTANCE instance, HWND window, ObjectBase* object, const std::wstring& folder,
                     bool interactive) -> BrowserHost {
        auto host = std::make_shared<BrowserWindowEdge>(object);
        // InitInstance must return exactly 1; any other value drops the new host and reports the
        // failed start as null.
        if (host->InitInstance(instance, window, folder, interactive) != 1) return nullptr;
        return host;
    };
    // The IE host has no failure path here: StartBrowser always caches what this returns.
    makers.ie = [](HWND window, ObjectBase* object) -> BrowserHost {
        return std::make_shared<BrowserWindow>(window, object);
    };
    makers.setProxy = [](const std::string& proxy) { return QvPlatform::Web::SetSessionProxy(proxy); };
    return makers;
}

BrowserCache::BrowserCache(HINSTANCE instance, BrowserHostMakers makers) : m_instance(instance), m_makers(std::move(makers)) {}

void BrowserCache::Configure(bool useEdge, bool interactive, const std::wstring& userDataFolder)
{
    // m_edgeAvailable is read again from the installation on every call, so a later Configure can
    // turn Edge back on after a failed start turned it off.
    m_configured = true;
    m_useEdge = useEdge;
    m_interactive = interactive;
    m_userDataFolder = userDataFolder;
    m_edgeAvailable = m_makers.edgeInstalled();
    if (m_useEdge && m_edgeAvailable) m_makers.registerEdge(m_instance, m_userDataFolder);
}

BrowserHost BrowserCache::Find(const ObjectBase& object) const
{
    // Non-global objects never match, so their hosts are never shown again and each StartBrowser
    // for them makes a new host.
    if (!object.IsGlobal()) return nullptr;
    const std::wstring url = UrlOf(object);
    if (url.empty()) return nullptr;
    const std::wstring id = std::wstring(object.GetName().GetString()) + url;
    for (const BrowserHost& host : m_hosts)
        if (host->GetId() == id) return host;
    return nullptr;
}

void BrowserCache::StartBrowser(HWND window, ObjectBase* object, const std::wstring& proxy, const std::wstring& userAgent)
{
    if (m_configured && !proxy.empty()) {
        // Once per process, for the browser session only.
        const std::string address = QvPlatform::WideToUtf8(proxy);
        // The line is logged only when setProxy reports that it set the proxy, so later calls that
        // pass a proxy log nothing.
        if (m_makers.setProxy(address) && g_pLog)
            g_pLog->Printf(LOGFLAG_MCI, "MultimediaFactory::StartBrowser(\"%ls\", \"%d\", \"%s\", 0, 0)", userAgent.c_str(), 3,
                           QvUtils::StripUrlUserInfo(address).c_str());
    }
    // Nothing is made for a null object or one without a URL, but the proxy step above has still
    // run.
    if (!object || UrlOf(*object).empty()) return;
    // A reused host is given this object before it is shown, and no new host is cached.
    if (const BrowserHost found = Find(*object)) {
        found->SetObject(object);
        found->ShowBrowser();
        return;
    }
    if (m_configured && m_useEdge && m_edgeAvailable) {
        if (BrowserHost host = m_makers.edge(m_instance, window, object, m_userDataFolder, m_interactive)) {
            m_hosts.push_back(std::move(host));
            return;
        }
        // A failed Edge start turns Edge off until the next Configure and falls through, so this
        // same object gets an IE host.
        if (g_pLog) g_pLog->Write("Failed to start Edge Chromium Browser. Check if Edge is installed.");
        m_edgeAvailable = false;
    }
    m_hosts.push_back(m_makers.ie(window, object));
}

void BrowserCache::HideUnusedBrowsers(const BrowserObjects* newDisplayObjects)
{
    // Find below still searches the old m_hosts, so the lookups see every host until the
    // assignment at the end.
    std::vector<BrowserHost> globals = GlobalHosts(m_hosts);
    std::vector<BrowserHost> used;
    if (newDisplayObjects)
        for (const auto& object : *newDisplayObjects)
            if (object)
                if (BrowserHost host = Find(*object)) used.push_back(std::move(host));
    for (const BrowserHost& host : globals) {
        if (Contains(used, host)) continue;
        host->HideBrowser();
        host->Suspend();
    }
    // Non-global hosts leave the cache here whether or not they are in use; used global hosts keep
    // their shown state.
    m_hosts = std::move(globals);
}

void BrowserCache::CleanupCachedBrowsers(const BrowserObjects* displayObjects)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "MultimediaFactory::CleanupCachedBrowsers");
    std::vector<BrowserHost> kept;
    std::copy_if(m_hosts.begin(), m_hosts.end(), std::back_inserter(kept),
                 [](const BrowserHost& host) { return !host->IsGlobal(); });
    if (displayObjects)
        for (const auto& object : *displayObjects)
            if (object)
                if (BrowserHost host = Find(*object)) kept.push_back(std::move(host));
    m_hosts = std::move(kept);
}

void BrowserCache::ReleaseUnusedGlobalBrowsers(const std::vector<const BrowserObjects*>& slidesObjects)
{
    const std::vector<BrowserHost> globals = GlobalHosts(m_hosts);
    std::vector<BrowserHost> used;
    for (const BrowserObjects* objects : slidesObjects)
        if (objects)
            for (const auto& object : *objects)
                if (object)
                    if (BrowserHost host = Find(*object)) used.push_back(std::move(host));
    // Unused global hosts lose their object but stay in the cache, hidden or shown as they were.
    for (const BrowserHost& host : globals)
        if (!Contains(used, host)) host->SetObject(nullptr);
}

void BrowserCache::RefreshBrowsers()
{
    for (const BrowserHost& host : m_hosts) host->Refresh();
}

void BrowserCache::UpdatePositions()
{
    for (const BrowserHost& host : m_hosts) host->UpdatePosition();
}

// Hosts are only dropped from the cache; nothing is hidden or suspended here first.
void BrowserCache::ReleaseAll() { m_hosts.clear(); }

} // namespace QvCommon
