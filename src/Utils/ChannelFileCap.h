// The largest channel file the reader reads. A channel file is held whole in
// memory, and its model takes many times its size, so a larger file is
// refused before it is read. Process-wide: the configuration sets it from
// [General] MaxChannelFileMB when it is applied.
#pragma once

#include <cstdint>

namespace QvUtils {

constexpr std::uint64_t kDefaultMaxChannelFileSize = std::uint64_t{64} << 20;

void SetMaxChannelFileSize(std::uint64_t bytes);
std::uint64_t GetMaxChannelFileSize();

} // namespace QvUtils
