#include "Utils/OrvexSettings.h"

#include "Platform/Profile/Registry.h"
#include "Utils/Log.h"
#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

using QvUtils::OrvexCredentials;
using QvUtils::OrvexSettings;
using QvTest::CapturingLog;

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyText = "Qv-Test-Key-0001";
constexpr const char* kKeyHex = "51762d546573742d4b65792d30303031";

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Runs "openssl enc -aes-128-ecb -nopad" in the given direction on a file, as
// an independent implementation of the cipher.
std::string RunOpensslEcb(bool encrypt, const fs::path& in, const fs::path& out)
{
    std::vector<std::string> args = {"openssl",   "enc",   "-aes-128-ecb", encrypt ? "-e" : "-d",
                                     "-K",        kKeyHex, "-nopad",       "-in",
                                     in.string(), "-out",  out.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ) != 0) return "cannot start openssl";
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "openssl failed";
    return QvTest::ReadFile(out);
}

std::string ZeroFilled(std::string text)
{
    text.append((16 - text.size() % 16) % 16, '\0');
    return text;
}

class CredentialStore : public ::testing::Test {
protected:
    OrvexSettings MakeSettings(const std::wstring& key = L"Qv-Test-Key-0001")
    {
        OrvexSettings settings;
        settings.SetCredentialKey(key);
        settings.SetCredentialsFolder(Store().wstring());
        return settings;
    }
    fs::path Store() const { return m_dir / "Orvex Slides" / "Store"; }
    fs::path DataJson() const { return Store() / "data.json"; }

    QvTest::TempDir m_dir;
};

} // namespace

// ---- JSON form of the credentials ------------------------------------------------------

TEST(OrvexCredentialsJson, CompactWithEscapesAndUtf8)
{
    OrvexCredentials credentials;
    EXPECT_EQ(credentials.ToJson(), R"({"JwtToken":"","TenantId":""})");

    credentials.SetJwtToken(L"a\"b\\c/d\ne\x01");
    credentials.SetTenantId(L"Z\u00fcrich \u20ac \U0001F600");
    EXPECT_EQ(
        credentials.ToJson(),
        "{\"JwtToken\":\"a\\\"b\\\\c/d\\ne\\u0001\",\"TenantId\":\"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x98\x80\"}");

    OrvexCredentials back;
    ASSERT_TRUE(back.FromJson(credentials.ToJson()));
    EXPECT_EQ(back.GetJwtToken(), credentials.GetJwtToken());
    EXPECT_EQ(back.GetTenantId(), credentials.GetTenantId());
}

TEST(OrvexCredentialsJson, MembersByNameLastWinsOthersIgnored)
{
    OrvexCredentials credentials;
    credentials.SetTenantId(L"kept");
    ASSERT_TRUE(credentials.FromJson(R"({"Other":1,"JwtToken":"one","TenantId":7,"JwtToken":"two"})"));
    EXPECT_EQ(credentials.GetJwtToken(), L"two");
    EXPECT_EQ(credentials.GetTenantId(), L"kept"); // not a string

    credentials.ClearJwtToken();
    EXPECT_EQ(credentials.GetJwtToken(), L"");
    EXPECT_EQ(credentials.GetTenantId(), L"kept");
}

TEST(OrvexCredentialsJson, TextsThatAreNoObjectChangeNothing)
{
    const std::string rejected[] = {
        "",
        "[]",
        "\"JwtToken\"",
        R"({"JwtToken":"x")",
        R"({"JwtToken":"x"} trailing)",
        "{\"JwtToken\":\"\xff\xfe\"}", // not UTF-8
    };
    for (const auto& text : rejected) {
        OrvexCredentials credentials;
        credentials.SetJwtToken(L"old token");
        credentials.SetTenantId(L"old tenant");
        EXPECT_FALSE(credentials.FromJson(text)) << text;
        EXPECT_EQ(credentials.GetJwtToken(), L"old token") << text;
        EXPECT_EQ(credentials.GetTenantId(), L"old tenant") << text;
    }
}

// ---- data.json -------------------------------------------------------------------------

TEST_F(CredentialStore, FileIsWholeBlocksWithoutAPaddingBlock)
{
    // {"JwtToken":"","TenantId":""} is 29 bytes: a 3-byte token gives exactly
    // 32, a 4-byte one 33.
    struct Case {
        const wchar_t* token;
        std::uintmax_t size;
    } cases[] = {{L"abc", 32}, {L"abcd", 48}};
    for (const auto& c : cases) {
        OrvexSettings settings = MakeSettings();
        settings.GetCredentials().SetJwtToken(c.token);
        ASSERT_TRUE(settings.SaveCredentials());
        EXPECT_EQ(fs::file_size(DataJson()), c.size) << c.token;
    }
}

