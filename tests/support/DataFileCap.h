// Another size cap of data files (feeds, widget data) or of channel files
// for the scope of a test; the cap before it comes back at the end. Tests
// that use DataFileCap link QvPlatformQuery, those that use ChannelFileCap
// QvUtils.
#pragma once

#include "Platform/Query/DataFile.h"
#include "Utils/ChannelFileCap.h"

#include <cstdint>

namespace QvTest {

template <void (*Set)(std::uint64_t), std::uint64_t (*Get)()> class ScopedSizeCap {
public:
    explicit ScopedSizeCap(std::uint64_t bytes) { Set(bytes); }
    ~ScopedSizeCap() { Set(m_previous); }
    ScopedSizeCap(const ScopedSizeCap&) = delete;
    ScopedSizeCap& operator=(const ScopedSizeCap&) = delete;

    static std::uint64_t Current() { return Get(); }
    static void Change(std::uint64_t bytes) { Set(bytes); }

private:
    std::uint64_t m_previous = Get();
};

using DataFileCap = ScopedSizeCap<QvPlatform::SetMaxDataFileSize, QvPlatform::GetMaxDataFileSize>;
using ChannelFileCap = ScopedSizeCap<QvUtils::SetMaxChannelFileSize, QvUtils::GetMaxChannelFileSize>;

} // namespace QvTest
