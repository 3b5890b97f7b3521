#include "Utils/PlayerInfoManager.h"

#include "Platform/Crypto/Hmac.h"
#include "Platform/Files/FileApi.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Environment.h"
#include "Platform/System/Folders.h"
#include "Platform/System/Module.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <sys/utsname.h>
#include <unistd.h>

namespace QvUtils {

namespace {

struct ProcessSources {
    std::mutex lock;
    PlayerInfoManager::ScreenSizeSource screenSize;
    std::string machineIdFile;
};

// Our application id, a random UUID of our own: the player id is derived
// from the machine id with it, so that the machine id itself, which is not to
// be shown, never leaves the machine. Changing it gives every player a new id.
constexpr std::string_view kApplicationId("\x90\xce\xf2\xc1\xd3\x6c\x45\xbf\xae\x2d\x79\xaa\xe9\x8b\xc2\x57", 16);

ProcessSources& Sources()
{
    static ProcessSources sources;
    return sources;
}

std::wstring UserNameOfProcess()
{
    wchar_t buffer[512] = {};
    DWORD size = 512;
    return GetUserNameW(buffer, &size) ? std::wstring(buffer) : std::wstring();
}

std::wstring ComputerName()
{
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(buffer, &size) ? std::wstring(buffer, size) : std::wstring();
}

// The part of the host name after its first dot; the name resolution is not
// asked, so the collection never waits for the network.
std::wstring DnsDomain()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    const char* dot = std::strchr(host, '.');
    return dot && dot[1] ? QvPlatform::Utf8ToWide(dot + 1) : std::wstring();
}

// The stored MachineGuid of the machine's registry, as stored.
std::wstring RegistryMachineGuid()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS)
        return {};
    wchar_t buffer[128] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    std::wstring guid;
    if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        guid = buffer;
    RegCloseKey(key);
    return guid;
}

std::wstring MachineGuidFromFiles()
{
    std::vector<std::string> files;
    {
        ProcessSources& sources = Sources();
        std::lock_guard guard(sources.lock);
        if (!sources.machineIdFile.empty()) files.push_back(sources.machineIdFile);
    }
    if (files.empty()) files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        if (std::wstring guid = MachineGuidFromMachineId(text); !guid.empty()) return guid;
    }
    return {};
}

// The native processor architecture, as Windows names the word size.
const wchar_t* ArchitectureSuffix()
{
    struct utsname name {};
    if (::uname(&name) != 0) return L"Unknown";
    const std::string_view machine = name.machine;
    if (machine == "x86_64") return L"x64";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return L"x32";
    return L"Unknown";
}

std::wstring ProgramVersion()
{
    char program[MAX_PATH] = {};
    ULARGE_INTEGER version{};
    char text[64] = {};
    if (GetModuleFileNameA(nullptr, program, sizeof program) == 0 || !GetFileVersionNumberA(program, &version) ||
        !FormatFileVersion(text, sizeof text, version))
        return {};
    return QvPlatform::Utf8ToWide(text);
}

// The IPv4 addresses of the interfaces that are up, loopback left out,
// sorted and without repeats. Nothing when the interfaces cannot be listed.
std::optional<std::vector<std::wstring>> InterfaceAddresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        if (g_pLog)
            g_pLog->Printf("PlayerInfoManager::CollectDynamicPlayerInfo::GetAddrInfoW failed with error: %d", errno);
        return std::nullopt;
    }
    std::vector<std::wstring> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        char text[46] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            if (g_pLog)
                g_pLog->Printf("PlayerInfoManager::CollectDynamicPlayerInfo::WSAAddressToString failed with %u",
                               static_cast<unsigned>(errno));
            continue;
        }
        addresses.push_back(QvPlatform::Utf8ToWide(text));
    }
    ::freeifaddrs(list);
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

} // namespace

std::wstring MachineGuidFromMachineId(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.size() != 32) return {};
    std::string machineId; // its 16 bytes
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = QvPlatform::HexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = QvPlatform::HexDigitValue(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0) return {};
        machineId += static_cast<char>(high << 4 | low);
    }
    // HMAC-SHA256 keyed with the machine id over our application id, its
    // first 16 bytes marked as a random (version 4, RFC 4122 variant) UUID,
    // as sd_id128_get_machine_app_specific derives an id.
    QvPlatform::Sha256Digest id = QvPlatform::HmacSha256(machineId, kApplicationId);
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring guid;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) guid += L'-';
        guid += kHex[id[i] >> 4];
        guid += kHex[id[i] & 0xF];
    }
    return guid;
}

