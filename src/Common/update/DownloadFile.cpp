/*
 * Writes one download into its temporary file and moves it over the local file. The constructor
 * decides whether an earlier temporary file can be resumed, and records its size and date as the
 * offset and the validator. The transfer then calls Begin once and Write for each block, and the
 * owner ends with Finish followed by MoveIntoPlace, or with KeepForResume or Discard. A failed
 * open or write sets a flag that stays set, so Finish reports it however many blocks came after.
 */
#include "Common/update/DownloadFile.h"

#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace QvReplicationUtils {

DownloadFile::DownloadFile(std::string localPath, bool resume)
    : m_localPath(std::move(localPath)), m_tempPath(m_localPath + ".tmp")
{
    // Without a readable time there is no validator, and a range without one
    // could join two versions of the file: such a file starts again.
    std::error_code ec;
    FILETIME time{};
    // Resume needs a regular temporary file whose time can be read; otherwise the offset stays 0
    // and the validator stays empty, as for a fresh start.
    if (!resume || !std::filesystem::is_regular_file(m_tempPath, ec) ||
        !QvUtils::GetFileLastWriteTimeA(m_tempPath.c_str(), &time))
        return;
    const auto size = std::filesystem::file_size(m_tempPath, ec);
    // An empty temporary file holds nothing to continue, so it is treated like a missing one.
    if (ec || size == 0) return;
    m_offset = size;
    m_validator = QvPlatform::Net::FormatHttpDate(QvPlatform::ToUInt64(time));
}

DownloadFile::~DownloadFile()
{
    if (m_file) std::fclose(m_file);
}

bool DownloadFile::Begin(bool fromOffset)
{
    m_started = true;
    // r+b keeps the bytes already held so writing continues at the offset; wb truncates the file
    // for a full body.
    m_file = std::fopen(m_tempPath.c_str(), fromOffset ? "r+b" : "wb");
    if (m_file && fromOffset && ::fseeko(m_file, static_cast<off_t>(m_offset), SEEK_SET) != 0) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_file) {
        m_failed = true;
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Cannot open \"%s\": %s", m_tempPath, std::strerror(errno));
    }
    return m_file != nullptr;
}

bool DownloadFile::Write(const char* data, std::size_t size)
{
    // Once a write fails, m_failed stays set, so every later Write and Finish reports the failure.
    if (!m_file || std::fwrite(data, 1, size, m_file) != size) m_failed = true;
    return !m_failed;
}

bool DownloadFile::Finish()
{
    if (m_file && std::fclose(m_file) != 0) m_failed = true;
    m_file = nullptr;
    // Also false when Begin was never called, so a transfer that opened no file is not moved into
    // place.
    return m_started && !m_failed;
}

void DownloadFile::KeepForResume(std::optional<ULONGLONG> serverTime)
{
    Finish();
    if (m_started && serverTime) QvUtils::SetFileLastWriteTimeA(m_tempPath.c_str(), QvPlatform::ToFileTime(*serverTime));
}

void DownloadFile::Discard()
{
    Finish();
    std::error_code ec;
    std::filesystem::remove(m_tempPath, ec);
}

bool DownloadFile::MoveIntoPlace(ULONGLONG time, const char* origin)
{
    // The rename replaces the local file in one step; on failure the temporary file is left where
    // it is for the caller to handle.
    if (std::rename(m_tempPath.c_str(), m_localPath.c_str()) != 0) {
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "%s: Failed to move temp file %s to %s: %s", origin, m_tempPath,
                           m_localPath, std::strerror(errno));
        return false;
    }
    QvUtils::SetFileLastWriteTimeA(m_localPath.c_str(), QvPlatform::ToFileTime(time));
    return true;
}

} // namespace QvReplicationUtils
