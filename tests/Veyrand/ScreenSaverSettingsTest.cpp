// The agent registers the screensaver again only when the settings ask for
// it, prefers the file beside itself, rewrites nothing that is registered
// already, and reads the user's secure flag without ever creating anything.
#include "Veyrand/ScreenSaverSettings.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/Folders.h"
#include "support/RegistryValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
// The key path is relative to its root: it is used under HKEY_CURRENT_USER and, with a ".DEFAULT\"
// prefix, under HKEY_USERS.
constexpr const char* kDesktop = "Control Panel\\Desktop";

// Gives nullopt when the value is absent, which the tests compare against to show that nothing was
// registered.
std::optional<std::string> ReadValue(HKEY root, const std::string& path, const char* name)
{
    return QvTest::ReadRegistryText(root, path, name);
}

void WriteValue(HKEY root, const char* name, const char* text)
{
    QvTest::WriteRegistryText(root, kDesktop, name, text);
}

// The result is ignored, so deleting a key that is already absent is harmless here.
void DeleteKey(HKEY root, const std::string& path) { RegDeleteKeyA(root, path.c_str()); }

class AgentScreenSaverSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both hives' Desktop keys are removed, so each test starts with no values and no key to
        // read.
        DeleteKey(HKEY_CURRENT_USER, kDesktop);
        DeleteKey(HKEY_USERS, std::string(".DEFAULT\\") + kDesktop);
        // The Windows folder is created so the screensaver file there can be written.
        fs::create_directories(QvPlatform::WindowsFolder());
    }
    void TearDown() override
    {
        // The screensaver file in the Windows folder is shared with other tests, so it is removed
        // along with both keys.
        fs::remove(m_windowsFile);
        DeleteKey(HKEY_CURRENT_USER, kDesktop);
        DeleteKey(HKEY_USERS, std::string(".DEFAULT\\") + kDesktop);
    }

    void Set(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        // A null value deletes the key from the profile, which is how the cases below leave the
        // trigger unset.
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, m_ini.c_str()));
    }
    // The trailing slash lets a file name be appended directly, as "Quorvanta.scr" is below.
    std::string ProgramFolder() const { return m_program.path().string() + "/"; }

    QvTest::TempDir m_program;
    const std::wstring m_ini = (m_program.path() / "Quorvan.ini").wstring();
    const std::string m_windowsFile = QvPlatform::WindowsFolder() + "/Quorvanta.scr";
};

TEST_F(AgentScreenSaverSettings, RegistersOnlyWhenHealingAndOneScreensaverFeatureAreOn)
{
    QvTest::WriteFile(m_windowsFile, "screen saver");
    struct Case {
        const wchar_t* trigger; // null: unset
        const wchar_t* alerting;
        const wchar_t* messaging;
        bool registers;
    };
    // Registration happens only with the trigger at 1 and at least one of alerting or messaging at
    // 1; the trigger 2 case shows that any other value leaves it off.
    const Case cases[] = {
        {L"1", L"1", L"1", true},  {L"1", L"1", L"0", true},  {L"1", L"0", L"1", true},
        {L"1", L"0", L"0", false}, {L"0", L"1", L"1", false}, {nullptr, L"1", L"1", false},
        {L"2", L"1", L"1", false}, // only the integer 1 switches it on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.trigger ? "trigger" : "no trigger") << " " << c.registers);
        // The keys are cleared again for each case, so a registration made by an earlier case
        // cannot pass for this one.
        DeleteKey(HKEY_CURRENT_USER, kDesktop);
        DeleteKey(HKEY_USERS, std::string(".DEFAULT\\") + kDesktop);
        Set(L"General", L"TriggerSelfHealing", c.trigger);
        Set(L"Screen Saver", L"EnableScreensaverAlerting", c.alerting);
        Set(L"Screen Saver", L"EnableScreensaverMessaging", c.messaging);
        QvVeyrand::TriggerSelfHealing(m_ini, ProgramFolder());
        // When it registers, the file in the Windows folder is the value in both hives, since no
        // file lies beside the agent here.
        const std::optional<std::string> expected =
            c.registers ? std::optional<std::string>(m_windowsFile) : std::nullopt;
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kDesktop, "SCRNSAVE.EXE"), expected);
        EXPECT_EQ(ReadValue(HKEY_USERS, std::string(".DEFAULT\\") + kDesktop, "SCRNSAVE.EXE"), expected);
    }
}