TEST_F(CredentialStore, WrittenFileDeciphersWithTheOpensslCommand)
{
    OrvexSettings settings = MakeSettings();
    settings.GetCredentials().SetJwtToken(L"eyJhbGciOiJIUzI1NiJ9.payload.sig");
    settings.GetCredentials().SetTenantId(L"T\u00e9nant \"7\"");
    ASSERT_TRUE(settings.SaveCredentials());

    const std::string plain = RunOpensslEcb(false, DataJson(), m_dir / "plain.bin");
    EXPECT_EQ(
        plain,
        ZeroFilled("{\"JwtToken\":\"eyJhbGciOiJIUzI1NiJ9.payload.sig\",\"TenantId\":\"T\xc3\xa9nant \\\"7\\\"\"}"));
}

TEST_F(CredentialStore, FileEncipheredWithTheOpensslCommandReadsBack)
{
    fs::create_directories(Store());
    fs::copy_file(QvTest::DataPath("credentials/data.json"), DataJson());

    OrvexSettings settings = MakeSettings();
    settings.LoadCredentials();
    EXPECT_EQ(settings.GetCredentials().GetJwtToken(), L"eyJhbGciOiJIUzI1NiJ9.fixture.sig");
    EXPECT_EQ(settings.GetCredentials().GetTenantId(), L"Acme Z\u00fcrich \"HQ\" 1");

    // And the other way round, a text of ours enciphered by openssl.
    QvTest::WriteFile(m_dir / "mine.bin", ZeroFilled(R"({"TenantId":"t-42","JwtToken":"j.w.t"})"));
    ASSERT_EQ(RunOpensslEcb(true, m_dir / "mine.bin", DataJson()).size(), 48u);
    settings.LoadCredentials();
    EXPECT_EQ(settings.GetCredentials().GetJwtToken(), L"j.w.t");
    EXPECT_EQ(settings.GetCredentials().GetTenantId(), L"t-42");
}

TEST_F(CredentialStore, SaveThenLoadRestoresExactly)
{
    OrvexSettings writer = MakeSettings();
    writer.GetCredentials().SetJwtToken(L"tab\there \\ \"q\" \u4e2d\u6587");
    writer.GetCredentials().SetTenantId(L"\U0001F511-tenant");
    ASSERT_TRUE(writer.SaveCredentials());

    OrvexSettings reader = MakeSettings();
    reader.LoadCredentials();
    EXPECT_EQ(reader.GetCredentials().GetJwtToken(), writer.GetCredentials().GetJwtToken());
    EXPECT_EQ(reader.GetCredentials().GetTenantId(), writer.GetCredentials().GetTenantId());
}

TEST_F(CredentialStore, PrivateModesAlsoForAnOldFileAndFolder)
{
    fs::create_directories(Store());
    ::chmod(Store().c_str(), 0755);
    QvTest::WriteFile(DataJson(), "old");
    ::chmod(DataJson().c_str(), 0644);

    OrvexSettings settings = MakeSettings();
    settings.GetCredentials().SetJwtToken(L"t");
    ASSERT_TRUE(settings.SaveCredentials());
    EXPECT_EQ(ModeOf(DataJson()), 0600u);
    EXPECT_EQ(ModeOf(Store()), 0700u);

    fs::remove_all(Store());
    ASSERT_TRUE(settings.SaveCredentials());
    EXPECT_EQ(ModeOf(DataJson()), 0600u);
    EXPECT_EQ(ModeOf(Store()), 0700u);
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Store()), fs::directory_iterator()), 1);
}

// The credentials go only into a private folder of the user: a link planted
// in the folder's place is refused, and nothing lands where it leads.
TEST_F(CredentialStore, ALinkInPlaceOfTheFolderIsRefused)
{
    const fs::path elsewhere = m_dir / "Shared";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    fs::create_directories(Store().parent_path());
    fs::create_directory_symlink(elsewhere, Store());

    OrvexSettings settings = MakeSettings();
    settings.GetCredentials().SetJwtToken(L"secret");
    EXPECT_FALSE(settings.SaveCredentials());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(ModeOf(elsewhere), 0755u);
}

