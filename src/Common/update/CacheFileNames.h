// The names under which the classic replicator stores files in its cache
// folder. Two modes: unique names (a random UUID with the file's extension),
// or the file names the server uses, made distinct with "[1]" to "[99]".
#pragma once

#include "Common/update/ChannelMapManager.h"
#include "Platform/Win/CString.h"

#include <set>
#include <string>

namespace QvCommon {

// Whether a server-chosen name may be a file of the cache folder: one path
// component, no "..", and none of the names the player keeps there itself
// (channel.map, LaunchRequest..., "*.ini", "*.log", "*.tmp").
bool IsSafeCacheFileName(const std::string& name);

// The full path in cacheFolder for the file at location. Unique names: the
// current name stays when its stem differs from the location's (a file
// renamed on the server keeps its cache copy); else a new UUID name (a
// "Qv*.tmp" file when no UUID can be made), with the location's extension,
// or ".swf" for a ".swf" location with a query. Remote names: the location's
// file name, or its first free "[n]" variant; a name that is not safe falls
// back to a unique one.
CStringA CreateCacheFileName(const ChannelMapManager& maps, const std::string& cacheFolder, bool uniqueNames,
                             const char* location, const char* currentName);

// Deletes the files of the cache folder that the replicator made and no
// record of the active or the local map names any more: names the previous
// map gave (previousNames, full paths), UUID names and "Qv*.tmp" files.
// Anything else, sub-folders and the player's own files stay. Nothing is
// deleted in "/", the home folder, the program folder or the player's data
// and configuration folders, wherever settings point the cache. Deleted
// paths are logged.
void CleanLocalCache(const ChannelMapManager& maps, const std::string& cacheFolder,
                     const std::set<std::string>& previousNames);

// Deletes the partial downloads ("*.tmp") of the cache folder that the
// replicator left: "Qv*.tmp", those of UUID names and those of the files the
// active map names. Refused folders as for CleanLocalCache.
void DeleteTempFiles(const ChannelMapManager& maps, const std::string& cacheFolder);

} // namespace QvCommon
