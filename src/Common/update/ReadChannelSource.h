// An engine whose updates read channel files hands what they read to the
// player, which then shows a channel without reading its files again
// (Lib/reader/ReadChannelShelf.h).
#pragma once

#include "Lib/reader/ReadChannelShelf.h"

#include <optional>

namespace QvCommon {

class IReadChannelSource {
public:
    // The slides of the cached channel file (the path the engine gave for
    // it) as the last update read them, when the file is still that
    // version; none otherwise. Each read is given out once.
    // What is not taken goes when the next update rebuilds the cache.
    virtual std::optional<QvLib::ReadChannel> TakeReadChannel(const char* localFile) = 0;

protected:
    ~IReadChannelSource() = default;
};

} // namespace QvCommon
