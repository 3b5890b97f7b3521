/*
 * Chooses the names under which the replicator keeps downloads in the cache folder, and tracks
 * which files there are its own. A record file in the folder lists the owned names one per line;
 * readers take a shared lock, while AddToRecord and ForgetCacheFiles rewrite it under an exclusive
 * one. A name is claimed only when it is already listed or nothing lies under it or its ".tmp"
 * partial. CreateCacheFileName prefers the server's file name, then "[n]" variants up to 99, then
 * UniqueName. CleanLocalCache and DeleteTempFiles delete only recorded names and refuse the root,
 * home, config, data and program folders.
 */
#include "Common/update/CacheFileNames.h"

#include "Platform/Crypto/Uuid.h"
#include "Platform/Files/FileApi.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/System/Folders.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <strings.h>
#include <vector>

using QvUtils::LOGFLAG_REPLICATOR;

namespace QvCommon {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // Case-insensitive: "CLIP.SWF" ends with ".swf".
    return text.size() >= suffix.size() &&
           strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

std::string FileNameOf(const char* path)
{
    std::vector<char> name(QvUtils::kMaxUrlLength);
    // Empty for a null path or when no name can be taken from it.
    return path && QvUtils::GetFileNameA(name.data(), name.size(), path) ? name.data() : "";
}
std::string ExtensionOf(std::string_view path)
{
    std::vector<char> extension(QvUtils::kMaxUrlLength);
    const std::string text(path);
    return QvUtils::GetFileExtensionA(extension.data(), extension.size(), text.c_str()) ? extension.data() : "";
}
std::string StemOf(const char* path)
{
    const std::string name = FileNameOf(path);
    // The name shortened by its extension's length; UniqueName compares two such stems.
    return name.substr(0, name.size() - ExtensionOf(name).size());
}

namespace fs = std::filesystem;

std::string WithoutTrailingSlash(std::string folder)
{
    // Keeps a single "/" so the root stays the root: "/cache//" becomes "/cache", while "/" stays
    // "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The file name of path when path is a file directly in folder.
std::optional<std::string> NameInFolder(const std::string& folder, const std::string& path)
{
    const std::string prefix = WithoutTrailingSlash(folder) + "/";
    // An empty folder would give the prefix "/" and match every absolute path. With folder "/c/",
    // "/c/a.bin" gives "a.bin", while "/c/", "/c/sub/a" and "/c/.." give none.
    if (folder.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string name = path.substr(prefix.size());
    if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    return name;
}

std::string RecordPath(const std::string& folder) { return WithoutTrailingSlash(folder) + "/" + kReplicatedFilesRecord; }

std::set<std::string> ParseNames(const std::string& text)
{
    std::set<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Empty lines are skipped and duplicates merge; a last line without "\n" still counts.
        // "\r" is not stripped, and AddToRecord refuses names that hold it.
        if (end > start) names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string JoinNames(const std::set<std::string>& names)
{
    std::string text;
    // Sorted order, each name ended by "\n", so ParseNames reads back the same set.
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// Something lies under the name, or its partial download does (a link counts,
// also one that leads nowhere).
bool Occupied(const std::string& path)
{
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling one counts; an error counts as nothing
    // there.
    return fs::exists(fs::symlink_status(path, ignored)) || fs::exists(fs::symlink_status(path + ".tmp", ignored));
}

template <class... Args> void Log(const char* format, const Args&... args)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, format, args...);
}

// Lists the names as the replicator's, under the record's lock; with
// onlyWhenFree, a name under which something lies already is refused.
bool AddToRecord(const std::string& folder, const std::string& path, bool onlyWhenFree)
{
    const auto name = NameInFolder(folder, path);
    // A name with a line break would split into several entries of the record.
    if (!name || name->find_first_of("\r\n") != std::string::npos) {
        Log("CReplicator: \"%s\" is not a file name of the cache folder", path.c_str());
        return false;
    }
    // The lock lasts until record goes out of scope, so reading, checking and replacing form one
    // step against other holders of the lock.
    auto record = QvPlatform::LockedFile::Open(RecordPath(folder), QvPlatform::LockedFile::Mode::Exclusive);
    const auto text = record ? record->ReadAll() : std::nullopt;
    if (!text) {
        if (g_pLog) g_pLog->LogLastError("CReplicator: the record of the cache's files", nullptr);
        return false;
    }
    std::set<std::string> names = ParseNames(*text);
    // Already the replicator's: claimed without looking at what lies there.
    if (names.contains(*name)) return true;
    if (onlyWhenFree && Occupied(path)) {
        Log("CReplicator: \"%s\" is not a file of the replicator's; it stays as it is", path.c_str());
        return false;
    }
    names.insert(*name);
    // Replace writes the whole sorted list anew.
    if (record->Replace(JoinNames(names))) return true;
    if (g_pLog) g_pLog->LogLastError("CReplicator: the record of the cache's files", nullptr);
    return false;
}

CStringA UniqueName(const std::string& folder, const char* location, const char* currentName)
{
    const std::string_view address(location ? location : "");
    std::string name;
    bool temporary = false;
    // A non-empty current name is kept when its stem differs from the location's; otherwise a UUID
    // name in the folder is used, and failing that a temporary file's name.
    if (currentName && *currentName && StemOf(currentName) != StemOf(location)) {
        name = currentName;
    } else if (const auto uuid = QvPlatform::NewUuidText()) {
        name = folder + "/" + *uuid;
    } else {
        char path[MAX_PATH] = {};
        // The file it creates is the replicator's from its start.
        if (GetTempFileNameA(folder.c_str(), "Qv", 0, path) != 0 && AddToRecord(folder, path, false)) {
            name = path;
            temporary = true;
        }
    }
    // The extension is the path's: "clip.mp4?autoplay=1" is cached as an
    // ".mp4" file, which readers that go by the extension then recognise.
    const std::size_t query = address.find('?');
    const std::string_view path = address.substr(0, query);
    // An address with a query whose path ends in ".swf" gets ".swf" appended and returns here,
    // even when the name already has an extension.
    if (query != std::string_view::npos && path.size() > 4 && EndsWithNoCase(path, ".swf")) {
        name += ".swf";
        return CStringA(name.c_str());
    }
    // The temporary file is deleted; its name stays listed in the record.
    if (temporary) std::remove(name.c_str());
    const std::string extension = ExtensionOf(path);
    std::vector<char> buffer(name.begin(), name.end());
    // At least MAX_PATH + 1 bytes, so PathAddExtensionA has room to append. The extension is added
    // only when the name has none; if that fails, the name is returned without it.
    buffer.resize(std::max<std::size_t>(buffer.size(), MAX_PATH) + 1, 0);
    if (!extension.empty() && ExtensionOf(name).empty() && !PathAddExtensionA(buffer.data(), extension.c_str())) {
        if (g_pLog)
            g_pLog->Printf(LOGFLAG_REPLICATOR, "CReplicator::CreateLocalFileName: Failed to add extension %s",
                           extension.c_str());
    }
    return CStringA(buffer.data());
}

// The files the player keeps in the cache folder itself.
bool IsPlayerFile(const std::string& name)
{
    // The channel map, the record, names starting with "LaunchRequest", and .ini and .log files,
    // all compared without case.
    return strcasecmp(name.c_str(), ChannelMapManager::kMapFileName) == 0 ||
           strcasecmp(name.c_str(), kReplicatedFilesRecord) == 0 ||
           strncasecmp(name.c_str(), "LaunchRequest", 13) == 0 || EndsWithNoCase(name, ".ini") ||
           EndsWithNoCase(name, ".log");
}

// Folders that hold what is not the cache's, whatever a setting says.
bool IsRefusedFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> refused = {"/", QvPlatform::HomeFolder(), QvPlatform::ConfigHomeFolder(),
                                        QvPlatform::DataHomeFolder()};
    if (const char* home = std::getenv("HOME")) refused.emplace_back(home);
    char program[MAX_PATH] = {};
    if (QvUtils::GetModuleFolder(program, sizeof program)) refused.emplace_back(program);
    std::error_code error;
    // Compared after weakly_canonical, so a link to a refused folder matches too; a folder that
    // cannot be resolved counts as refused. Only the folders themselves are refused, not their
    // subfolders.
    const fs::path canonical = fs::weakly_canonical(folder, error);
    return error || std::any_of(refused.begin(), refused.end(), [&](const std::string& path) {
               std::error_code ignored;
               return !path.empty() && fs::weakly_canonical(path, ignored) == canonical;
           });
}

} // namespace

std::set<std::string> ReplicatedFileNames(const std::string& cacheFolder)
{
    // An empty folder, or a record that is missing or unreadable, gives no names.
    if (cacheFolder.empty()) return {};
    const auto record = QvPlatform::LockedFile::Open(RecordPath(cacheFolder), QvPlatform::LockedFile::Mode::Shared);
    const auto text = record && record->exists() ? record->ReadAll() : std::nullopt;
    return text ? ParseNames(*text) : std::set<std::string>{};
}

bool IsFreeForReplicator(const std::set<std::string>& own, const std::string& cacheFolder, const std::string& path)
{
    const auto name = NameInFolder(cacheFolder, path);
    // Free when the path lies directly in the folder and is either recorded or unoccupied.
    return name && (own.contains(*name) || !Occupied(path));
}

bool ClaimCacheFile(const std::string& cacheFolder, const std::string& path)
{
    return AddToRecord(cacheFolder, path, true);
}

void ForgetCacheFiles(const std::string& cacheFolder, const std::vector<std::string>& paths)
{
    // Paths outside the folder are ignored, and the record is rewritten only when a name was
    // actually removed.
    if (paths.empty() || cacheFolder.empty()) return;
    auto record = QvPlatform::LockedFile::Open(RecordPath(cacheFolder), QvPlatform::LockedFile::Mode::Exclusive);
    const auto text = record ? record->ReadAll() : std::nullopt;
    if (!text) return;
    std::set<std::string> names = ParseNames(*text);
    std::size_t erased = 0;
    for (const std::string& path : paths)
        if (const auto name = NameInFolder(cacheFolder, path)) erased += names.erase(*name);
    if (erased > 0 && !record->Replace(JoinNames(names)) && g_pLog)
        g_pLog->LogLastError("CReplicator: the record of the cache's files", nullptr);
}

bool IsSafeCacheFileName(const std::string& name)
{
    // Refuses separators, "..", control characters, the player's own files and ".tmp" names, which
    // Occupied and the cleanup treat as partial downloads.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }) &&
           !IsPlayerFile(name) && !EndsWithNoCase(name, ".tmp");
}

CStringA CreateCacheFileName(const ChannelMapManager& maps, const std::string& cacheFolder, bool uniqueNames,
                             const char* location, const char* currentName)
{
    // One trailing slash is dropped.
    const std::string folder = cacheFolder.ends_with('/') ? cacheFolder.substr(0, cacheFolder.size() - 1) : cacheFolder;
    if (uniqueNames) return UniqueName(folder, location, currentName);
    // The server's name of the file, without the query of its address.
    const std::string path = location ? std::string(location).substr(0, std::string_view(location).find('?')) : "";
    const std::string candidate = QvUtils::HasFileNameWithExtensionA(path.c_str()) ? FileNameOf(path.c_str()) : path;
    if (!IsSafeCacheFileName(candidate)) return UniqueName(folder, location, nullptr);
    // A name no record uses, under which no file lies that is not the replicator's.
    const std::set<std::string> own = ReplicatedFileNames(folder);
    auto usable = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        // Usable means no channel map uses the path and the replicator may take it.
        return !maps.IsCachedNameUsed(path.c_str()) && IsFreeForReplicator(own, folder, path);
    };
    if (usable(candidate)) return CStringA((folder + "/" + candidate).c_str());
    const std::string extension = ExtensionOf(candidate);
    std::string stem = candidate.substr(0, candidate.size() - extension.size());
    // The stem is cut at its first '[', so "clip[3].mp4" is retried as "clip[1].mp4" up to
    // "clip[99].mp4".
    stem = stem.substr(0, stem.find('['));
    for (int n = 1; n <= 99; ++n) {
        const std::string variant = stem + "[" + std::to_string(n) + "]" + extension;
        Log("Generated name = \"%s\"", variant.c_str());
        if (usable(variant)) return CStringA((folder + "/" + variant).c_str());
    }
    // After 99 taken variants, a unique name that ignores any current name.
    return UniqueName(folder, location, nullptr);
}

} // namespace QvCommon

