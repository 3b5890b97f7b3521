/*
 * Holds the process-wide channel-file size cap in an atomic, so setting and reading it need no
 * lock on any thread.
 */
#include "Utils/ChannelFileCap.h"

#include <atomic>

namespace QvUtils {

namespace {

std::atomic<std::uint64_t> g_maxChannelFileSize{kDefaultMaxChannelFileSize};

} // namespace

void SetMaxChannelFileSize(std::uint64_t bytes) { g_maxChannelFileSize.store(bytes, std::memory_order_relaxed); }

std::uint64_t GetMaxChannelFileSize() { return g_maxChannelFileSize.load(std::memory_order_relaxed); }

} // namespace QvUtils
