#include "Common/update/FileCopier.h"

#include "Common/update/FtpTransport.h"
#include "Common/update/HttpTransport.h"
#include "Common/update/TransferHelpers.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <algorithm>

namespace QvReplicationUtils {

namespace {

// Proxy refusals allowed before a run gives up, and how many of them each http transport gets
// before the other is tried.
constexpr int kAttemptsPerRun = 6;
constexpr int kAttemptsPerTransport = 3;
constexpr DWORD kRetryWaitMs = 100;
constexpr int kMaxTimeoutSeconds = 86400;

void Log(const char* text)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_REPLICATOR, text);
}

} // namespace

CReplicateGeneral::CReplicateGeneral(const wchar_t* userAgent, const wchar_t* proxy, bool scriptExpansion,
                                     bool passiveFtp, bool enableWinHttp, bool enableWinHttpSwitching,
                                     const QvPlatform::Net::TransferOptions& options)
    : m_useWinHttp(enableWinHttp),
      m_ftp(std::make_unique<CReplicateFTP>(userAgent ? userAgent : L"", proxy ? proxy : L"", passiveFtp, options)),
      m_winInet(Create_CReplicateHTTPWithWinInet(userAgent, proxy, scriptExpansion, options)),
      m_winHttp(Create_CReplicateHTTPWithWinHttp(userAgent, proxy, options)), m_switching(enableWinHttpSwitching)
{
}

std::unique_ptr<CReplicateGeneral> Create_CReplicateGeneral(const wchar_t* userAgent, const wchar_t* proxy,
                                                            bool scriptExpansion, bool passiveFtp, bool enableWinHttp,
                                                            bool enableWinHttpSwitching,
                                                            const QvPlatform::Net::TransferOptions& options)
{
    return std::make_unique<CReplicateGeneral>(userAgent, proxy, scriptExpansion, passiveFtp, enableWinHttp,
                                               enableWinHttpSwitching, options);
}

QvPlatform::Net::TransferOptions TransferOptionsFromSettings(const QvUtils::GeneralSettings& settings)
{
    QvPlatform::Net::TransferOptions options;
    // Seconds are capped at one day before the conversion, so the DWORD product stays in range: 30
    // becomes 30000 ms and 100000 becomes 86400000 ms.
    auto milliseconds = [](int seconds) { return static_cast<DWORD>(std::min(seconds, kMaxTimeoutSeconds)) * 1000U; };
    if (settings.TransferConnectTimeout > 0) options.connectTimeoutMs = milliseconds(settings.TransferConnectTimeout);
    if (settings.TransferStallTimeout > 0) options.stallTimeoutMs = milliseconds(settings.TransferStallTimeout);
    if (settings.TransferTimeoutPerMB > 0) options.timeoutMsPerMB = milliseconds(settings.TransferTimeoutPerMB);
    // Megabytes to bytes: 5 becomes 5 << 20 = 5242880.
    if (settings.TransferMaxMB > 0) options.maxBodyBytes = static_cast<std::uint64_t>(settings.TransferMaxMB) << 20;
    options.caFile = QvPlatform::WideToUtf8(settings.TransferCaFile);
    return options;
}

bool CReplicateGeneral::InterpreteErrorCode(int code)
{
    // Only a proxy refusal with switching enabled is retried; any other code ends the loop at
    // once.
    if (!m_switching || code != kTransferProxyAuthRequired) return false;
    ++m_failures;
    // Trace with refusals in a row: counts 1 and 2 wait and retry on the same transport, 3
    // switches and retries at once, 4 and 5 wait again, and 6 switches, logs and gives up,
    // resetting the count so the next call starts over.
    const bool switching = m_failures % kAttemptsPerTransport == 0;
    if (switching) {
        Log(m_useWinHttp ? "CReplicateGeneral::InterpreteErrorCode: Switch to WinInet\n"
                         : "CReplicateGeneral::InterpreteErrorCode: Switch to Winhttp\n");
        m_useWinHttp = !m_useWinHttp;
    }
    if (m_failures < kAttemptsPerRun) {
        if (!switching) QvPlatform::CurrentClock().Sleep(kRetryWaitMs);
        return true;
    }
    Log("CReplicateGeneral::InterpreteErrorCode: Maximum Times Tried\n");
    m_failures = 0;
    return false;
}

