// Free functions over the transfer interfaces: splitting a URL, the address
// a transport requests, copying, dating and testing a file given by path or
// URL, and the tests the replicator makes on locations and downloads.
// Narrow texts are UTF-8. A "file://" location is a local path: it never
// reaches a transport.
#pragma once

#include "Common/update/TransferInterfaces.h"

#include <optional>
#include <string>
#include <vector>

namespace QvReplicationUtils {

// Splits "scheme://[user[:password]@]host[:port][path][?query][#fragment]"
// (or "file:///path"); escapes in user, password, path and extra information
// are decoded (UTF-8). Ports default to the scheme's. False, after logging
// "InternetCrackUrl" with the reason, for a text that is not such a URL or a
// part longer than its limit.
bool CrackUrl(const wchar_t* url, UrlComponents& components);

// The address a transport asks for: scheme, host, port and the path (with the
// extra information when asked), where blanks, controls, characters beyond
// ASCII (as UTF-8 bytes) and the characters a URL cannot hold are escaped.
// No user information.
std::string RequestUrl(const UrlComponents& components, bool withExtra);
// The request object of the log lines: path, plus the extra information when asked.
std::string RequestObject(const UrlComponents& components, bool withExtra);

// The local path of a "file:" URL (escapes decoded, "file://localhost/"
// accepted); none for anything else.
std::optional<std::wstring> FileUrlToLocalPath(const wchar_t* location);

// "qv_chn_http://", "qv_chn_ftp://" (the first 7 characters go) and
// "qv_chn://" (all 9 go), without case; any other text as it is.
std::wstring StripChannelAddressScheme(const std::wstring& location);

// Compares the times of two locations: same when they differ by less than
// 2 s. False when the second's time cannot be read; when only the first's
// cannot, the locations count as different.
bool CompareFiles(IFileCopier* copier, const char* first, const char* second, bool& same);
// The same rule over two times as read (none where reading failed).
bool CompareFileTimes(const std::optional<FILETIME>& first, const std::optional<FILETIME>& second, bool& same);
bool CompareFilesW(IFileCopier* copier, const wchar_t* first, const wchar_t* second, bool& same);

// Copies a local file (keeping its time, replacing a read-only target) or
// downloads a URL through the copier.
bool CopyFileOrUrl(IFileCopier* copier, const char* source, const char* destination, bool resume);
bool CopyFileOrUrlW(IFileCopier* copier, const wchar_t* source, const wchar_t* destination, bool resume);

// 0 when available; a missing local file or a URL without copier gives 1.
int CheckFileAvailable(IFileCopier* copier, const char* location);
bool GetFileOrUrlTime(IFileCopier* copier, const char* location, FILETIME& time);
// GetFileOrUrlTime of each location, in order (none where it fails); the
// copier asks for the URLs among them at once.
std::vector<std::optional<FILETIME>> GetFileOrUrlTimes(IFileCopier* copier, const std::vector<std::string>& locations);

// Whether a channel's reference stands alone (a URL, "@...", or with the
// flag a UNC path or a path on the base's drive) rather than relative to the
// channel's location.
bool IsAbsoluteLocation(const char* location, const char* basePath, bool flag);

// A download that is an HTML page where the URL names no HTML file: an html
// element (attributes allowed) or an HTML document type, without case, after
// a byte-order mark, white space and comments, in UTF-8 or UTF-16 (either
// byte order). Files shorter than 12 bytes are not pages.
bool IsHtmlErrorPage(const wchar_t* url, const char* file);

} // namespace QvReplicationUtils
