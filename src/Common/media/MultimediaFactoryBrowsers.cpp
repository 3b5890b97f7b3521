// The web-content side of the multimedia factory, over its browser cache
// (Common/media/BrowserCache.h).
#include "Common/media/MultimediaFactory.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <filesystem>

namespace QvCommon {

void MultimediaFactory::UseBrowserHostMakers(BrowserHostMakers makers)
{
    // Replacing the cache destroys the old one with its hosts. The new one is unconfigured until
    // ConfigureBrowsers runs, which is why this must come before SetSettings.
    m_browsers = std::make_unique<BrowserCache>(m_instance, std::move(makers));
}

void MultimediaFactory::ConfigureBrowsers()
{
    // Without settings the cache keeps whatever configuration it already had.
    if (!m_settings) return;
    const QvUtils::GeneralSettingsManager& general = m_settings->GetGeneralSettingsManager();
    std::filesystem::path folder = general.GetProgramDataFolder();
    // The screensaver runs beside the player: each keeps its own browser data.
    if (m_globals.IsScreenSaver) folder /= "Screensaver";
    m_browsers->Configure(general.GetUseEdgeChromium(), general.GetBrowserIsInteractive(), folder.wstring());
}

void MultimediaFactory::StartBrowser(HWND window, ObjectBase* object)
{
    // With no settings the hosts get an empty user agent; the proxy always comes from the globals.
    const std::wstring userAgent = m_settings ? m_settings->GetGeneralSettingsManager().GetUserAgentString() : L"";
    m_browsers->StartBrowser(window, object, m_globals.Proxy, userAgent);
}

void MultimediaFactory::RefreshBrowsers() { m_browsers->RefreshBrowsers(); }

void MultimediaFactory::CleanupCachedBrowsers(const Slide* current)
{
    // A null slide hands the cache a null list rather than an empty one.
    m_browsers->CleanupCachedBrowsers(current ? &current->GetDisplayObjects() : nullptr);
}

void MultimediaFactory::ReleaseUnusedGlobalBrowsers(const ChannelModel& channel)
{
    std::vector<const BrowserObjects*> objects;
    // Every object of each non-null slide is gathered, not only the displayed ones, and the cache
    // checks its global hosts against that list.
    for (const auto& slide : channel.GetSlides())
        if (slide) objects.push_back(&slide->GetAllObjects());
    m_browsers->ReleaseUnusedGlobalBrowsers(objects);
}

void MultimediaFactory::StartBrowsersOfSlide(HWND window, bool start, const Slide* slide)
{
    // A false start or a null slide starts nothing. Otherwise each non-null display object goes
    // through StartBrowser, the same path StartMedia ends in.
    if (!slide || !start) return;
    for (const auto& object : slide->GetDisplayObjects())
        if (object) StartBrowser(window, object.get());
}

void MultimediaFactory::HideUnusedBrowsers(const Slide* slide)
{
    m_browsers->HideUnusedBrowsers(slide ? &slide->GetDisplayObjects() : nullptr);
}

void MultimediaFactory::UpdateBrowserPositions() { m_browsers->UpdatePositions(); }

void MultimediaFactory::ReleaseAllBrowsers() { m_browsers->ReleaseAll(); }

} // namespace QvCommon
