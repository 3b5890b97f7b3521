/*
 * Keeps per-user entries in the popup store's ini file. A process-wide record guarded by a mutex
 * holds the file path and user section, and these are found lazily through the installed host.
 * Every helper asks Locate on each call, so until a host supplies a path, reads answer false and
 * writes are dropped. SetPopupStoreHost resets the record so the next call asks the new host.
 * TestAndSetAlreadyPoppedUp takes the engine's cached channel file time and compares it with a
 * record whose section name is an MD5 digest.
 */
#include "Utils/QvInfoStore.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/Win/Format.h"
#include "Utils/IniUtils.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/TextUtils.h"
#include "Utils/TimeUtils.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace QvUtils {

namespace {

constexpr std::size_t kPathSize = MAX_PATH;
constexpr std::size_t kUserSize = 80;
// The section text is cut here before it is digested, as stored files expect.
constexpr std::size_t kMaxSectionText = 2163;

// The process-wide state. The player's GUI thread and the engine's monitor
// thread both reach the store, so the lazily filled location is guarded.
struct PopupStore {
    std::mutex lock;
    IPopupStoreHost* host = nullptr;
    bool located = false;
    std::string filePath;
    std::string userSection = "System";
};

// A function-local static, so it is built on the first call and its construction is thread-safe
// under C++11 rules.
PopupStore& Store()
{
    static PopupStore store;
    return store;
}

// The file and the user section once the store is located.
struct Location {
    std::string filePath;
    std::string userSection;
};

// Asks the host only while not yet located; once located, later calls just copy the stored values.
// The host is called while the lock is held.
std::optional<Location> Locate()
{
    PopupStore& store = Store();
    std::lock_guard guard(store.lock);
    if (!store.located && store.host) {
        char path[kPathSize] = {};
        if (store.host->GetPopupStorePath(path, sizeof path)) {
            store.located = true;
            store.filePath = path;
            char user[kUserSize] = {};
            DWORD size = sizeof user;
            // A failed user-name query still accepts the path and keeps "System" as the section,
            // so the location becomes fixed with that name.
            store.userSection = store.host->QueryUserName(user, &size) ? user : "System";
        }
    }
    if (!store.located) return std::nullopt;
    // Copies are returned so callers can use them after the lock is released.
    return Location{store.filePath, store.userSection};
}

bool ReadText(const char* key, char* buffer, std::size_t size)
{
    // A null buffer or zero size is refused before the store is located.
    if (!buffer || size == 0) return false;
    const auto location = Locate();
    if (!location) return false;
    // The current text is the default; copied, since the buffer is also the target.
    const std::string current(buffer, strnlen(buffer, size));
    GetPrivateProfileStringA(location->userSection.c_str(), key, current.c_str(), buffer, static_cast<DWORD>(size),
                             location->filePath.c_str());
    // Also true when the key is absent but the buffer already held a non-empty default.
    return buffer[0] != '\0';
}

void WriteText(const char* key, const char* value)
{
    if (const auto location = Locate())
        WritePrivateProfileStringA(location->userSection.c_str(), key, value, location->filePath.c_str());
}

void WriteNumber(const char* key, int value)
{
    if (const auto location = Locate())
        WriteProfileIntA(location->userSection.c_str(), key, value, location->filePath.c_str());
}

} // namespace

BOOL IPopupStoreHost::QueryUserName(char* buffer, DWORD* size) { return ::GetUserNameA(buffer, size); }

void SetPopupStoreHost(IPopupStoreHost* host)
{
    PopupStore& store = Store();
    std::lock_guard guard(store.lock);
    store.host = host;
    store.located = false;
    store.filePath.clear();
    store.userSection = "System";
}

void InitPopupStore() { Locate(); }

bool ReadChannelSetFromBranch()
{
    const auto location = Locate();
    return location &&
           GetProfileBoolA(location->userSection.c_str(), "ChannelSetFromBranch", false, location->filePath.c_str());
}

void ClearChannelSetFromBranch() { WriteNumber("ChannelSetFromBranch", 0); }

bool ReadLastMainChannel(char* buffer, std::size_t size) { return ReadText("LastMainChannel", buffer, size); }

void WriteLastMainChannel(const char* channel) { WriteText("LastMainChannel", channel); }