std::wstring StoreFolderName(const std::wstring& domain, const std::wstring& user)
{
    std::wstring name = domain + L"_" + user;
    std::replace_if(
        name.begin(), name.end(),
        [](wchar_t c) { return c == L'*' || c == L'.' || c == L'/' || c == L'@' || c == L'\\'; }, L'_');
    return name;
}

void PlayerInfoManager::SetScreenSizeSource(ScreenSizeSource source)
{
    ProcessSources& sources = Sources();
    std::lock_guard guard(sources.lock);
    sources.screenSize = std::move(source);
}

void PlayerInfoManager::SetMachineIdFile(const std::string& path)
{
    ProcessSources& sources = Sources();
    std::lock_guard guard(sources.lock);
    sources.machineIdFile = path;
}

void PlayerInfoManager::CollectPlayerInfo()
{
    if (!m_settings) {
        if (g_pLog) g_pLog->Write("PlayerInfoManager::CollectPlayerInfo: SettingsManager not set");
        return;
    }

    if (m_userName.empty()) m_userName = UserNameOfProcess();
    // A local account's domain is the computer itself, as Windows reports it.
    if (m_domainName.empty()) m_domainName = ComputerName();

    const GeneralSettingsManager& general = m_settings->GetGeneralSettingsManager();
    std::wstring base = general.GetRD_Path();
    if (base.empty()) base = QvPlatform::Utf8ToWide(QvPlatform::DataHomeFolder()) + L"/Quorvanta/Hbx/";
    if (general.GetUseRD_Path()) {
        // The location keeps the configured form; the store folder is its
        // expansion (GetLocalStoreFolder), so that is where the folders are
        // made, never below a literal "%NAME%" in the working folder.
        CreateRecursiveDirectory(QvPlatform::ExpandEnvironment(std::wstring_view(base)));
        if (!QvPlatform::IsPathSeparator(base.back())) base += QvPlatform::PreferredSeparator(base);
        m_storeLocation = base + StoreFolderName(m_domainName, m_userName);
        CreateDirectoryW(QvPlatform::ExpandEnvironment(std::wstring_view(m_storeLocation)).c_str(), nullptr);
        if (g_pLog)
            g_pLog->Printf("PlayerInfoManager::CollectPlayerInfo: Rd Store Location: %ls. Domain Name: %ls. User "
                           "Name: %ls",
                           m_storeLocation, m_domainName, m_userName);
    }

    m_reportedUserName = m_userName;
    m_reportedDomainName = m_domainName;

    if (std::wstring version = ProgramVersion(); !version.empty()) m_version = version;

    OSVERSIONINFOEXW os{};
    os.dwOSVersionInfoSize = sizeof os;
    if (GetVersionExW(&os))
        m_osVersion = QvPlatform::fmt::Wide(L"%d.%d.%d%s", os.dwMajorVersion, os.dwMinorVersion, os.dwBuildNumber,
                                            ArchitectureSuffix());

    SIZE screen{0, 0};
    {
        ProcessSources& sources = Sources();
        std::lock_guard guard(sources.lock);
        if (sources.screenSize) screen = sources.screenSize(m_settings->GetScreensaverDisplayMode());
    }
    m_screenResolution = QvPlatform::fmt::Wide(L"%d:%d", screen.cx, screen.cy);

    // There is no directory service to ask for a user principal name: only a preset one is reported.

    std::wstring machineId = RegistryMachineGuid();
    if (machineId.empty()) machineId = MachineGuidFromFiles();
    if (!machineId.empty()) m_machineId = machineId;

    CollectDynamicPlayerInfo();
}

bool PlayerInfoManager::CollectDynamicPlayerInfo()
{
    bool changed = false;

    if (std::wstring host = ComputerName(); !host.empty() && host != m_hostName) {
        m_hostName = host;
        changed = true;
    }

    // No account database with security identifiers here: only the DNS domain is looked at.
    if (!m_reportedUserName.empty()) {
        if (std::wstring domain = DnsDomain(); !domain.empty() && domain != m_reportedDomainName) {
            m_reportedDomainName = domain;
            changed = true;
        }
    }

    const auto addresses = InterfaceAddresses();
    if (!addresses) return changed;
    if (*addresses != m_ipAddresses) {
        m_ipAddresses = *addresses;
        changed = true;
    }
    return changed;
}

} // namespace QvUtils
