// Keeps a flood of log lines from filling a disk: the first few lines of each
// minute (RateWindow, on the current clock) pass, the rest are counted, and
// the count is reported before the next line that passes and when the limit
// ends. Thread-safe.
#pragma once

#include "Platform/Time/RateWindow.h"

#include <functional>
#include <mutex>
#include <string>

namespace QvPlatform {

class LineLimit {
public:
    static constexpr unsigned kLinesPerInterval = RateWindow::kPassesPerInterval;

    using Sink = std::function<void(const std::string& line)>;
    // The line that reports how many were held back.
    using WithheldLine = std::function<std::string(unsigned long count)>;

    LineLimit(Sink sink, WithheldLine withheld);
    // Reports what was held back since the last line that passed.
    ~LineLimit();
    LineLimit(const LineLimit&) = delete;
    LineLimit& operator=(const LineLimit&) = delete;

    // Hands the line to the sink, or counts it.
    void Report(const std::string& line);

private:
    const Sink m_sink;
    const WithheldLine m_withheld;
    std::mutex m_lock;
    RateWindow m_window;
};

} // namespace QvPlatform
