// Who and where the player is: user and domain, host name and IPv4
// addresses, program and system versions, screen size and the machine id; in
// the remote-desktop arrangement (UseRD_Path) also the per-user store folder.
// The texts feed the channel parameters, the cloud login and the player
// report.
//
// On Linux:
// - the user name comes from the password database; the domain, as for a
//   local Windows account, is the computer name; the DNS domain is the part
//   of the host name after its first dot, when it has one;
// - the host name is the computer name (GetComputerNameW: up to the first
//   dot, at most 15 characters);
// - the addresses are the IPv4 addresses of the interfaces that are up,
//   loopback left out;
// - the machine id is MachineGuid of the registry when an administrator set
//   one, else an id of this application derived from the systemd machine id
//   (/etc/machine-id), which is not to be shown itself; it is written in
//   GUID form (8-4-4-4-12 lower-case hexadecimal digits, no braces) and
//   stays the same as long as the machine id does;
// - there is no security identifier, and no user principal name unless one
//   is preset;
// - the screen size comes from the source the player sets
//   (SetScreenSizeSource); "0:0" until then.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QvUtils {

class PlayerSettingsManager;

class PlayerInfoManager {
public:
    // Width and height in pixels of all displays together (true) or of the
    // primary one (false).
    using ScreenSizeSource = std::function<SIZE(bool allDisplays)>;

    PlayerInfoManager() = default;

    void SetSettingsManager(PlayerSettingsManager* settings) { m_settings = settings; }

    // Presets from the command line; the collection keeps them.
    void SetUserName(const std::wstring& name) { m_userName = name; }
    void SetDomainName(const std::wstring& name) { m_domainName = name; }
    void SetUserPrincipalName(const std::wstring& name) { m_userPrincipalName = name; }

    // Fills every field; without a settings manager it only logs
    // "PlayerInfoManager::CollectPlayerInfo: SettingsManager not set". An
    // item that cannot be had keeps its value (empty at first).
    void CollectPlayerInfo();
    // Refreshes host name, reported domain and addresses; true when one of
    // them changed (a list that only changed its order has not).
    bool CollectDynamicPlayerInfo();

    std::wstring GetStoreLocation() const { return m_storeLocation; }
    // The user and domain as reported (taken by each complete collection;
    // the domain may then become the DNS domain).
    std::wstring GetUserName() const { return m_reportedUserName; }
    std::wstring GetDomainName() const { return m_reportedDomainName; }
    // The user and domain as preset or collected.
    std::wstring GetCollectedUserName() const { return m_userName; }
    std::wstring GetCollectedDomainName() const { return m_domainName; }
    // Sorted by code units, so "10.0.0.1" comes before "9.0.0.1".
    std::vector<std::wstring> GetIpAddresses() const { return m_ipAddresses; }
    std::wstring GetHostName() const { return m_hostName; }
    std::wstring GetVersion() const { return m_version; }
    // "%d.%d.%d%s": major, minor, build and "x64", "x32" or "Unknown".
    std::wstring GetOsVersion() const { return m_osVersion; }
    // "%d:%d".
    std::wstring GetScreenResolution() const { return m_screenResolution; }
    std::wstring GetUserPrincipalName() const { return m_userPrincipalName; }
    std::wstring GetUserSid() const { return m_userSid; }
    std::wstring GetMachineId() const { return m_machineId; }

    // Process-wide: where the screen size comes from (the player sets it when
    // it has a display; an empty source gives 0:0).
    static void SetScreenSizeSource(ScreenSizeSource source);
    // Process-wide: the machine-id file to read (empty: /etc/machine-id,
    // then /var/lib/dbus/machine-id).
    static void SetMachineIdFile(const std::string& path);

private:
    PlayerSettingsManager* m_settings = nullptr;
    std::wstring m_storeLocation;
    std::wstring m_userName;
    std::wstring m_domainName;
    std::wstring m_reportedUserName;
    std::wstring m_reportedDomainName;
    std::vector<std::wstring> m_ipAddresses;
    std::wstring m_hostName;
    std::wstring m_version;
    std::wstring m_osVersion;
    std::wstring m_screenResolution;
    std::wstring m_userPrincipalName;
    std::wstring m_userSid;
    std::wstring m_machineId;
};

// The application-specific id derived from a machine id (32 hexadecimal
// digits and a line end), in GUID form 8-4-4-4-12, lower case; empty for any
// other text.
std::wstring MachineGuidFromMachineId(std::string_view text);

// The name of a per-user store folder: domain, "_", user, with every '*',
// '.', '/', '@' and '\' replaced by '_'.
std::wstring StoreFolderName(const std::wstring& domain, const std::wstring& user);

} // namespace QvUtils
