// The branch manager as the player application and slide start call it:
// branches of clicked objects, links, post branches and the hidden branches
// of a started slide. Until branch execution exists, LoggingBranchManager
// writes each request to the log and runs nothing.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <memory>

class ChannelModel;

namespace QvCommon {
class ObjectBase;
class Slide;
} // namespace QvCommon

namespace QvLib {

class IBranchManager {
public:
    // The object's own branch (a channel, slide or program it names).
    virtual void BranchByChannelId(HWND window, bool screensaver, QvCommon::ObjectBase& object,
                                   const ChannelModel* channel) = 0;
    virtual void HandlePostBranch(HWND window, QvCommon::ObjectBase& object) = 0;
    // A link of a text or ticker; an empty link is ignored.
    virtual void Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter) = 0;
    // The hidden branches of a slide that has just started.
    virtual void HandleHiddenBranches(QvCommon::Slide& slide) = 0;
    virtual ~IBranchManager() = default;
};

class LoggingBranchManager final : public IBranchManager {
public:
    void BranchByChannelId(HWND window, bool screensaver, QvCommon::ObjectBase& object,
                           const ChannelModel* channel) override;
    void HandlePostBranch(HWND window, QvCommon::ObjectBase& object) override;
    void Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter) override;
    void HandleHiddenBranches(QvCommon::Slide& slide) override;
};

} // namespace QvLib
