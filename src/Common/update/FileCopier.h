// The file copier: every classic transfer goes through it. It splits the
// URL and hands the work to the ftp transport or to one of the two http(s)
// transports, switching between those two when a proxy keeps refusing its
// credentials (every third refusal switches; six end the run). file://
// locations are copied here as local files.
#pragma once

#include "Common/update/TransferInterfaces.h"
#include "Platform/Net/CurlSession.h"
#include "Utils/SettingsRecords.h"

#include <memory>
#include <string>

namespace QvReplicationUtils {

class CReplicateGeneral final : public IFileCopier {
public:
    CReplicateGeneral(const wchar_t* userAgent, const wchar_t* proxy, bool scriptExpansion, bool passiveFtp,
                      bool enableWinHttp, bool enableWinHttpSwitching,
                      const QvPlatform::Net::TransferOptions& options = {});

    bool Copy(const wchar_t* url, const wchar_t* localPath, bool resume) override;
    int Exists(const wchar_t* url) override;
    bool GetTimeStamp(const wchar_t* url, FILETIME& time) override;
    void Close() override;
    bool CopyA(const char* url, const char* localPath, bool resume) override;
    void Abort() override;
    // The http(s) ones at once through the current http transport; a proxy
    // that refuses its credentials makes those files go through
    // GetTimeStamp again, which switches transports as it does.
    std::vector<std::optional<FILETIME>> GetTimeStamps(const std::vector<std::wstring>& urls) override;

    // Which http transport is current; the owner stores it back as EnableWinHttp.
    bool UsesWinHttp() const { return m_useWinHttp; }

private:
    // Runs the operation on the transport the URL's scheme chooses; for
    // http(s) again while InterpreteErrorCode says so. The code of the last
    // call; 1 for a URL that cannot be split.
    template <class Operation> int Dispatch(const wchar_t* url, Operation operation);
    // Whether a code is worth another attempt: proxy refusals are counted
    // across calls, and every third one switches the http transport.
    bool InterpreteErrorCode(int code);

    bool m_useWinHttp;
    std::unique_ptr<IUrlCopier> m_ftp;
    std::unique_ptr<IUrlCopier> m_winInet;
    std::unique_ptr<IUrlCopier> m_winHttp;
    int m_failures = 0;
    bool m_switching;
};

// The transfer options of the general settings; a time-out below one second
// or a size cap below one megabyte keeps its default.
QvPlatform::Net::TransferOptions TransferOptionsFromSettings(const QvUtils::GeneralSettings& settings);

std::unique_ptr<CReplicateGeneral> Create_CReplicateGeneral(const wchar_t* userAgent, const wchar_t* proxy,
                                                            bool scriptExpansion, bool passiveFtp, bool enableWinHttp,
                                                            bool enableWinHttpSwitching,
                                                            const QvPlatform::Net::TransferOptions& options = {});

} // namespace QvReplicationUtils
