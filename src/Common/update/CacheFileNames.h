// The names under which the classic replicator stores files in its cache
// folder. Two modes: unique names (a random UUID with the file's extension),
// or the file names the server uses, made distinct with "[1]" to "[99]".
#pragma once

#include "Common/update/ChannelMapManager.h"
#include "Platform/Win/CString.h"

#include <set>
#include <string>

namespace QvCommon {

// The replicator's own record of the files it made in its cache folder:
// ".replicated-files" there, one file name a line. The replicator writes,
// replaces and deletes only files the record lists. A name enters the record
// only while neither a file nor a partial download lies under it, so a file
// it finds in the folder (a user's, or one that a map or a server names) is
// never taken for its own. Every change is a read-modify-write of the record
// under its lock, so that two processes replicating into one folder keep one
// record.
constexpr const char* kReplicatedFilesRecord = ".replicated-files";

// The names the record lists (file names in the folder).
std::set<std::string> ReplicatedFileNames(const std::string& cacheFolder);

// Whether the replicator may write path: one of its own files, or a name in
// the folder under which neither a file nor its partial ("<path>.tmp") lies.
bool IsFreeForReplicator(const std::set<std::string>& own, const std::string& cacheFolder, const std::string& path);

// Takes path for a file of the replicator's before it writes there: true
// when it is listed already, or was free and is listed now. False, logged,
// for a file the replicator did not make, a path that is not a file name of
// the folder, or a record that cannot be written.
bool ClaimCacheFile(const std::string& cacheFolder, const std::string& path);

// Takes the listed paths off the record (files the replicator deleted or
// moved away).
void ForgetCacheFiles(const std::string& cacheFolder, const std::vector<std::string>& paths);

// Whether a server-chosen name may be a file of the cache folder: one path
// component, no "..", no control characters, and none of the names the
// player keeps there itself (channel.map, LaunchRequest..., the record of
// its files, "*.ini", "*.log", "*.tmp").
bool IsSafeCacheFileName(const std::string& name);

// The full path in cacheFolder for the file at location. Unique names: the
// current name stays when its stem differs from the location's (a file
// renamed on the server keeps its cache copy); else a new UUID name (a
// "Qv*.tmp" file when no UUID can be made), with the extension of the
// location's path (its query left out), or ".swf" appended for a ".swf"
// location with a query. Remote names: the file name of the location's path,
// or its first "[n]" variant that no record uses and that is free
// for the replicator; a name that is not safe falls back to a unique one.
CStringA CreateCacheFileName(const ChannelMapManager& maps, const std::string& cacheFolder, bool uniqueNames,
                             const char* location, const char* currentName);

// Deletes the replicator's own files (those of its record) that no record of
// the active or the local map names any more, and the partial downloads of
// its files that no record names; a partial of a named file waits for its
// transfer to resume. Files the replicator did not make, sub-folders and the
// player's own files stay. Nothing is deleted in "/", the home folder, the
// program folder or the player's data and configuration folders, wherever
// settings point the cache. Deleted paths are logged.
void CleanLocalCache(const ChannelMapManager& maps, const std::string& cacheFolder);

// Deletes the partial downloads ("<file>.tmp") of the replicator's own files,
// unless a partial is itself a file of its own (a referenced file named
// "*.tmp" stays). Refused folders as for CleanLocalCache.
void DeleteTempFiles(const std::string& cacheFolder);

} // namespace QvCommon