TEST_F(CredentialStore, AReadOnlyFileIsNotRewritten)
{
    OrvexSettings settings = MakeSettings();
    settings.GetCredentials().SetJwtToken(L"kept");
    ASSERT_TRUE(settings.SaveCredentials());
    const std::string kept = QvTest::ReadFile(DataJson());
    ASSERT_EQ(::chmod(DataJson().c_str(), 0400), 0);

    settings.GetCredentials().SetJwtToken(L"changed");
    EXPECT_FALSE(settings.SaveCredentials());
    EXPECT_EQ(QvTest::ReadFile(DataJson()), kept);
    EXPECT_EQ(ModeOf(DataJson()), 0400u);
}

TEST_F(CredentialStore, AFileBehindALinkIsRewrittenWhereItLies)
{
    const fs::path real = m_dir / "Vault" / "credentials.bin";
    QvTest::WriteFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
    fs::create_directories(Store());
    fs::create_symlink(real, DataJson());

    OrvexSettings writer = MakeSettings();
    writer.GetCredentials().SetJwtToken(L"linked");
    ASSERT_TRUE(writer.SaveCredentials());
    EXPECT_TRUE(fs::is_symlink(DataJson()));
    EXPECT_EQ(ModeOf(real), 0600u);
    OrvexSettings reader = MakeSettings();
    reader.LoadCredentials();
    EXPECT_EQ(reader.GetCredentials().GetJwtToken(), L"linked");
}

// A credential file is a token and a tenant id; a file far larger is not one.
TEST_F(CredentialStore, AnOversizedFileLeavesTheCredentials)
{
    CapturingLog log;
    struct Case {
        std::size_t tokenLength;
        bool loads;
    } cases[] = {{60 * 1024, true}, {64 * 1024, false}};
    for (const auto& c : cases) {
        OrvexSettings writer = MakeSettings();
        writer.GetCredentials().SetJwtToken(std::wstring(c.tokenLength, L't'));
        ASSERT_TRUE(writer.SaveCredentials());
        log.Clear();

        OrvexSettings reader = MakeSettings();
        reader.GetCredentials().SetJwtToken(L"current token");
        reader.LoadCredentials();
        // Compared whole, not printed: the token is long.
        const std::wstring expected = c.loads ? writer.GetCredentials().GetJwtToken() : L"current token";
        EXPECT_TRUE(reader.GetCredentials().GetJwtToken() == expected) << c.tokenLength;
        EXPECT_EQ(log.Texts(), c.loads ? std::vector<std::string>{}
                                       : std::vector<std::string>{
                                             "OrvexSettings::LoadCredentials: data.json is too large for a "
                                             "credential file"})
            << c.tokenLength;
    }
}

TEST_F(CredentialStore, DamagedOrForeignFilesLeaveTheCredentials)
{
    OrvexSettings writer = MakeSettings();
    writer.GetCredentials().SetJwtToken(L"a token long enough for three blocks of cipher text");
    writer.GetCredentials().SetTenantId(L"tenant");
    ASSERT_TRUE(writer.SaveCredentials());
    const std::string good = QvTest::ReadFile(DataJson());
    ASSERT_EQ(good.size(), 96u);

    struct Case {
        const char* what;
        std::string bytes;
        std::wstring key;
    } cases[] = {
        {"wrong key", good, L"Another-Key-0002"},
        {"cut inside a block", good.substr(0, good.size() - 1), L"Qv-Test-Key-0001"},
        {"cut at a block", good.substr(0, 48), L"Qv-Test-Key-0001"},
        {"one byte", good.substr(0, 1), L"Qv-Test-Key-0001"},
        {"empty", "", L"Qv-Test-Key-0001"},
        {"a changed block", good.substr(0, 16) + std::string(16, 'x') + good.substr(32), L"Qv-Test-Key-0001"},
    };
    for (const auto& c : cases) {
        QvTest::WriteFile(DataJson(), c.bytes);
        OrvexSettings reader = MakeSettings(c.key);
        reader.GetCredentials().SetJwtToken(L"current token");
        reader.GetCredentials().SetTenantId(L"current tenant");
        reader.LoadCredentials();
        EXPECT_EQ(reader.GetCredentials().GetJwtToken(), L"current token") << c.what;
        EXPECT_EQ(reader.GetCredentials().GetTenantId(), L"current tenant") << c.what;
    }

    fs::remove(DataJson());
    OrvexSettings reader = MakeSettings();
    reader.GetCredentials().SetJwtToken(L"current token");
    reader.LoadCredentials();
    EXPECT_EQ(reader.GetCredentials().GetJwtToken(), L"current token");
}

