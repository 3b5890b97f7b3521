// The temporary file of one download, "<local path>.tmp" (appended, so that
// logo.png and logo.jpg never share one), and its move into place. The
// local file is replaced by one rename only when the download is complete,
// so it is never missing or half written; an unfinished temporary file is
// kept, dated with the server's time, for a resumed request to continue.
#pragma once

#include "Platform/Net/CurlSession.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace QvReplicationUtils {

class DownloadFile final : public QvPlatform::Net::IBodySink {
public:
    // resume: continue the temporary file left by an earlier attempt.
    DownloadFile(std::string localPath, bool resume);
    ~DownloadFile() override;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    const std::string& TempPath() const { return m_tempPath; }
    // Where a resumed request starts (0 without resume or temporary file).
    std::uint64_t ResumeOffset() const { return m_offset; }
    // The If-Range validator of a resumed request: the temporary file's time,
    // which is the server's Last-Modified of the bytes it holds.
    const std::string& ResumeValidator() const { return m_validator; }

    bool Begin(bool fromOffset) override;
    bool Write(const char* data, std::size_t size) override;
    // Bytes were written to the temporary file.
    bool Started() const { return m_started; }

    // Closes the temporary file; false when a write failed.
    bool Finish();
    // Keeps an unfinished temporary file, dated with the server's time when
    // it is known (else its own, which no server's validator matches).
    void KeepForResume(std::optional<ULONGLONG> serverTime);
    void Discard();
    // Renames the temporary file over the local file and dates it; false,
    // logged under the given origin, when the rename fails (the temporary
    // file then stays).
    bool MoveIntoPlace(ULONGLONG time, const char* origin);

private:
    std::string m_localPath;
    std::string m_tempPath;
    std::uint64_t m_offset = 0;
    std::string m_validator;
    std::FILE* m_file = nullptr;
    bool m_started = false;
    bool m_failed = false;
};

} // namespace QvReplicationUtils