template <class Operation> int CReplicateGeneral::Dispatch(const wchar_t* url, Operation operation)
{
    UrlComponents parts;
    if (!CrackUrl(url, parts)) return kTransferFailed;
    // An ftp URL gets one attempt; the retry loop is only for http(s).
    if (parts.schemeNumber == kSchemeFtp) return operation(*m_ftp, parts);
    // Any scheme other than ftp, http or https fails without touching a transport.
    if (parts.schemeNumber != kSchemeHttp && parts.schemeNumber != kSchemeHttps) return kTransferFailed;
    int code = kTransferFailed;
    do
        code = operation(m_useWinHttp ? *m_winHttp : *m_winInet, parts);
    while (InterpreteErrorCode(code));
    return code;
}

bool CReplicateGeneral::Copy(const wchar_t* url, const wchar_t* localPath, bool resume)
{
    if (FileUrlToLocalPath(url)) return CopyFileOrUrlW(nullptr, url, localPath, resume);
    return Dispatch(url, [&](IUrlCopier& transport, const UrlComponents& parts) {
               return transport.Download(parts, localPath, resume);
           }) == kTransferOk;
}

int CReplicateGeneral::Exists(const wchar_t* url)
{
    if (FileUrlToLocalPath(url)) return CheckFileAvailable(nullptr, QvPlatform::WideToUtf8(url).c_str());
    const int code = Dispatch(url, [](IUrlCopier& transport, const UrlComponents& parts) { return transport.Exists(parts); });
    // A proxy refusal that outlasted the retries is reported to callers as a plain failure.
    return code == kTransferProxyAuthRequired ? kTransferFailed : code;
}

bool CReplicateGeneral::GetTimeStamp(const wchar_t* url, FILETIME& time)
{
    if (FileUrlToLocalPath(url)) return GetFileOrUrlTime(nullptr, QvPlatform::WideToUtf8(url).c_str(), time);
    return Dispatch(url, [&](IUrlCopier& transport, const UrlComponents& parts) {
               return transport.GetTimeStamp(parts, time);
           }) == kTransferOk;
}

std::vector<std::optional<FILETIME>> CReplicateGeneral::GetTimeStamps(const std::vector<std::wstring>& urls)
{
    std::vector<std::optional<FILETIME>> times(urls.size());
    std::vector<UrlComponents> web;
    std::vector<std::size_t> webIndex;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        UrlComponents parts;
        if (!FileUrlToLocalPath(urls[i].c_str()) && CrackUrl(urls[i].c_str(), parts) &&
            (parts.schemeNumber == kSchemeHttp || parts.schemeNumber == kSchemeHttps)) {
            web.push_back(std::move(parts));
            webIndex.push_back(i);
        } else if (FILETIME time{}; GetTimeStamp(urls[i].c_str(), time)) {
            times[i] = time;
        }
    }
    if (web.empty()) return times;
    std::vector<TimeStampResult> results(web.size());
    (m_useWinHttp ? *m_winHttp : *m_winInet).GetTimeStamps(web, results);
    // Results come back in the order of web, so webIndex maps each one back to its place in urls.
    for (std::size_t j = 0; j < web.size(); ++j) {
        const std::size_t i = webIndex[j];
        if (results[j].code == kTransferOk) {
            times[i] = results[j].time;
        } else if (results[j].code == kTransferProxyAuthRequired) {
            if (FILETIME time{}; GetTimeStamp(urls[i].c_str(), time)) times[i] = time;
        }
    }
    return times;
}

// Closes all three transports, whichever of them were used.
void CReplicateGeneral::Close()
{
    m_winInet->Close();
    m_winHttp->Close();
    m_ftp->Close();
}

bool CReplicateGeneral::CopyA(const char* url, const char* localPath, bool resume)
{
    // A null URL or path is refused before any conversion.
    if (!url || !localPath) return false;
    return Copy(QvPlatform::Utf8ToWide(url).c_str(), QvPlatform::Utf8ToWide(localPath).c_str(), resume);
}

void CReplicateGeneral::Abort()
{
    m_winInet->Abort();
    m_winHttp->Abort();
    m_ftp->Abort();
}

} // namespace QvReplicationUtils
