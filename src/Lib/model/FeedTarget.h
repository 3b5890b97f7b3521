// Link and branch targets that come from outside data at run time: ticker
// links, widget branch fields, and text variables bound to feed values. A click
// hands such a target to the branch manager, which would also open files,
// start programs and switch channels; a feed may only name a slide (by its
// name or id) or a web page.
#pragma once

#include <string_view>

namespace QvLib {

// True for an absolute http or https address with a host, or for a slide name
// or id: a text with no scheme prefix ("word:"), no path separator, no
// environment reference ('%'), and not starting with a dot or a blank. Neither
// may hold a control character (C0, DEL, C1). Everything else, an empty text
// included, is refused.
bool IsFeedTargetAllowed(std::wstring_view target);

// The target when IsFeedTargetAllowed, else the empty text with a log line
// "<origin>: target from feed data dropped: <target>" (control characters
// written as \xHH). An empty target passes silently: it means no link.
std::wstring FilterFeedTarget(std::wstring_view target, const char* origin);

} // namespace QvLib