TEST_F(CredentialStore, WithoutAConfiguredKeyTheInstallationKeyFileServes)
{
    const fs::path keyFile = OrvexSettings::InstallationKeyFile();
    fs::remove(keyFile);

    OrvexSettings first = MakeSettings(L"");
    first.GetCredentials().SetJwtToken(L"jwt");
    ASSERT_TRUE(first.SaveCredentials());
    ASSERT_TRUE(fs::exists(keyFile));
    EXPECT_EQ(ModeOf(keyFile), 0600u);
    EXPECT_EQ(ModeOf(keyFile.parent_path()), 0700u);
    const std::string keyText = QvTest::ReadFile(keyFile);

    // Another process (another settings object) finds the same key.
    OrvexSettings second = MakeSettings(L"");
    second.LoadCredentials();
    EXPECT_EQ(second.GetCredentials().GetJwtToken(), L"jwt");
    EXPECT_EQ(QvTest::ReadFile(keyFile), keyText);

    // The file's key is the configured key's equal: configuring its text reads the same file.
    std::string text = keyText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    ASSERT_EQ(text.size(), 16u);
    OrvexSettings configured = MakeSettings(std::wstring(text.begin(), text.end()));
    configured.LoadCredentials();
    EXPECT_EQ(configured.GetCredentials().GetJwtToken(), L"jwt");
}

TEST_F(CredentialStore, AnUnusableKeyWritesAndReadsNothing)
{
    const fs::path keyFile = OrvexSettings::InstallationKeyFile();
    struct Case {
        const char* what;
        std::wstring configured;
        const char* keyFileText; // null: no key file
    } cases[] = {
        {"15 characters", L"Qv-Test-Key-001", nullptr},
        {"17 characters", L"Qv-Test-Key-00001", nullptr},
        {"not ASCII", L"Qv-Test-Key-000\u00e9", nullptr},
        {"key file too short", L"", "short\n"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Store());
        fs::remove(keyFile);
        if (c.keyFileText) {
            fs::create_directories(keyFile.parent_path());
            QvTest::WriteFile(keyFile, c.keyFileText);
        }
        OrvexSettings settings = MakeSettings(c.configured);
        EXPECT_FALSE(settings.GetCipherKey()) << c.what;
        settings.GetCredentials().SetJwtToken(L"jwt");
        EXPECT_FALSE(settings.SaveCredentials()) << c.what;
        EXPECT_FALSE(fs::exists(DataJson())) << c.what;
    }
    fs::remove(keyFile);
}

TEST_F(CredentialStore, SecretsNeverReachTheLog)
{
    const fs::path logPath = m_dir / "QvPlay.log";
    QvUtils::ILog* previous = std::exchange(g_pLog, QvUtils::CreateLog(logPath.c_str(), false, 0xFFFFFFFF));

    OrvexSettings settings = MakeSettings();
    settings.GetCredentials().SetJwtToken(L"SECRET-JWT");
    settings.GetCredentials().SetTenantId(L"SECRET-TENANT");
    ASSERT_TRUE(settings.SaveCredentials());
    settings.LoadCredentials();
    OrvexSettings misconfigured = MakeSettings(L"SECRET-KEY");
    misconfigured.GetCredentials().SetJwtToken(L"SECRET-JWT");
    EXPECT_FALSE(misconfigured.SaveCredentials());
    misconfigured.LoadCredentials();

    delete std::exchange(g_pLog, previous);
    const std::string log = QvTest::ReadFile(logPath);
    EXPECT_NE(log.find("credential key"), std::string::npos); // the misconfiguration is told
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
    EXPECT_EQ(log.find(kKeyText), std::string::npos);
}

// ---- service address -------------------------------------------------------------------

TEST(OrvexServiceAddress, ExpandTenantUrlLowersTheAddressNotTheTenant)
{
    OrvexSettings settings;
    settings.SetApiUrl(L"HTTPS://{TenantId}.Api.Example.COM/V1/{TENANTID}/");
    settings.GetCredentials().SetTenantId(L"AcMe");
    EXPECT_EQ(settings.ExpandTenantUrl(), L"https://AcMe.api.example.com/v1/AcMe/");

    settings.SetApiUrl(L"https://api.example.com/");
    EXPECT_EQ(settings.ExpandTenantUrl(), L"https://api.example.com/");
}

