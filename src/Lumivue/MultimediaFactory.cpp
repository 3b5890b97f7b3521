#include "Lumivue/MultimediaFactory.h"

#include "Lumivue/StandInLog.h"

namespace QvCommon {

namespace {
std::atomic<bool> g_logged{false};
}

void NoMediaFactory::Initialize(std::shared_ptr<QvLib::ICacheLocator>)
{
    QvLumivue::LogStandInOnce(g_logged, "MultimediaFactory: no media hosts; media and web content are not played");
}

void NoMediaFactory::SetWindow(HWND) {}

bool NoMediaFactory::IsFinished(HWND, WPARAM, LPARAM)
{
    // Nothing plays, so no notification reports the end of a slide's media.
    return false;
}

bool NoMediaFactory::AllMediaFinished()
{
    return true;
}

void NoMediaFactory::SetMute(bool muted)
{
    m_muted = muted;
}

} // namespace QvCommon
