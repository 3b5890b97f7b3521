// Rewrites the file references a channel read into memory stores (media,
// images, text files, fonts, feeds, time-zone documents, sub-channels) into
// the paths the player must use, through a path relocator. Web-page
// addresses, QR-code texts and inline texts are never touched.
//
// Every function takes the relocator as a plain pointer that may be null:
// with none, every reference stays as it is. A relocator's empty answer
// ("nothing known") keeps the reference as written. A value that several
// owners share (a named content and the objects that use it, a font path
// entry shared by copied styles, a widget field shared by copied elements) is
// rewritten once per walk: rewriting a rewritten path again would join it to
// the base a second time, or refuse it as lying outside a confined channel.
#pragma once

#include "Lib/model/ChannelModel.h"
#include "Lib/reader/PathRelocator.h"

#include <memory>

namespace QvCommon {
class Slide;
} // namespace QvCommon

namespace QvLib {

class CObj;
class IText;

// Every slide of the list in order, as one walk.
void RelocateChannelPaths(IPathRelocator* relocator, const ChannelModel::SlideList& slides);
// One slide: sub-channel name, own object, variables, designs, XML widgets,
// named contents, then every object.
void RelocateSlidePaths(IPathRelocator* relocator, QvCommon::Slide& slide);
// One object: images, media (its query taken anew first), text file, own
// design's font paths, ticker feed, clock and time display locations.
void RelocateObjectPaths(IPathRelocator* relocator, CObj& object);
// The relocator's answer for the text; the text itself when it is empty,
// without a relocator, or when the relocator answers nothing.
CStringW RelocateText(IPathRelocator* relocator, const CStringW& text);
// A missing or empty value stays; else its text becomes RelocateText of it.
void RelocateTextValue(IPathRelocator* relocator, const std::shared_ptr<IText>& value);

} // namespace QvLib