TEST(OrvexServiceAddress, IsExternalUrlComparesSchemeHostAndPort)
{
    OrvexSettings settings;
    settings.SetApiUrl(L"https://{tenantid}.api.example.com/v1/");
    settings.GetCredentials().SetTenantId(L"Acme");

    struct Case {
        const wchar_t* address;
        bool external;
    } cases[] = {
        {L"https://acme.api.example.com/v1/players/me", false},
        {L"https://ACME.Api.Example.com/v1/slides?id=1", false},
        {L"HTTPS://acme.api.example.com:443/media/a.png", false}, // same origin, other path
        {L"https://acme.api.example.com:/v1/", false},            // empty port: the default
        {L"https://acme.api.example.com", false},
        {L"https://user@acme.api.example.com/v1/", false},
        {L"http://acme.api.example.com/v1/players", true}, // plain http
        {L"https://acme.api.example.com:8443/v1/", true},  // other port
        {L"https://other.api.example.com/v1/", true},      // other tenant
        {L"https://cdn.example.net/acme.api.example.com/v1/x.png", true},
        {L"https://acme.api.example.com.evil.net/v1/", true},
        {L"https://acme.api.example.com@evil.net/v1/", true}, // userinfo trick
        {L"https://acme.api.example.com:443@evil.net/", true},
        {L"https://a@b@acme.api.example.com/", true},
        {L"https://evil.net\\@acme.api.example.com/", true},
        {L"https://evil.net#@acme.api.example.com/", true},
        {L"https://evil.net?@acme.api.example.com/", true},
        {L"https://acme.api.example.com%2eevil.net/", true},
        {L"https://acme.api.example.com:99999/", true},
        {L"https://acme.api.example.com:44x/", true},
        {L"ftp://acme.api.example.com/v1/", true},
        {L"//acme.api.example.com/v1/", true},
        {L"/v1/players", true},
        {L"acme.api.example.com/v1/", true},
        {L"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings.IsExternalUrl(c.address), c.external) << c.address;
}

TEST(OrvexServiceAddress, DefaultPortsAndLiteralHosts)
{
    OrvexSettings settings;
    settings.SetApiUrl(L"http://127.0.0.1:8080/api");
    EXPECT_FALSE(settings.IsExternalUrl(L"http://127.0.0.1:8080/api/v1/players/me"));
    EXPECT_TRUE(settings.IsExternalUrl(L"http://127.0.0.1/api"));
    EXPECT_TRUE(settings.IsExternalUrl(L"https://127.0.0.1:8080/api"));

    settings.SetApiUrl(L"http://api.example.com:80/");
    EXPECT_FALSE(settings.IsExternalUrl(L"http://api.example.com/x"));
    settings.SetApiUrl(L"https://[::1]/");
    EXPECT_FALSE(settings.IsExternalUrl(L"https://[::1]:443/x"));
    EXPECT_TRUE(settings.IsExternalUrl(L"https://[::2]/x"));

    // Without a usable service address nothing is the service's.
    settings.SetApiUrl(L"");
    EXPECT_TRUE(settings.IsExternalUrl(L"https://api.example.com/"));
    settings.SetApiUrl(L"api.example.com");
    EXPECT_TRUE(settings.IsExternalUrl(L"api.example.com"));
}

TEST(OrvexServiceAddress, ParseUrlOrigin)
{
    const auto origin = QvUtils::ParseUrlOrigin(L"HTTPS://User:Pw@Host.Example:8443/p?q#f");
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->scheme, L"https");
    EXPECT_EQ(origin->host, L"host.example");
    EXPECT_EQ(origin->port, 8443u);
    EXPECT_FALSE(QvUtils::ParseUrlOrigin(L"https://[::1/"));
    EXPECT_FALSE(QvUtils::ParseUrlOrigin(L"https://[::1]x/"));
    EXPECT_FALSE(QvUtils::ParseUrlOrigin(L"https://:443/"));
    EXPECT_FALSE(QvUtils::ParseUrlOrigin(L"https://host name/"));
}

// ---- member content token ---------------------------------------------------------------

TEST(MemberContentToken, ReadFromTheUserRegistry)
{
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex");
    EXPECT_EQ(QvUtils::GetMemberContentToken(), L"");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(QvUtils::GetMemberContentToken(), L""); // key without the value

    const std::wstring token = L"member-\u00e4-token";
    ASSERT_EQ(RegSetValueExW(key, L"MemberContentToken", 0, REG_SZ, reinterpret_cast<const BYTE*>(token.c_str()),
                             static_cast<DWORD>((token.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(QvUtils::GetMemberContentToken(), token);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex");
}
