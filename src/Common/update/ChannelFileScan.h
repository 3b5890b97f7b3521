// What a channel needs: while the classic replicator rebuilds its cache it
// reads every downloaded channel file into the slide model and records each
// file the slides name in the new channel map, with the kind that tells the
// replicator how to fetch and hold it. Sub-channels are collected for a scan
// of their own; widget data files name further files once they are cached.
//
// References are written by channel authors on any system. Here '\' reads as
// '/', and a leading '/' stands alone like '@'. A drive ("C:...") or a share
// ("\\server\...") names nothing on this system: where the location rules
// take a reference whole, such a reference gives no location; where they
// join its file name to the channel's folder, that still holds.
#pragma once

#include "Common/update/ChannelMapManager.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace QvLib {
class DesignObject;
}

namespace QvCommon {

// Kinds of channel map records (CFileInfo::fileType).
enum ChannelFileKind : std::uint32_t {
    kChannelFileKind = 1,
    kPictureFileKind = 2,
    kMediaFileKind = 3,
    kTextFileKind = 4,
    kBranchFileKind = 5,
    kFontFileKind = 6,
    kXmlFeedKind = 7,
    kLocationDocumentKind = 8,
    kJsonFeedKind = 9,
};

// A sub-channel to be scanned: processed once, fetched with or without the
// channel parameters.
struct SubchannelEntry {
    bool processed = false;
    bool addChannelParameters = false;
};
using SubchannelSet = std::map<CStringA, SubchannelEntry>;

// The remote location of a file reference of the channel at parent: a URL,
// "@..." or "/..." as written (without '@'), else joined to the parent's
// folder. A file's location (a path or a file: address) loses its query,
// which names no part of a file; so does a ".swf" location on a server,
// where other queries stay part of the address. False when no location can be
// built, and when a channel fetched from a server names a file that is not
// on a server: a remote channel must not make the player copy and show
// local files.
bool GetFileRemotePath(CStringA& location, const char* reference, const char* parent);
// The remote location of a sub-channel named by the channel at parent: a
// URL, "@..." or "/..." as written (without '@'), else the reference after
// the parent's folder (only its file name when it names a drive). Logged.
// False as for GetFileRemotePath, and when the parent has no folder.
bool GetSubchannelRemotePath(CStringA& location, const char* reference, const char* parent);

// Stores one record under the remote location of name (replacing one with
// the same key); nothing for an empty name, an excluded file, a branch
// target that is not distributed, or a name without location.
void AddFile(ChannelMapManager::FileMap& map, bool distribute, bool monitor, bool exclude, bool addChannelParameters,
             const char* name, std::uint32_t fileType, const char* parent);

// The font file paths of a design's styles (FONTPATH values), in order.
std::vector<CStringW> DesignFontPaths(QvLib::DesignObject& design);

// Whether a branch target names a file: not blank, no "Slide ID..." or
// "Channel ID..." and none of the built-in actions ("Next Slide", "Play" ...),
// compared without case.
bool IsBranchTargetFile(const char* target);

// Reads the local copy of the channel at channelLocation and records every
// file its slides name in the manager's new map (created when absent), QR
// texts in its local map, and sub-channels not yet known in subchannels. A
// file that is no channel is logged, adds nothing and gives false.
bool InterpretRemainingChannelFile(ChannelMapManager& maps, SubchannelSet& subchannels, const char* channelLocation,
                                   const char* localFile);

// After a widget data file (originally at originalLocation, described by
// record) reached the cache: records the files it names at the record's
// places as distributed pictures, and its QR texts as local records. Never
// throws; what was added before a fault stays.
void AddFilesFromWidgets(ChannelMapManager& maps, const char* originalLocation, const CFileInfo& record);

} // namespace QvCommon
