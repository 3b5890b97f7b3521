/*
 * Implements the settings-file interface by handing each of its three methods straight to the free
 * function of the same name, and reads a settings file's raw bytes under a shared lock for the XML
 * reader.
 */
#include "Utils/SettingsFiles.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Win/Error.h"
#include "Utils/ConfigJson.h"
#include "Utils/SettingsXml.h"

#include <cerrno>

namespace QvUtils {

XmlOverrides SettingsFiles::ReadSettingsXml(const std::wstring& path) { return ReadSettingsXmlFile(path); }

void SettingsFiles::ReadConfigJson(const std::wstring& path, const CloudBaseRecords& records)
{
    QvUtils::ReadConfigJson(path, records);
}

bool SettingsFiles::UpdatePlayerObjectInConfigJson(const std::wstring& path, const PlayerSectionRecord& record)
{
    return QvUtils::UpdatePlayerObjectInConfigJson(path, record);
}

std::optional<std::string> ReadSettingsFileBytes(const std::string& nativePath)
{
    const std::optional<QvPlatform::LockedFile> file =
        QvPlatform::LockedFile::Open(nativePath, QvPlatform::LockedFile::Mode::Shared);
    // A file that cannot be opened gives nothing, with no extra error set here.
    if (!file) return std::nullopt;
    if (!file->exists()) {
        // ENOENT is set for the path so callers see a missing file reported like any other failed
        // read.
        QvPlatform::SetLastErrorForPath(nativePath, ENOENT);
        return std::nullopt;
    }
    return file->ReadAll();
}

} // namespace QvUtils
