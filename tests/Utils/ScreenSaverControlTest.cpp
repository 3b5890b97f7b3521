#include "Utils/ScreenSaverControl.h"

#include "Platform/System/Folders.h"
#include "support/RegistryValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

using QvUtils::ScreenSaverRegistryValues;

namespace {

constexpr const char* kDesktop = "Control Panel\\Desktop";

std::optional<std::string> ReadValue(HKEY root, const std::string& path, const char* name)
{
    return QvTest::ReadRegistryText(root, path, name);
}

void WriteValue(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    QvTest::WriteRegistryText(root, path, name, text);
}

void DeleteDesktopKey(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (const char* name : {"SCRNSAVE.EXE", "ScreenSaveActive", "ScreenSaverIsSecure", "ScreenSaveTimeOut"})
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

class ScreenSaverControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteDesktopKey(HKEY_CURRENT_USER, kDesktop);
        DeleteDesktopKey(HKEY_USERS, std::string(".DEFAULT\\") + kDesktop);
    }
    void TearDown() override { std::filesystem::remove(m_file); }

    const std::string m_file = QvPlatform::WindowsFolder() + "/Quorvanta.scr";
};

TEST_F(ScreenSaverControl, SelfHealingRegistersTheInstalledFileForBothUsersOnlyWhenItExists)
{
    ScreenSaverRegistryValues wanted;
    wanted.Init(m_file.c_str(), true, true, true, 600);

    QvUtils::DoSelfHealing(wanted);
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kDesktop, "SCRNSAVE.EXE"));

    std::filesystem::create_directories(QvPlatform::WindowsFolder());
    QvTest::WriteFile(m_file, "screen saver");
    EXPECT_EQ(QvUtils::ScreenSaverFilePath(), m_file);
    QvUtils::DoSelfHealing(wanted);
    for (const auto& [root, path] : {std::pair{HKEY_CURRENT_USER, std::string(kDesktop)},
                                     std::pair{HKEY_USERS, std::string(".DEFAULT\\") + kDesktop}}) {
        EXPECT_EQ(ReadValue(root, path, "SCRNSAVE.EXE"), m_file);
        EXPECT_EQ(ReadValue(root, path, "ScreenSaveActive"), "1");
        EXPECT_EQ(ReadValue(root, path, "ScreenSaverIsSecure"), "1");
        EXPECT_EQ(ReadValue(root, path, "ScreenSaveTimeOut"), "600");
    }
    // What is registered already is not written again.
    EXPECT_FALSE(wanted.Apply(HKEY_CURRENT_USER, nullptr));
    EXPECT_FALSE(wanted.Apply(HKEY_USERS, ".DEFAULT"));
}

TEST_F(ScreenSaverControl, ApplyWritesWhenAnEnforcedOrRequiredValueDiffers)
{
    struct Case {
        const char* name;
        const char* value; // null: the value is missing
        bool enforce;
        bool writes;
    };
    const Case cases[] = {
        {"ScreenSaveActive", "1", true, false},
        {"ScreenSaveActive", "0", true, true},
        {"ScreenSaverIsSecure", "0", false, false},
        {"ScreenSaverIsSecure", "0", true, true},
        {"ScreenSaveTimeOut", "60", false, false},
        {"ScreenSaveTimeOut", "60", true, true},
        {"ScreenSaveTimeOut", nullptr, false, true},
        {"SCRNSAVE.EXE", "/opt/other.scr", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << (c.value ? c.value : "(missing)"));
        ScreenSaverRegistryValues wanted;
        wanted.Init("/opt/lumivue/Quorvanta.scr", c.enforce, true, c.enforce, 300);
        WriteValue(HKEY_CURRENT_USER, kDesktop, "SCRNSAVE.EXE", "/opt/lumivue/Quorvanta.scr");
        WriteValue(HKEY_CURRENT_USER, kDesktop, "ScreenSaveActive", "1");
        WriteValue(HKEY_CURRENT_USER, kDesktop, "ScreenSaverIsSecure", "1");
        WriteValue(HKEY_CURRENT_USER, kDesktop, "ScreenSaveTimeOut", "300");
        if (c.value) {
            WriteValue(HKEY_CURRENT_USER, kDesktop, c.name, c.value);
        } else {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
            RegDeleteValueA(key, c.name);
            RegCloseKey(key);
        }
        EXPECT_EQ(wanted.Apply(HKEY_CURRENT_USER, nullptr), c.writes);
    }
}

} // namespace
