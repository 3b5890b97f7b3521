// A font file that a channel brings along, in the form the text layer reads.
//
// A plain font file is read where it lies. A web font (WOFF or WOFF2,
// WebFont.h) is unpacked to its sfnt form into a temporary file of this
// process: created new (mode 0600) in the temporary folder, never a file
// that existed before, and deleted when the last owner of the FontFile lets
// it go. Fontconfig, FreeType, HarfBuzz and cairo each open font files by
// path, so the unpacked form has to be a file while the font is in use.
#pragma once

#include "Platform/Files/FileVersion.h"
#include "Platform/Win/WinTypes.h"

#include <memory>
#include <string>

namespace QvGfx {

class FontFile {
public:
    // The file at the native path, unpacked when it is a web font. Fails with
    // HRESULT_FROM_WIN32 of ERROR_FILE_NOT_FOUND for a path that is not a
    // regular file, ERROR_INVALID_DATA for a web font that cannot be
    // unpacked (malformed, or past the caps; *reason says why), or the error
    // of reading the file or writing its unpacked form.
    static HRESULT Open(const std::string& path, std::shared_ptr<FontFile>* file, std::string* reason = nullptr);

    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // The file to read: the unpacked form of a web font, else the file itself.
    const std::string& GetPath() const { return m_path; }
    // The file as it was named.
    const std::string& GetSourcePath() const { return m_sourcePath; }
    bool IsUnpacked() const { return m_unpacked; }
    // Whether the path names the file this one was made from, with the same
    // size and modification time (an unpacked form is then still good).
    bool IsMadeFrom(const std::string& path) const;

private:
    FontFile() = default;

    std::string m_path;
    std::string m_sourcePath;
    bool m_unpacked = false;
    // The source as it was when it was read.
    QvPlatform::FileVersion m_version;
};

} // namespace QvGfx
