/*
 * Tests PlayerInfoManager's collection of host, user, domain, version, OS version, screen size,
 * machine id, IPv4 addresses and per-user store folder. A fixture builds a PlayerSettingsManager
 * over an ini file in a temporary folder and hands it to the manager before each test. After each
 * test it resets the static screen-size source and machine-id file, since those hooks are
 * process-wide and would otherwise carry into later tests. Expected machine ids come from a
 * separate python3 process started with posix_spawn, and some tests swap the global log for a file
 * to check the lines written.
 */
#include "Utils/PlayerInfoManager.h"

#include "Platform/Profile/Registry.h"
#include "Platform/System/SystemInfo.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cwctype>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

// Passed to posix_spawn so python3 runs with this process's environment.
extern char** environ;

using QvUtils::PlayerInfoManager;
using QvUtils::PlayerSettingsManager;

namespace {

namespace fs = std::filesystem;

// 8-4-4-4-12 lower-case hexadecimal digits.
bool IsGuidForm(const std::wstring& text)
{
    // 32 hexadecimal digits plus four dashes.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // Indices 8, 13, 18 and 23 close the 8, 4, 4 and 4 digit groups.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Upper-case letters fail here, so a match also proves the id was written in lower case.
        if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    return true;
}

// "%d.%d.%d" and the word-size suffix.
bool IsOsVersionForm(const std::wstring& text)
{
    std::size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        // Before the second and third digit runs a dot must follow; i++ steps past it.
        if (part > 0 && (i >= text.size() || text[i++] != L'.')) return false;
        const std::size_t start = i;
        while (i < text.size() && std::iswdigit(text[i]))
            ++i;
        // An empty run fails, so "10..0x64" is rejected.
        if (i == start) return false;
    }
    // The rest must be exactly one suffix: "10.0.19045x64" passes, "10.0.19045 x64" does not.
    const std::wstring suffix = text.substr(i);
    return suffix == L"x64" || suffix == L"x32" || suffix == L"Unknown";
}

// Each byte becomes one wide character, which matches for ASCII text.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The hexadecimal digits of an id, lower case, without dashes.
std::string DigitsOf(const std::wstring& id)
{
    std::string digits;
    for (wchar_t c : id)
        if (c != L'-') digits += static_cast<char>(std::towlower(c));
    return digits;
}

// Our application id, as the code keeps it.
constexpr const char* kApplicationIdHex = "90cef2c1d36c45bfae2d79aae98bc257";

// The player id of a machine id computed independently, with Python's hmac
// and uuid modules: HMAC-SHA256 keyed with the machine id's bytes over the
// application id's, the first 16 bytes as a version 4 UUID.
std::wstring AppSpecificIdByPython(const std::string& machineIdHex, const fs::path& folder)
{
    // Python writes the id into the test's temporary folder, and the test reads it back from
    // there.
    const fs::path out = folder / "app-specific-id";
    std::vector<std::string> args = {
        "/usr/bin/python3", "-c",
        "import hashlib, hmac, sys, uuid\n"
        "mac = hmac.new(bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), hashlib.sha256).digest()\n"
        "open(sys.argv[3], 'w').write(str(uuid.UUID(bytes=mac[:16], version=4)))\n",
        machineIdHex, kApplicationIdHex, out.string()};
    // The pointers refer into the strings in args, which must outlive the spawn call.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // posix_spawn needs argv to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A failure returns a message instead of an id, so the caller's EXPECT_EQ fails and shows the
    // message.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return L"cannot start python3";
    int status = 0;
    ::waitpid(pid, &status, 0);
    // On a signal or a non-zero exit the output file is not read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return L"python3 failed";
    return Wide(QvTest::ReadFile(out));
}

class PlayerInfo : public ::testing::Test {
protected:
    // CollectPlayerInfo needs a settings manager; without one it only logs a line, as
    // WithoutSettingsManagerOnlyALogLine shows.
    void SetUp() override { m_info.SetSettingsManager(&m_settings); }
    void TearDown() override
    {
        PlayerInfoManager::SetScreenSizeSource(nullptr);
        PlayerInfoManager::SetMachineIdFile("");
    }
    // Turns UseRD_Path on and sets RD_Path, the base under which the per-user store folder is
    // made.
    void UseStoreFolder(const fs::path& base)
    {
        QvUtils::GeneralSettings local = m_settings.GetGeneralSettingsManager().GetLocal();
        local.UseRD_Path = true;
        local.RD_Path = base.wstring();
        m_settings.GetGeneralSettingsManager().SetLocal(local);
    }

