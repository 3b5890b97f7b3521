// The values of a cloud slide carried into its template slide: a slide read
// from the template's channel file gets the thingie's variables (and those of
// its colour theme and the branding), its media items and its data sources.
//
// The template decides what can be filled: a cloud value whose name the
// template does not declare is passed over; a template variable, named
// content object or XML widget that no cloud value names keeps what the
// template says. Each operation walks its list in order and changes only the
// slide it is given. Runs on the caller's thread, on a slide that nobody else
// holds yet.
//
// A reference the service names (a media item's file, a widget's feed, a
// uri or text variable the slide uses as a file) is a web address or
// nothing: a local path, a file: address, another scheme or a link-local
// host is refused with a log line and leaves the reference empty
// (ServiceReference), so that the player never shows a local file or what
// the machine's own network answers on the service's word.
//
// Besides those refusals, only a missing widget is logged ("SetWidgets:
// Widget not found: KEY"), with the widget lines of SetWidgets; every line
// is written as it stands, whatever characters the addresses hold.
#pragma once

#include "Common/cloud/ContentRecords.h"

#include "Lib/logic/Values.h"

#include <memory>
#include <vector>

namespace QvLib {
class ISlide;
}

namespace Orvex {

// The reference when it is a web address (QvLib::IsRemoteAddress) whose host
// is no link-local address written out; else empty, logged with the origin.
std::wstring ServiceReference(const std::wstring& reference, const wchar_t* origin);

// Each variable into the slide's variable of the same name and kind (the key
// without "$"): text, uri, date_time and locale set a text variable as they
// are, html sets it to "<html>" + value + "</html>", color a colour variable,
// number a number variable (the whole number) and counter a counter variable
// (target;format;direction). A variable of type none, or one the slide does
// not declare in that kind, is passed over.
void ApplyTemplateVariables(const std::shared_ptr<QvLib::ISlide>& slide,
                            const std::vector<std::unique_ptr<OrvexVariable>>& variables);

// Each media item into the slide's content object (CONTENT_BEGIN .. END)
// whose NAME equals the item's key without regard to case. A picture sets
// the image part's BIMAGE (the part made when missing) and, with options, its
// size mode, alignment and focus point; other media set the media part's
// MCIFILE, a new media part starting on event 1 and muted as the options say.
// The other parts of the content object are left alone.
void ApplyTemplateContentItems(const std::shared_ptr<QvLib::ISlide>& slide,
                               const std::vector<std::unique_ptr<OrvexMediaItem>>& items);

// Each data source into the slide's XML widget whose WIDGET_NAME equals the
// source's key exactly: its feed, item root and JSON flag, the path of every
// mapping whose field the source maps to a non-empty path, and its replicate
// elements (each one the source maps becomes the mapped path). Mappings of
// the source that the widget does not name are not added.
void SetWidgets(const std::shared_ptr<QvLib::ISlide>& slide,
                const std::vector<std::unique_ptr<OrvexDataSource>>& sources);

// The colour of a value text: every "#" removed, then the hexadecimal digits
// from the start (up to the first other character) give 0xRRGGBB; 0 0 0 when
// none. A number beyond 32 bits counts as 0xFFFFFFFF.
QvLib::Color ColorFromText(const std::wstring& text);

// A counter value "target;format;direction", split at ";" with the empty
// pieces dropped; false (and nothing set) for fewer than three pieces. The
// direction counts up when it is "up" in any case, else down.
struct CounterValue {
    std::wstring target;
    std::wstring format;
    bool countsDown = false;
};
bool CounterFromText(const std::wstring& text, CounterValue& counter);

} // namespace Orvex