bool ReadPredefinedChannel(char* buffer, std::size_t size) { return ReadText("PredefinedChannel", buffer, size); }

void WritePredefinedChannelFromBranch(const char* channel)
{
    WriteNumber("ChannelSetFromBranch", 1);
    WriteText("PredefinedChannel", channel);
}

bool ReadPreferredPredefinedChannel(int* number)
{
    const auto location = Locate();
    if (!location) return false;
    const int value = static_cast<int>(GetPrivateProfileIntA(
        location->userSection.c_str(), "PreferredPredefinedChannel", -1, location->filePath.c_str()));
    // -1 is the absent marker, so a stored -1 reads as absent too. A null output is checked only
    // after the file was read.
    if (value == -1 || !number) return false;
    *number = value;
    return true;
}

void WritePreferredPredefinedChannelFromBranch(int number)
{
    WriteNumber("ChannelSetFromBranch", 1);
    WriteNumber("PreferredPredefinedChannel", number);
}

bool TestAndSetAlreadyPoppedUp(const char* channel)
{
    // Credentials are stripped only for the log; the raw channel text goes into the digest and the
    // file.
    const std::string logged = StripUrlUserInfo(channel ? channel : "");
    if (g_pLog) g_pLog->Printf("TestAndSetAlreadyPoppedUp(\"%s\")", logged);

    // The host is read under the lock and the lock released before GetPlayerEngine is called,
    // since Locate takes the same lock again below.
    IPopupStoreHost* host = nullptr;
    {
        PopupStore& store = Store();
        std::lock_guard guard(store.lock);
        host = store.host;
    }
    QvCommon::IPlayerEngine* engine = host ? host->GetPlayerEngine() : nullptr;
    if (!engine || !channel) return false;
    const auto location = Locate();
    if (!location) return false;

    CStringA localFile;
    if (!engine->GetLocalChannelFile(channel, "", localFile, false)) {
        if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "%s not in store", logged);
        return false;
    }
    FILETIME written{};
    if (!GetFileLastWriteTimeA(localFile.GetString(), &written)) return false;
    // The two 32-bit halves joined: high 1, low 5 gives 4294967296 + 5 = 4294967301.
    const INT64 fileTime =
        static_cast<INT64>((static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime);

    const int screenSaver = host->IsScreenSaver() ? 1 : 0;
    const char* user = location->userSection.c_str();
    if (g_pLog) {
        g_pLog->Printf(" channel                  = \"%s\"", logged);
        g_pLog->Printf(" ApplicationIsScreenSaver = %d", screenSaver);
        g_pLog->Printf(" user                     = \"%s\"", location->userSection);
    }

    // For example channel "a", screensaver build 1 and user "bob" give "a1bob", so each channel,
    // build and user pair gets its own section.
    std::string sectionText = QvPlatform::fmt::Narrow("%s%d%s", channel, screenSaver, user);
    if (sectionText.size() > kMaxSectionText) sectionText.resize(kMaxSectionText);
    if (g_pLog) g_pLog->Printf(" szSection                = \"%s\"", StripUrlUserInfo(sectionText));
    // 32 hexadecimal digits plus the terminator.
    char section[33] = {};
    Md5HexDigest(section, sectionText.c_str());

    const char* file = location->filePath.c_str();
    // A missing section reads as 0 and so does not match a real file time.
    if (GetProfileInt64A(section, "TimeStamp", 0, file) == fileTime) {
        if (g_pLog) g_pLog->Printf(" Already popped up");
        return true;
    }

    // First showing, or a newer file: every key is rewritten, replacing the older version's
    // record, so the next call with this file time answers true.
    WritePrivateProfileStringA(section, "Channel", channel, file);
    WritePrivateProfileStringA(section, "User", user, file);
    WriteProfileIntA(section, "ScreenSaver", screenSaver, file);
    WriteProfileInt64A(section, "TimeStamp", fileTime, file);
    char local[64] = {};
    FormatUtcFileTimeAsLocal(local, sizeof local, written);
    WritePrivateProfileStringA(section, "TimeStamp2", local, file);
    // No flush: the ini engine has every change on disk when its call returns.
    return false;
}

} // namespace QvUtils