    QvTest::TempDir m_dir;
    // Members initialise in declaration order, so m_dir exists before the ini path is built from
    // it.
    PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
    PlayerInfoManager m_info;
};

} // namespace

TEST_F(PlayerInfo, CollectedOnThisMachine)
{
    // With default settings, no screen-size source and UseRD_Path off, the test expects "0:0" and
    // an empty store location.
    m_info.CollectPlayerInfo();

    const std::wstring host = Wide(QvPlatform::ComputerName());
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(m_info.GetHostName(), host);
    EXPECT_EQ(m_info.GetUserName(), Wide(QvPlatform::UserName().value_or("")));
    EXPECT_FALSE(m_info.GetUserName().empty());
    // With no domain preset, the collected domain equals the host name.
    EXPECT_EQ(m_info.GetCollectedDomainName(), host);
    EXPECT_EQ(m_info.GetVersion(), Wide(QV_VERSION));
    EXPECT_TRUE(IsOsVersionForm(m_info.GetOsVersion())) << m_info.GetOsVersion();
    EXPECT_EQ(m_info.GetScreenResolution(), L"0:0");
    EXPECT_EQ(m_info.GetUserSid(), L"");
    EXPECT_EQ(m_info.GetUserPrincipalName(), L"");
    EXPECT_EQ(m_info.GetStoreLocation(), L"");
    if (fs::exists("/etc/machine-id")) {
        // Only the first 32 characters are used, which drops the file's trailing newline.
        const std::string raw = QvTest::ReadFile("/etc/machine-id").substr(0, 32);
        EXPECT_TRUE(IsGuidForm(m_info.GetMachineId())) << m_info.GetMachineId();
        EXPECT_EQ(m_info.GetMachineId(), AppSpecificIdByPython(raw, m_dir.path()));
    }

    const std::vector<std::wstring> addresses = m_info.GetIpAddresses();
    // The list must be sorted and hold only parseable IPv4 addresses outside 127.x.
    EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
    for (const auto& address : addresses) {
        in_addr parsed{};
        // inet_pton returns 1 only for a valid dotted IPv4 address.
        EXPECT_EQ(::inet_pton(AF_INET, std::string(address.begin(), address.end()).c_str(), &parsed), 1);
        EXPECT_NE(address.rfind(L"127.", 0), 0u) << "loopback listed";
    }

    // Nothing changed since: the refresh says so.
    EXPECT_FALSE(m_info.CollectDynamicPlayerInfo());
}

TEST_F(PlayerInfo, WithoutSettingsManagerOnlyALogLine)
{
    const fs::path logPath = m_dir / "QvPlay.log";
    // The file log is in place only around the call; it is deleted and the previous log restored
    // before the file is read.
    QvUtils::ILog* previous = std::exchange(g_pLog, QvUtils::CreateLog(logPath.c_str(), false, 0));
    PlayerInfoManager info;
    info.CollectPlayerInfo();
    delete std::exchange(g_pLog, previous);

    EXPECT_NE(QvTest::ReadFile(logPath).find("PlayerInfoManager::CollectPlayerInfo: SettingsManager not set"),
              std::string::npos);
    EXPECT_EQ(info.GetHostName(), L"");
    EXPECT_EQ(info.GetUserName(), L"");
    EXPECT_EQ(info.GetMachineId(), L"");
}

TEST_F(PlayerInfo, PresetsWinOverTheQueries)
{
    // Values set before collection must survive it, not be replaced by the queried ones.
    m_info.SetUserName(L"kiosk.user");
    m_info.SetDomainName(L"CORP");
    m_info.SetUserPrincipalName(L"kiosk.user@corp.example");
    m_info.CollectPlayerInfo();
    EXPECT_EQ(m_info.GetUserName(), L"kiosk.user");
    EXPECT_EQ(m_info.GetCollectedDomainName(), L"CORP");
    EXPECT_EQ(m_info.GetUserPrincipalName(), L"kiosk.user@corp.example");
}

