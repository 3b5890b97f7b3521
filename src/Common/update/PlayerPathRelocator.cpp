#include "Common/update/PlayerPathRelocator.h"

#include "Common/update/PlayerEngine.h"
#include "Utils/PathUtils.h"

namespace QvCommon {

using QvLib::ReferenceScope;

PlayerPathRelocator::PlayerPathRelocator(IPlayerEngine* engine, CStringA baseLocation)
    : m_engine(engine), m_baseLocation(std::move(baseLocation)),
      m_scope(QvLib::IsRemoteAddress(CStringW(m_baseLocation)) ? ReferenceScope::Confined : ReferenceScope::Local)
{
}

CStringW PlayerPathRelocator::Lookup(const CStringW& path, bool subchannel)
{
    CStringA local;
    if (!m_engine->GetLocalChannelFile(CStringA(path).GetString(), m_baseLocation.GetString(), local, subchannel))
        return CStringW();
    const CStringW answer(local);
    if (m_scope == ReferenceScope::Confined && !answer.IsEmpty() &&
        !QvUtils::IsPathInsideFolder(local.View(), m_engine->GetCacheDirectory().View()))
        return QvLib::RefuseReference(path);
    return answer;
}

CStringW PlayerPathRelocator::RelocatePath(const CStringW& path)
{
    if (path.IsEmpty()) return CStringW();
    const CStringW answer = m_engine ? Lookup(path, false) : CStringW();
    if (!answer.IsEmpty()) return answer;
    // Without an answer the reference stays as written, but a confined
    // channel keeps only its web addresses.
    if (m_scope == ReferenceScope::Confined && !QvLib::IsRemoteAddress(path)) return QvLib::RefuseReference(path);
    return m_engine ? answer : path;
}

CStringW PlayerPathRelocator::RelocatePathVariant(const CStringW& path)
{
    return m_engine ? Lookup(path, true) : CStringW();
}

} // namespace QvCommon
