/*
 * Works out the AC line status by scanning the power-supply folder: each entry whose type names a
 * line supply has its online value read, and the status is online when any reads "1" or when no
 * line supply exists. The folder path is shared under g_folderLock so tests can move it while
 * others read it; Folder copies it so one scan uses one path.
 */
#include "Platform/System/Power.h"

#include "Platform/Win/Error.h"

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <mutex>

namespace {

constexpr const char* kSystemFolder = "/sys/class/power_supply";

std::mutex g_folderLock;
std::string g_folder = kSystemFolder;

std::string Folder()
{
    std::lock_guard lock(g_folderLock);
    return g_folder;
}

// The first line of a supply's value file; false when it cannot be read.
bool ReadValue(const std::string& path, std::string& value)
{
    // Cleared so that a failure with no OS error, such as an empty file, reports ERROR_CANTREAD
    // instead of a stale errno.
    errno = 0;
    std::ifstream file(path);
    if (!file || !std::getline(file, value)) {
        SetLastError(errno ? QvPlatform::Win32ErrorFromErrno(errno) : ERROR_CANTREAD);
        return false;
    }
    return true;
}

// rfind at position 0 is a prefix test, so "USB_C" counts as a line supply.
bool IsLineSupply(const std::string& type) { return type == "Mains" || type.rfind("USB", 0) == 0; }

} // namespace

BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status)
{
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string folder = Folder();
    DIR* dir = ::opendir(folder.c_str());
    // A missing folder is not an error: the scan is skipped and, with no line supply seen, the
    // status is online.
    if (!dir && errno != ENOENT) {
        QvPlatform::SetLastErrorFromErrno();
        return FALSE;
    }
    bool anyLine = false;
    bool online = false;
    bool readable = true;
    while (dir && readable) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string supply = folder + "/" + entry->d_name;
        std::string type, value;
        if (entry->d_name[0] == '.' || !ReadValue(supply + "/type", type) || !IsLineSupply(type)) continue;
        anyLine = true;
        // An unreadable online value stops the scan and fails the call with the error ReadValue
        // set.
        readable = ReadValue(supply + "/online", value);
        online = online || (readable && value == "1");
    }
    if (dir) ::closedir(dir);
    if (!readable) return FALSE;
    *status = SYSTEM_POWER_STATUS{static_cast<BYTE>(online || !anyLine ? 1 : 0), 255, 255, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    return TRUE;
}

namespace QvPlatform {

void SetPowerSupplyFolder(std::string folder)
{
    std::lock_guard lock(g_folderLock);
    g_folder = folder.empty() ? kSystemFolder : std::move(folder);
}

} // namespace QvPlatform
