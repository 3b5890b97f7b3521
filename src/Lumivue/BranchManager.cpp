#include "Lumivue/BranchManager.h"

#include "Lib/model/ObjectBase.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/Log.h"

namespace QvLib {

void LoggingBranchManager::BranchByChannelId(HWND, bool screensaver, QvCommon::ObjectBase&, const ChannelModel*)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, "BranchManager: object branch not run (screensaver %d)", screensaver ? 1 : 0);
}

void LoggingBranchManager::HandlePostBranch(HWND, QvCommon::ObjectBase&)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_ALWAYS, "BranchManager: post branch not run");
}

void LoggingBranchManager::Branch(HWND, bool, const CStringW& link, int launchOption, bool closeAfter)
{
    if (link.IsEmpty()) return;
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, L"BranchManager: link '%s' not opened (option %d, close after %d)",
                       static_cast<const wchar_t*>(link), launchOption, closeAfter ? 1 : 0);
}

void LoggingBranchManager::HandleHiddenBranches(QvCommon::Slide& slide)
{
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, L"BranchManager: hidden branches of slide '%s' not run",
                       static_cast<const wchar_t*>(slide.GetName()));
}

} // namespace QvLib
