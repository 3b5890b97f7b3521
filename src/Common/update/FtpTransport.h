// The ftp transport of the file copier: binary downloads through a temporary
// file, existence and time of a file. The time comes from MDTM, else from
// the server's listing line of the file (ParseFtpReturnString). The
// connection stays open across requests to the same host, port, user and
// password. Post and ReadToString do nothing here.
#pragma once

#include "Common/update/TransferInterfaces.h"
#include "Platform/Net/CurlSession.h"

#include <memory>
#include <optional>
#include <string>

namespace QvReplicationUtils {

class CReplicateFTP final : public IUrlCopier {
public:
    CReplicateFTP(std::wstring userAgent, std::wstring proxy, bool passive,
                  QvPlatform::Net::TransferOptions options = {});

    // DownloadA ignores resume: a download always starts at the file's beginning.
    QV_URL_COPIER_OPERATIONS;

private:
    // Drops the connection when the URL names another server or login.
    void Connect(const UrlComponents& url);
    QvPlatform::Net::Request MakeRequest(const UrlComponents& url) const;
    // Exists and, when asked, the time: 1 for a folder or a missing file.
    int FindFile(const UrlComponents& url, FILETIME* time);
    // The time of the file's line in its folder's listing.
    std::optional<ULONGLONG> ListingTime(const UrlComponents& url);

    std::string m_proxy;
    bool m_passive;
    QvPlatform::Net::Session m_session;
    std::wstring m_host;
    WORD m_port = 0;
    std::wstring m_user;
    std::wstring m_password;
};

// Reads the time (and, when asked, the size) of a Unix listing line: a date
// group "mmm dd hh:mm" (this year, or the last when that lies more than a
// day ahead) or "mmm dd yyyy". English month names and "fev", "avr", "jui",
// "auo" are known, without case.
bool ParseFtpReturnString(const wchar_t* text, FILETIME& time, ULONGLONG* size);

} // namespace QvReplicationUtils
