// The one log line with which a service that does not exist yet says so.
#pragma once

#include "Utils/Log.h"

#include <atomic>

namespace QvLumivue {

// Writes the text the first time the flag is passed.
inline void LogStandInOnce(std::atomic<bool>& logged, const char* text)
{
    if (logged.exchange(true)) return;
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_ALWAYS, text);
}

} // namespace QvLumivue
