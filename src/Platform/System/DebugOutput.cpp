/*
 * Routes each debug text to one process-wide sink, or to stderr when none is installed. Both entry
 * points end in Send, which holds a recursive lock while the sink runs, so SetDebugOutputSink,
 * taking the same lock, waits for any call in progress before it hands back the old sink.
 */
#include "Platform/System/DebugOutput.h"

#include "Platform/System/TextBuffer.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

struct DebugOutput {
    // Recursive, so a sink that itself writes debug output does not deadlock.
    std::recursive_mutex lock;
    QvPlatform::DebugOutputSink sink;
};

DebugOutput& TheDebugOutput()
{
    static DebugOutput output;
    return output;
}

void WriteToStderr(std::string_view text)
{
    std::string line(text);
    // The break is added only when the text lacks one, and the flush makes each call's line appear
    // at once.
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Send(std::string_view text)
{
    auto& output = TheDebugOutput();
    std::lock_guard lock(output.lock);
    if (output.sink)
        output.sink(text);
    else
        WriteToStderr(text);
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (text) Send(text);
}

void OutputDebugStringW(const wchar_t* text)
{
    if (text) Send(QvPlatform::ToUtf8(text));
}

namespace QvPlatform {

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    auto& output = TheDebugOutput();
    std::lock_guard lock(output.lock);
    std::swap(output.sink, sink);
    return sink;
}

} // namespace QvPlatform
