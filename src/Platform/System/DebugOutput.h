// Text for the debugger. Each call's text goes to a sink, by default
// stderr, where it ends with a line break (a debug viewer shows every call
// as a line; the texts usually carry none).
#pragma once

#include "Platform/Win/WinTypes.h"

#include <functional>
#include <string_view>

// A null text is ignored. The wide text reaches the sink as UTF-8.
void OutputDebugStringA(const char* text);
void OutputDebugStringW(const wchar_t* text);

namespace QvPlatform {

// Receives each text as given (UTF-8, no line break added). Calls are
// serialised; a sink may itself call OutputDebugString.
using DebugOutputSink = std::function<void(std::string_view text)>;

// Installs the sink (an empty one brings back stderr) and returns the one it
// replaces (empty for stderr). Once this returns, the old sink is no longer
// called.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

} // namespace QvPlatform
