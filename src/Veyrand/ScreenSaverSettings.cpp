/*
 * Builds the shared Utils registry work from two inputs: the player settings read from the ini
 * file decide self-healing, and the user's Desktop key is read into a ScreenSaverRegistryValues
 * record for the secure check.
 */
#include "Veyrand/ScreenSaverSettings.h"

#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

namespace QvVeyrand {

void TriggerSelfHealing(const std::wstring& iniPath, const std::string& programFolder)
{
    QvUtils::PlayerSettingsManager settings(iniPath);
    settings.Initialize();
    const bool wanted = QvUtils::IsSelfHealingWanted(settings);
    if (g_pLog) g_pLog->Printf("TriggerSelfHealing = %d", wanted ? 1 : 0);
    if (!wanted) return;
    const std::string file = QvUtils::ScreenSaverFilePathIn(programFolder.c_str());
    QvUtils::DoSelfHealing(QvUtils::WantedScreenSaverValues(settings, file.c_str()));
}

bool ReadScreenSaverValuesOfRoot(QvUtils::ScreenSaverRegistryValues& values, HKEY root)
{
    constexpr const char* kDesktopKey = "Control Panel\\Desktop";
    HKEY key = nullptr;
    const LSTATUS error = RegOpenKeyExA(root, kDesktopKey, 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS) {
        if (g_pLog) g_pLog->Printf("RegCreateKeyEx(\"%s\") dwError = %d = %08x", kDesktopKey, error, error);
        return false;
    }
    values.Read(key);
    RegCloseKey(key);
    return true;
}

bool IsCurrentScreenSaverSecure()
{
    QvUtils::ScreenSaverRegistryValues current;
    // Init gives the record its defaults first. ReadScreenSaverValuesOfRoot leaves them untouched
    // when the key cannot be opened, so its result can be ignored on the next line and the default
    // is what is returned.
    current.Init(nullptr, false, false, false, 900);
    ReadScreenSaverValuesOfRoot(current, HKEY_CURRENT_USER);
    if (g_pLog) g_pLog->Printf("  ssCurrent.m_bScreenSaverIsSecure = %d", current.secure ? 1 : 0);
    return current.secure;
}

} // namespace QvVeyrand