TEST_F(PlayerInfo, MachineIdDerivedFromTheMachineIdFile)
{
    // Mixed-case digits; bytes.fromhex accepts either case, so the reference id is computed from
    // the text as written.
    const std::string raw = "0123456789ABCDEFfedcba9876543210";
    const fs::path file = m_dir / "machine-id";
    QvTest::WriteFile(file, raw + "\n");
    PlayerInfoManager::SetMachineIdFile(file.string());
    m_info.CollectPlayerInfo();
    const std::wstring id = m_info.GetMachineId();
    EXPECT_TRUE(IsGuidForm(id)) << id;
    EXPECT_EQ(id, AppSpecificIdByPython(raw, m_dir.path()));
    // The machine id shows in no form: not with dashes, not without, in no case.
    EXPECT_NE(DigitsOf(id), DigitsOf(Wide(raw)));

    // The next start reads the same id.
    PlayerInfoManager next;
    next.SetSettingsManager(&m_settings);
    next.CollectPlayerInfo();
    EXPECT_EQ(next.GetMachineId(), id);

    // Another machine, another id.
    const std::string otherRaw = "fedcba98765432100123456789abcdef";
    QvTest::WriteFile(file, otherRaw + "\n");
    PlayerInfoManager other;
    other.SetSettingsManager(&m_settings);
    other.CollectPlayerInfo();
    EXPECT_NE(other.GetMachineId(), id);
    EXPECT_EQ(other.GetMachineId(), AppSpecificIdByPython(otherRaw, m_dir.path()));

    // A damaged file later leaves the id collected before.
    QvTest::WriteFile(file, "not an id\n");
    // Collecting again after a bad file keeps the id this instance already held instead of
    // clearing it.
    m_info.CollectPlayerInfo();
    EXPECT_EQ(m_info.GetMachineId(), id);
}