TEST_F(AgentScreenSaverSettings, TheFileBesideTheAgentWinsAndAMissingFileRegistersNothing)
{
    Set(L"General", L"TriggerSelfHealing", L"1");
    QvVeyrand::TriggerSelfHealing(m_ini, ProgramFolder());
    // With the trigger on but no screensaver file in either place, the value stays absent.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kDesktop, "SCRNSAVE.EXE")) << "no file anywhere";

    QvTest::WriteFile(m_windowsFile, "screen saver");
    const std::string beside = ProgramFolder() + "Quorvanta.scr";
    // With both files present, the registered value in both hives is the one in the program
    // folder.
    QvTest::WriteFile(beside, "screen saver");
    QvVeyrand::TriggerSelfHealing(m_ini, ProgramFolder());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kDesktop, "SCRNSAVE.EXE"), beside);
    EXPECT_EQ(ReadValue(HKEY_USERS, std::string(".DEFAULT\\") + kDesktop, "SCRNSAVE.EXE"), beside);
}

TEST_F(AgentScreenSaverSettings, ASecondHealingLeavesTheHivesBytesAndTimeAlone)
{
    QvTest::WriteFile(m_windowsFile, "screen saver");
    Set(L"General", L"TriggerSelfHealing", L"1");
    // Asking for a change of the secure flag makes the first healing write ScreenSaverIsSecure
    // too, checked just below.
    Set(L"Installer", L"ChangeScreenSaverIsSecure", L"1");
    Set(L"Installer", L"ScreenSaverIsSecure", L"1");
    QvVeyrand::TriggerSelfHealing(m_ini, ProgramFolder());
    ASSERT_EQ(ReadValue(HKEY_CURRENT_USER, kDesktop, "ScreenSaverIsSecure"), "1");

    for (HKEY root : {HKEY_CURRENT_USER, HKEY_USERS}) {
        const std::optional<std::string> hive = QvPlatform::RegistryHivePath(root);
        ASSERT_TRUE(hive);
        // An old time, so that any rewrite would show in it.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
        // The hive file's time is set back 24 hours, so that a rewrite by the second healing would
        // show in its time as well as in its bytes.
        fs::last_write_time(*hive, old);
        const std::string bytes = QvTest::ReadFile(*hive);
        QvVeyrand::TriggerSelfHealing(m_ini, ProgramFolder());
        EXPECT_EQ(QvTest::ReadFile(*hive), bytes);
        EXPECT_EQ(fs::last_write_time(*hive), old);
    }
}

TEST_F(AgentScreenSaverSettings, TheSecureFlagIsTheUsersValueAndFalseWhenAnythingIsMissing)
{
    EXPECT_FALSE(QvVeyrand::IsCurrentScreenSaverSecure()) << "missing key";
    // Reading the secure flag must create neither the Desktop key nor any value in it.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kDesktop, "ScreenSaveActive")) << "reading created values";
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_READ, &key), ERROR_SUCCESS)
        << "reading created the key";

    // The key now exists but holds no ScreenSaverIsSecure value, so the flag is still false.
    WriteValue(HKEY_CURRENT_USER, "ScreenSaveTimeOut", "600");
    EXPECT_FALSE(QvVeyrand::IsCurrentScreenSaverSecure()) << "missing value";

    // No "SCRNSAVE.EXE": the secure value alone decides.
    WriteValue(HKEY_CURRENT_USER, "ScreenSaverIsSecure", "1");
    EXPECT_TRUE(QvVeyrand::IsCurrentScreenSaverSecure());

    // Once the value is "0", the flag is false even with a screensaver registered.
    WriteValue(HKEY_CURRENT_USER, "SCRNSAVE.EXE", "/x/Quorvanta.scr");
    WriteValue(HKEY_CURRENT_USER, "ScreenSaverIsSecure", "0");
    EXPECT_FALSE(QvVeyrand::IsCurrentScreenSaverSecure());
}

} // namespace
