// The two interfaces every classic transfer meets in: IFileCopier, the one
// object a caller copies, tests or dates a file through (by URL), and
// IUrlCopier, one transport (http(s) in two flavours, ftp). Nothing is
// thrown across either; failures are result codes and log lines.
#pragma once

#include "Platform/Win/Encoding.h"
#include "Platform/Win/WinTypes.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace QvReplicationUtils {

// Scheme numbers of a split URL.
constexpr int kSchemeUnknown = -1;
constexpr int kSchemeFtp = 1;
constexpr int kSchemeHttp = 3;
constexpr int kSchemeHttps = 4;
constexpr int kSchemeFile = 5;

// The limits of the parts of a split URL, in characters.
constexpr std::size_t kMaxHostLength = 256;
constexpr std::size_t kMaxUserLength = 128;
constexpr std::size_t kMaxPasswordLength = 128;
constexpr std::size_t kMaxUrlPathLength = 2048;
constexpr std::size_t kMaxExtraLength = 2048;

// A URL split into its parts; escapes in user, password, path and extra
// information are decoded.
struct UrlComponents {
    std::wstring scheme;
    int schemeNumber = kSchemeUnknown;
    std::wstring host;
    WORD port = 0;
    std::wstring user;
    std::wstring password;
    std::wstring path;
    std::wstring extra; // query and fragment, with their '?' or '#'
};

// Result codes of a transport.
constexpr int kTransferOk = 0;
constexpr int kTransferFailed = 1;           // not found, refused, network or file error
constexpr int kTransferProxyAuthRequired = 2; // the proxy wants credentials it was not given
constexpr int kTransferHostNotResolved = 3;

// What GetTimeStamp answers for one file of several.
struct TimeStampResult {
    int code = kTransferFailed;
    FILETIME time{};
};

class IUrlCopier {
public:
    // The file arrives through "<localPath>.tmp" and gets the server's time.
    // resume: continue a temporary file left by an earlier attempt.
    virtual int DownloadA(const UrlComponents& url, const char* localPath, bool resume) = 0;
    int Download(const UrlComponents& url, const wchar_t* localPath, bool resume)
    {
        return DownloadA(url, QvPlatform::WideToUtf8(localPath ? localPath : L"").c_str(), resume);
    }
    virtual int Exists(const UrlComponents& url) = 0;
    virtual int GetTimeStamp(const UrlComponents& url, FILETIME& time) = 0;
    // Closes the transport's connections (owner's thread).
    virtual void Close() = 0;
    // A POST without a body.
    virtual int Post(const UrlComponents& url) = 0;
    // The body as text; empty on failure.
    virtual std::wstring ReadToString(const UrlComponents& url) = 0;
    // From any thread: the running operation ends within a second as failed.
    virtual void Abort() = 0;
    // GetTimeStamp of each file, into the result of the same index. A
    // transport may ask for several at once; this one asks in turn.
    virtual void GetTimeStamps(std::span<const UrlComponents> urls, std::span<TimeStampResult> results)
    {
        for (std::size_t i = 0; i < urls.size() && i < results.size(); ++i)
            results[i].code = GetTimeStamp(urls[i], results[i].time);
    }
    virtual ~IUrlCopier() = default;
};

// The operations of IUrlCopier as every transport class declares them, in
// its public part; one list, so that the transports cannot drift apart.
#define QV_URL_COPIER_OPERATIONS                                                                                       \
    int DownloadA(const UrlComponents& url, const char* localPath, bool resume) override;                              \
    int Exists(const UrlComponents& url) override;                                                                     \
    int GetTimeStamp(const UrlComponents& url, FILETIME& time) override;                                               \
    void Close() override;                                                                                             \
    int Post(const UrlComponents& url) override;                                                                       \
    std::wstring ReadToString(const UrlComponents& url) override;                                                      \
    void Abort() override

class IFileCopier {
public:
    // True when the file is in place.
    virtual bool Copy(const wchar_t* url, const wchar_t* localPath, bool resume) = 0;
    // 0 when available, 1 when not or on any error, else a transport's code as it is.
    virtual int Exists(const wchar_t* url) = 0;
    virtual bool GetTimeStamp(const wchar_t* url, FILETIME& time) = 0;
    // Closes the connections of all transports.
    virtual void Close() = 0;
    // Copy with UTF-8 texts.
    virtual bool CopyA(const char* url, const char* localPath, bool resume) = 0;
    // From any thread: the running transfer ends within a second as failed.
    virtual void Abort() = 0;
    // GetTimeStamp of each URL, in order (none where it fails). A copier
    // may ask for several at once; this one asks in turn.
    virtual std::vector<std::optional<FILETIME>> GetTimeStamps(const std::vector<std::wstring>& urls)
    {
        std::vector<std::optional<FILETIME>> times(urls.size());
        for (std::size_t i = 0; i < urls.size(); ++i)
            if (FILETIME time{}; GetTimeStamp(urls[i].c_str(), time)) times[i] = time;
        return times;
    }
    virtual ~IFileCopier() = default;
};

} // namespace QvReplicationUtils