TEST_F(PlayerInfo, RegistryMachineGuidWinsAsStored)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Mixed case on purpose: the stored value is expected back unchanged, not derived or
    // lower-cased.
    const std::wstring guid = L"ABCDEF01-2345-6789-abcd-ef0123456789";
    RegSetValueExW(key, L"MachineGuid", 0, REG_SZ, reinterpret_cast<const BYTE*>(guid.c_str()),
                   static_cast<DWORD>((guid.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    m_info.CollectPlayerInfo();
    EXPECT_EQ(m_info.GetMachineId(), guid);
    // Deleting the key lets later tests fall back to the machine-id file.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography");
}

TEST(MachineGuid, FromMachineIdText)
{
    const QvTest::TempDir dir;
    // One reference id for these digits; the upper-case, CRLF-terminated text must yield the same,
    // so case is ignored and trailing whitespace trimmed.
    const std::wstring id = AppSpecificIdByPython("0123456789abcdef0123456789abcdef", dir.path());
    struct Case {
        const char* text;
        std::wstring guid;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", id},
        {"0123456789ABCDEF0123456789ABCDEF\r\n", id},
        {"", L""},
        {"uninitialized\n", L""},
        {"0123456789abcdef0123456789abcde", L""},   // 31 digits
        {"0123456789abcdef0123456789abcdefa", L""}, // 33 digits
        {"0123456789abcdeg0123456789abcdef", L""},
        {"0123456789abcdef0123456789abcde-", L""},
    };
    // Any text that is not exactly 32 hexadecimal digits after trimming gives an empty id.
    for (const auto& c : cases)
        EXPECT_EQ(QvUtils::MachineGuidFromMachineId(c.text), c.guid) << c.text;
}

TEST_F(PlayerInfo, ScreenSizeFromTheSourceByDisplayMode)
{
    // The fake source returns the all-screens size when its argument is true and a single-screen
    // size otherwise.
    PlayerInfoManager::SetScreenSizeSource([](bool all) { return all ? SIZE{3840, 1080} : SIZE{1920, 1080}; });
    m_info.CollectPlayerInfo();
    // Display mode starts false, so the single-screen size is used, written as width:height.
    EXPECT_EQ(m_info.GetScreenResolution(), L"1920:1080");

    // With the setting on, collection asks the source for the size of all screens.
    m_settings.SetScreensaverDisplayMode(true);
    m_info.CollectPlayerInfo();
    EXPECT_EQ(m_info.GetScreenResolution(), L"3840:1080");
}

TEST_F(PlayerInfo, PerUserStoreFolder)
{
    const fs::path base = m_dir / "rd" / "stores";
    UseStoreFolder(base);
    m_info.SetUserName(L"a.b@c*d");
    m_info.SetDomainName(L"DOM/X\\Y");
    const fs::path logPath = m_dir / "QvPlay.log";
    QvUtils::ILog* previous = std::exchange(g_pLog, QvUtils::CreateLog(logPath.c_str(), false, 0));
    m_info.CollectPlayerInfo();
    delete std::exchange(g_pLog, previous);

    // Domain, "_", user, with ".", "@", "*", "/" and "\" each replaced by "_": "DOM/X\Y" gives
    // "DOM_X_Y" and "a.b@c*d" gives "a_b_c_d".
    const fs::path expected = base / "DOM_X_Y_a_b_c_d";
    EXPECT_EQ(m_info.GetStoreLocation(), expected.wstring());
    EXPECT_TRUE(fs::is_directory(expected));
    // The log line shows the names before replacement, next to the resulting path.
    EXPECT_NE(QvTest::ReadFile(logPath).find("PlayerInfoManager::CollectPlayerInfo: Rd Store Location: " +
                                             expected.string() + ". Domain Name: DOM/X\\Y. User Name: a.b@c*d"),
              std::string::npos);

    // An existing folder is fine; a base written with a separator gets no second one.
    UseStoreFolder(base.string() + "/");
    m_info.CollectPlayerInfo();
    EXPECT_EQ(m_info.GetStoreLocation(), expected.wstring());
}

TEST_F(PlayerInfo, PerUserStoreFolderBelowAnRdPathWithEnvironmentStrings)
{
    // The variable is set for the length of this test only.
    QvTest::ScopedEnv stores("QV_TEST_RD_STORES", (m_dir / "rd").string());
    UseStoreFolder(L"%QV_TEST_RD_STORES%\\users");
    m_info.SetUserName(L"ann");
    m_info.SetDomainName(L"CORP");
    m_info.CollectPlayerInfo();

    // The configured form is kept; the folder is made where it expands to.
    EXPECT_EQ(m_info.GetStoreLocation(), L"%QV_TEST_RD_STORES%\\users\\CORP_ann");
    EXPECT_TRUE(fs::is_directory(m_dir / "rd" / "users" / "CORP_ann"));
    const bool literal = fs::exists("%QV_TEST_RD_STORES%");
    // Removal comes before the assertion, so a failure leaves no stray folder behind.
    fs::remove_all("%QV_TEST_RD_STORES%");
    EXPECT_FALSE(literal) << "a folder named after the unexpanded text was made in the working folder";
}

TEST_F(PlayerInfo, NoStoreFolderWithoutUseRdPath)
{
    // RD_Path is set but UseRD_Path keeps its default, and no folder may be made.
    QvUtils::GeneralSettings local = m_settings.GetGeneralSettingsManager().GetLocal();
    local.RD_Path = (m_dir / "rd").wstring();
    m_settings.GetGeneralSettingsManager().SetLocal(local);
    m_info.CollectPlayerInfo();
    EXPECT_EQ(m_info.GetStoreLocation(), L"");
    EXPECT_FALSE(fs::exists(m_dir / "rd"));
}

TEST(StoreFolderName, ReplacesCharactersThatCannotNameAFolder)
{
    EXPECT_EQ(QvUtils::StoreFolderName(L"CORP", L"alice"), L"CORP_alice");
    EXPECT_EQ(QvUtils::StoreFolderName(L"a.b", L"c@d/e\\f*g"), L"a_b_c_d_e_f_g");
    // With both names empty, only the joining underscore remains.
    EXPECT_EQ(QvUtils::StoreFolderName(L"", L""), L"_");
}
