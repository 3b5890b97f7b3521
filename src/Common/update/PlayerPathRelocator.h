// The relocator of channels read from the player's cache: the engine answers
// where each reference of the channel lies in the cache. A channel that came
// from a server is confined: an answer outside the cache folder and a local
// reference the cache does not hold are refused.
#pragma once

#include "Lib/reader/PathRelocator.h"
#include "Platform/Win/CString.h"

namespace QvCommon {

class IPlayerEngine;

class PlayerPathRelocator : public QvLib::IPathRelocator {
public:
    // The engine (not owned) may be null; baseLocation is the channel's own
    // location, which decides whether the channel is confined.
    PlayerPathRelocator(IPlayerEngine* engine, CStringA baseLocation);

    // Empty for an empty path; the path unchanged without an engine (a
    // confined channel's local references refused); else the engine's answer.
    CStringW RelocatePath(const CStringW& path) override;
    // Empty without an engine; else the location by which the cache knows
    // the sub-channel (empty when it has none): reading the sub-channel
    // resolves it to its cache file, as it does the main channel's name, and
    // the sub-channel's own references are relative to it.
    CStringW RelocatePathVariant(const CStringW& path) override;
    // A relocator with the document's location as its base, confined when
    // this one is or the document came from a server; null without an
    // engine or a location.
    std::shared_ptr<QvLib::IPathRelocator> ForDocument(const CStringW& document) override;

private:
    PlayerPathRelocator(IPlayerEngine* engine, CStringA baseLocation, QvLib::ReferenceScope scope);

    // The engine's answer (empty when it has none), refused when it lies
    // outside the cache folder of a confined channel.
    CStringW Lookup(const CStringW& path, bool subchannel);

    IPlayerEngine* m_engine;
    CStringA m_baseLocation;
    QvLib::ReferenceScope m_scope;
};

} // namespace QvCommon
