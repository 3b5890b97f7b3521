// The web-content side of the multimedia factory. No web-content hosts
// exist yet: every operation logs once that web pages are not shown, and
// does nothing.
#include "Common/media/MultimediaFactory.h"

#include "Utils/Log.h"

namespace QvCommon {

void MultimediaFactory::LogNoBrowsers()
{
    if (m_loggedNoBrowsers) return;
    m_loggedNoBrowsers = true;
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, "MultimediaFactory: no web-content hosts; web pages are not shown");
}

void MultimediaFactory::StartBrowser(HWND, ObjectBase*) { LogNoBrowsers(); }

void MultimediaFactory::RefreshBrowsers() { LogNoBrowsers(); }

void MultimediaFactory::CleanupCachedBrowsers(const Slide*)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, "MultimediaFactory::CleanupCachedBrowsers");
    LogNoBrowsers();
}

void MultimediaFactory::ReleaseUnusedGlobalBrowsers(const ChannelModel&) { LogNoBrowsers(); }

void MultimediaFactory::StartBrowsersOfSlide(HWND, bool, const Slide*) { LogNoBrowsers(); }

void MultimediaFactory::HideUnusedBrowsers(const Slide*) { LogNoBrowsers(); }

void MultimediaFactory::UpdateBrowserPositions() { LogNoBrowsers(); }

void MultimediaFactory::ReleaseAllBrowsers() {}

} // namespace QvCommon
