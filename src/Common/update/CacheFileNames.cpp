#include "Common/update/CacheFileNames.h"

#include "Platform/Crypto/Uuid.h"
#include "Platform/Files/FileApi.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/System/Folders.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <vector>

using QvUtils::LOGFLAG_REPLICATOR;

namespace QvCommon {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

std::string FileNameOf(const char* path)
{
    std::vector<char> name(QvUtils::kMaxUrlLength);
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
    return name.substr(0, name.size() - ExtensionOf(name).size());
}

CStringA UniqueName(const std::string& folder, const char* location, const char* currentName)
{
    const std::string_view address(location ? location : "");
    std::string name;
    bool temporary = false;
    if (currentName && *currentName && StemOf(currentName) != StemOf(location)) {
        name = currentName;
    } else if (const auto uuid = QvPlatform::NewUuidText()) {
        name = folder + "/" + *uuid;
    } else {
        char path[MAX_PATH] = {};
        if (GetTempFileNameA(folder.c_str(), "Qv", 0, path) != 0) {
            name = path;
            temporary = true;
        }
    }
    const std::size_t query = address.find('?');
    if (query != std::string_view::npos) {
        const std::string_view before = address.substr(0, query);
        if (before.size() > 4 && EndsWithNoCase(before, ".swf")) name += ".swf";
        return CStringA(name.c_str());
    }
    if (temporary) std::remove(name.c_str());
    const std::string extension = ExtensionOf(address);
    std::vector<char> buffer(name.begin(), name.end());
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
    return strcasecmp(name.c_str(), ChannelMapManager::kMapFileName) == 0 ||
           strncasecmp(name.c_str(), "LaunchRequest", 13) == 0 || EndsWithNoCase(name, ".ini") ||
           EndsWithNoCase(name, ".log");
}

// A random UUID name, with or without extensions.
bool IsUuidName(std::string_view name)
{
    const std::string_view stem = name.substr(0, name.find('.'));
    if (stem.size() != 36) return false;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? stem[i] != '-' : !std::isxdigit(static_cast<unsigned char>(stem[i]))) return false;
    }
    return true;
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
    const fs::path canonical = fs::weakly_canonical(folder, error);
    return error || std::any_of(refused.begin(), refused.end(), [&](const std::string& path) {
               std::error_code ignored;
               return !path.empty() && fs::weakly_canonical(path, ignored) == canonical;
           });
}

} // namespace

bool IsSafeCacheFileName(const std::string& name)
{
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
           !IsPlayerFile(name) && !EndsWithNoCase(name, ".tmp");
}

CStringA CreateCacheFileName(const ChannelMapManager& maps, const std::string& cacheFolder, bool uniqueNames,
                             const char* location, const char* currentName)
{
    const std::string folder = cacheFolder.ends_with('/') ? cacheFolder.substr(0, cacheFolder.size() - 1) : cacheFolder;
    if (uniqueNames) return UniqueName(folder, location, currentName);
    const std::string candidate =
        location && QvUtils::HasFileNameWithExtensionA(location) ? FileNameOf(location) : (location ? location : "");
    if (!IsSafeCacheFileName(candidate)) return UniqueName(folder, location, nullptr);
    std::string name = candidate;
    if (maps.IsCachedNameUsed((folder + "/" + name).c_str())) {
        const std::string extension = ExtensionOf(candidate);
        std::string stem = candidate.substr(0, candidate.size() - extension.size());
        stem = stem.substr(0, stem.find('['));
        for (int n = 1; n <= 99; ++n) {
            const std::string variant = stem + "[" + std::to_string(n) + "]" + extension;
            if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "Generated name = \"%s\"", variant.c_str());
            if (!maps.IsCachedNameUsed((folder + "/" + variant).c_str())) {
                name = variant;
                break;
            }
        }
    }
    return CStringA((folder + "/" + name).c_str());
}

} // namespace QvCommon

namespace QvCommon {

namespace {

bool IsTemporaryName(const std::string& name) { return strncasecmp(name.c_str(), "Qv", 2) == 0 && EndsWithNoCase(name, ".tmp"); }

// Calls visit with each regular file of the cache folder (its name and full
// path), unless the folder is one the cache must never be.
template <class Visit> void ForEachCacheFile(const std::string& cacheFolder, Visit visit)
{
    namespace fs = std::filesystem;
    if (cacheFolder.empty() || IsRefusedFolder(cacheFolder)) return;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(cacheFolder, error)) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;
        const std::string name = entry.path().filename().string();
        visit(name, (fs::path(cacheFolder) / name).string());
    }
    if (error && g_pLog) g_pLog->Printf("FindFirstFile");
}

} // namespace

void CleanLocalCache(const ChannelMapManager& maps, const std::string& cacheFolder,
                     const std::set<std::string>& previousNames)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "CReplicator::CleanLocalCache, LocalCache \"%s\"", cacheFolder.c_str());
    auto named = [&](const std::string& path) {
        auto same = [&](const CStringA& cached) { return strcasecmp(cached.GetString(), path.c_str()) == 0; };
        return maps.IsCachedNameUsed(path.c_str()) ||
               std::any_of(maps.GetFileMap().begin(), maps.GetFileMap().end(),
                           [&](const auto& entry) { return entry.second && same(entry.second->cachedLocation); });
    };
    ForEachCacheFile(cacheFolder, [&](const std::string& name, const std::string& path) {
        const bool own = previousNames.contains(path) || IsUuidName(name) || IsTemporaryName(name);
        // A partial download of a named file waits for its transfer to resume.
        const bool partialOfNamed = EndsWithNoCase(name, ".tmp") && named(path.substr(0, path.size() - 4));
        if (!own || IsPlayerFile(name) || named(path) || partialOfNamed) return;
        std::error_code ignored;
        if (std::filesystem::remove(path, ignored) && g_pLog)
            g_pLog->Printf(LOGFLAG_REPLICATOR, "Deleting \"%s\"", path.c_str());
    });
}

void DeleteTempFiles(const ChannelMapManager& maps, const std::string& cacheFolder)
{
    ForEachCacheFile(cacheFolder, [&](const std::string& name, const std::string& path) {
        if (!EndsWithNoCase(name, ".tmp")) return;
        const std::string download = path.substr(0, path.size() - 4);
        if (!IsTemporaryName(name) && !IsUuidName(name) && !maps.IsCachedNameUsed(download.c_str())) return;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    });
}

} // namespace QvCommon
