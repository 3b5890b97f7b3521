#include "Lumivue/PerUserStore.h"

#include "Lumivue/StandInLog.h"

namespace QvCommon {

namespace {
std::atomic<bool> g_logged{false};
}

void NoUserStore::Open(const CStringW&, ULONGLONG)
{
    QvLumivue::LogStandInOnce(g_logged, "QvInfoManager: no per-user store; no current user");
}

} // namespace QvCommon
