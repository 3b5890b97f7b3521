/*
 * Turns a channel's references into cache locations by asking the player engine, and refuses what
 * would lead out of the cache for a channel that is confined. ScopeOf decides confinement from a
 * location. Lookup and RelocatePath resolve single files, and RelocatePathVariant resolves
 * sub-channels. ForDocument builds a child relocator that can only stay confined once its parent
 * is.
 */
#include "Common/update/PlayerPathRelocator.h"

#include "Utils/PlayerEngine.h"
#include "Utils/PathUtils.h"

namespace QvCommon {

using QvLib::ReferenceScope;

namespace {

ReferenceScope ScopeOf(const CStringA& location)
{
    // A location that the library counts as a server location makes the relocator Confined; any
    // other location makes it Local.
    return QvLib::IsServerLocation(CStringW(location)) ? ReferenceScope::Confined : ReferenceScope::Local;
}

} // namespace

// Delegates so that the scope is derived from the base location once, at construction, rather than
// on every lookup.
PlayerPathRelocator::PlayerPathRelocator(IPlayerEngine* engine, CStringA baseLocation)
    : PlayerPathRelocator(engine, baseLocation, ScopeOf(baseLocation))
{
}

PlayerPathRelocator::PlayerPathRelocator(IPlayerEngine* engine, CStringA baseLocation, ReferenceScope scope)
    : m_engine(engine), m_baseLocation(std::move(baseLocation)), m_scope(scope)
{
}

CStringW PlayerPathRelocator::Lookup(const CStringW& path, bool subchannel)
{
    CStringA local;
    if (!m_engine->GetLocalChannelFile(CStringA(path).GetString(), m_baseLocation.GetString(), local, subchannel))
        return CStringW();
    const CStringW answer(local);
    // Only a non-empty answer is checked against the cache folder, and the folder is read from the
    // engine on each call, so a changed cache directory takes effect at once.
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
    // Reached only with an empty answer. With an engine, that empty answer is returned; without
    // one, the path is returned as written.
    return m_engine ? answer : path;
}

CStringW PlayerPathRelocator::RelocatePathVariant(const CStringW& path)
{
    if (!m_engine || path.IsEmpty()) return CStringW();
    const CStringW location(
        m_engine->ResolveChannelFileLocation(CStringA(path).GetString(), m_baseLocation.GetString(), true));
    // A channel from a server names its sub-channels on servers too.
    if (m_scope == ReferenceScope::Confined && !location.IsEmpty() && !QvLib::IsRemoteAddress(location))
        return QvLib::RefuseReference(path);
    return location;
}

std::shared_ptr<QvLib::IPathRelocator> PlayerPathRelocator::ForDocument(const CStringW& document)
{
    if (!m_engine || document.IsEmpty()) return nullptr;
    const CStringA location =
        m_engine->ResolveChannelFileLocation(CStringA(document).GetString(), m_baseLocation.GetString(), false);
    if (location.IsEmpty()) return nullptr;
    // Confinement is inherited: a confined parent yields a confined child even for a local
    // document, while an unconfined parent lets the document's own location decide.
    const ReferenceScope scope = m_scope == ReferenceScope::Confined ? m_scope : ScopeOf(location);
    return std::shared_ptr<QvLib::IPathRelocator>(new PlayerPathRelocator(m_engine, location, scope));
}

} // namespace QvCommon