namespace QvCommon {

namespace {

bool IsRefusedCache(const std::string& cacheFolder) { return cacheFolder.empty() || IsRefusedFolder(cacheFolder); }

bool RemoveFile(const std::string& path)
{
    std::error_code ignored;
    // Only regular files are removed; a link stays, even one to a file.
    return fs::is_regular_file(fs::symlink_status(path, ignored)) && fs::remove(path, ignored);
}

} // namespace

void CleanLocalCache(const ChannelMapManager& maps, const std::string& cacheFolder)
{
    Log("CReplicator::CleanLocalCache, LocalCache \"%s\"", cacheFolder.c_str());
    if (IsRefusedCache(cacheFolder)) return;
    const std::string folder = WithoutTrailingSlash(cacheFolder);
    auto named = [&](const std::string& path) {
        // A path counts as named when a channel map uses it or any file-map entry's cached
        // location equals it, ignoring case.
        auto same = [&](const CStringA& cached) { return strcasecmp(cached.GetString(), path.c_str()) == 0; };
        return maps.IsCachedNameUsed(path.c_str()) ||
               std::any_of(maps.GetFileMap().begin(), maps.GetFileMap().end(),
                           [&](const auto& entry) { return entry.second && same(entry.second->cachedLocation); });
    };
    const std::set<std::string> own = ReplicatedFileNames(folder);
    std::vector<std::string> gone;
    for (const std::string& name : own) {
        const std::string path = folder + "/" + name;
        // Player files and names still in use are kept, in the folder and in the record.
        if (IsPlayerFile(name) || named(path)) continue;
        // A partial download of a named file waits for its transfer to resume.
        if (!own.contains(name + ".tmp") && RemoveFile(path + ".tmp")) Log("Deleting \"%s.tmp\"", path.c_str());
        if (RemoveFile(path)) Log("Deleting \"%s\"", path.c_str());
        // What lies there now (if anything) is not the replicator's.
        gone.push_back(path);
    }
    ForgetCacheFiles(folder, gone);
}

void DeleteTempFiles(const std::string& cacheFolder)
{
    if (IsRefusedCache(cacheFolder)) return;
    const std::string folder = WithoutTrailingSlash(cacheFolder);
    const std::set<std::string> own = ReplicatedFileNames(folder);
    // Removes the partial downloads of every recorded name, named ones included, and leaves the
    // record as it is.
    for (const std::string& name : own)
        if (!own.contains(name + ".tmp")) RemoveFile(folder + "/" + name + ".tmp");
}

} // namespace QvCommon
