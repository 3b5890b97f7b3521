// Template and font archives: a zip archive is unpacked into a folder named
// after it, below a sub-folder beside the archive, and every zip archive at
// the top of that folder is unpacked into the same folder (one level deep).
// Files that already exist are never overwritten, so the caller decides
// whether the folder is emptied first.
//
// Outside input is handled defensively: entry names are kept inside the
// folder (absolute, drive, ".." and NUL names are refused), links are
// skipped, the entry count and the entry and total sizes are capped, and a
// file appears under its name only once it is complete with a matching
// CRC-32. Extractions into one folder are serialised, also between
// processes, through a lock file ".<folder name>.lock" beside the folder,
// which the extraction removes when it ends.
#pragma once

#include "Platform/Win/WinTypes.h"
#include "Platform/Zip/ZipArchive.h"

#include <string>

namespace QvCommon {

class TemplateManager {
public:
    explicit TemplateManager(std::wstring subFolder, QvPlatform::Zip::ZipLimits limits = {});

    // The archive's folder, the sub-folder, and the archive's file name
    // without its extension.
    std::wstring GetExtractFolder(const std::wstring& archive) const;

    // Unpacks the archive and the archives it holds at its top level into
    // GetExtractFolder. With emptyFirst, the old folder is replaced by the new
    // content only when every entry was unpacked; otherwise it stays as it
    // was. True when every entry was unpacked or already existed (links are
    // skipped by design); a missing archive is no failure.
    bool ExtractTemplates(const std::wstring& archive, bool emptyFirst);

    // Unpacks the one archive into folder, leaving existing files alone.
    // The result as for ExtractTemplates.
    bool ExtractTemplate(const std::wstring& archive, const std::wstring& folder);

    // Removes the lock file of the folder that an extraction left behind (an
    // older version, or one that ended abruptly); one that an extraction
    // holds stays. True when no lock file is left.
    static bool RemoveLockFile(const std::wstring& folder);

private:
    struct Budget;
    bool ExtractWithNested(const std::string& archive, const std::string& folder, Budget& budget) const;
    bool ExtractInto(const std::string& archive, const std::string& folder, Budget& budget) const;

    std::wstring m_subFolder;
    QvPlatform::Zip::ZipLimits m_limits;
};

// The caps of [Archives] in the ini file: MaxEntries, MaxEntryMB and
// MaxTotalMB; an absent or non-positive value keeps the default.
QvPlatform::Zip::ZipLimits ReadZipLimits(LPCWSTR iniPath);

} // namespace QvCommon
