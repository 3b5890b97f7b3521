// The program's readers and writer of settings.xml and config.json behind
// the settings manager's interface. The global configuration hands one
// instance to the player settings manager it creates:
//
//     PlayerSettingsManager(iniPath, std::make_shared<SettingsFiles>())
#pragma once

#include "Utils/PlayerSettingsManager.h"

#include <optional>
#include <string>

namespace QvUtils {

class SettingsFiles final : public ISettingsFiles {
public:
    XmlOverrides ReadSettingsXml(const std::wstring& path) override;
    void ReadConfigJson(const std::wstring& path, const CloudBaseRecords& records) override;
    bool UpdatePlayerObjectInConfigJson(const std::wstring& path, const PlayerSectionRecord& record) override;
};

// The bytes of a settings file (a native path, see QvPlatform::NativePath),
// read under a shared lock so that an atomic rewrite is seen whole or not at
// all. Nothing, with the last error set, for a missing or unreadable file.
std::optional<std::string> ReadSettingsFileBytes(const std::string& nativePath);

} // namespace QvUtils
