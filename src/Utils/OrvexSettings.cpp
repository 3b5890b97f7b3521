/*
 * Holds the cloud service's settings and keeps the login record in an enciphered file. The key
 * comes from the configured credential key or, without one, from an installation key file that the
 * first use creates with a random key; without a key, neither store is read nor written.
 * LoadCredentials and SaveCredentials each resolve the path set by SetCredentialsFolder, fetch the
 * key anew and pass the JSON of OrvexCredentials through AES in whole blocks. ParseUrlOrigin
 * reduces an address to scheme, host and port, and IsExternalUrl compares those with the service's
 * own address.
 */
#include "Utils/OrvexSettings.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Folders.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace QvUtils {

namespace {

// Reads of the key file stop past this many bytes; a longer file counts as too large and yields no
// key.
constexpr std::size_t kMaxKeyFileSize = 64;
// The credentials are a token and a tenant id: a larger file is no credential file.
constexpr std::size_t kMaxCredentialFileSize = 64 * 1024;

// Only A to Z change, whatever the locale.
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring AsciiLower(std::wstring_view text)
{
    std::wstring out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return AsciiLower(c); });
    return out;
}

// The URI scheme alphabet: a letter first, then letters, digits, '+', '-' or '.'.
bool IsSchemeChar(wchar_t c, bool first)
{
    const bool alpha = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (first) return alpha;
    return alpha || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

// An unmasked write: nothing without a logger, and nothing when the logger has no file.
void Log(const char* text)
{
    if (g_pLog) g_pLog->Write(text);
}

// The whole file when it holds at most limit bytes; on failure error receives
// errno, or 0 for a larger file.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit, int& error)
{
    // Opened close-on-exec so that no child process inherits the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    // One byte beyond the limit, so filling it proves the file is larger. With limit 64, a 65-byte
    // file fills all 65 bytes, count becomes 65 > 64 and the result is empty with error 0.
    std::string bytes(limit + 1, '\0');
    std::size_t count = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + count, bytes.size() - count);
        // An interrupted read is retried without advancing count.
        if (n < 0 && errno == EINTR) continue;
        // The loop ends at end of file (n == 0), on a failed read, or once the buffer is full;
        // error is set on every exit, to errno only for a failed read.
        if (n <= 0 || (count += static_cast<std::size_t>(n)) == bytes.size()) {
            error = n < 0 ? errno : 0;
            break;
        }
    }
    ::close(fd);
    if (error != 0 || count > limit) return std::nullopt;
    bytes.resize(count);
    return bytes;
}

// A key text as a person or we ourselves left it in the key file: line ends
// and blanks around it do not count.
std::optional<QvPlatform::AesKey128> KeyFromFileText(std::string text)
{
    const auto notSpace = [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    // Spaces, tabs, CR and LF are cut from the end, then from the start; inner ones stay and reach
    // AesKeyFromText.
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    QvPlatform::AesKey128 key{};
    if (!QvPlatform::AesKeyFromText(text, key)) return std::nullopt;
    return key;
}

// Writes a fresh random key as the key file unless another process was
// quicker; either way the file then holds the installation's key.
bool CreateKeyFile(const std::string& path)
{
    // The folder is everything before the last '/', which InstallationKeyFile always contains.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!QvPlatform::EnsurePrivateFolder(folder)) return false;
    std::string temp = path + ".XXXXXX";
    // The key is written under a temporary name first, and path gets it only by link() after the
    // write, so path never shows a partly written key.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) return false;
    const std::string key = QvPlatform::RandomAesKeyText() + "\n";
    // The write counts only when every byte went out in one call and fsync succeeded; otherwise
    // errno is not consulted below.
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link() never replaces an existing file, so two first starts agree on one key.
    const bool linked = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    // The temporary name is removed in every case. EEXIST counts as success because the caller
    // then reads the other process's key from path in place of ours.
    return linked;
}

} // namespace

std::optional<UrlOrigin> ParseUrlOrigin(std::wstring_view address)
{
    std::size_t colon = 0;
    // The scheme runs up to the first character outside the scheme alphabet, which must then be
    // ':'; "https" alone or "1http:" fails.
    while (colon < address.size() && IsSchemeChar(address[colon], colon == 0))
        ++colon;
    if (colon == 0 || colon >= address.size() || address[colon] != L':') return std::nullopt;

    UrlOrigin origin;
    origin.scheme = AsciiLower(address.substr(0, colon));
    if (origin.scheme == L"https")
        origin.port = 443;
    else if (origin.scheme == L"http")
        origin.port = 80;
    else
        return std::nullopt;

    std::wstring_view rest = address.substr(colon + 1);
    // Only addresses with an authority: "https:example.com" is refused.
    if (rest.substr(0, 2) != L"//") return std::nullopt;
    rest.remove_prefix(2);
    // The authority ends at the first '/', '?' or '#', or at the end of the text.
    const std::wstring_view authority = rest.substr(0, rest.find_first_of(L"/?#"));
    // Blanks, control characters, DEL, backslashes and percent escapes make the whole address
    // invalid instead of being interpreted.
    for (wchar_t c : authority)
        if (c <= L' ' || c == 0x7F || c == L'\\' || c == L'%') return std::nullopt;

    std::wstring_view hostPort = authority;
    if (const auto at = authority.find(L'@'); at != std::wstring_view::npos) {
        if (authority.find(L'@', at + 1) != std::wstring_view::npos) return std::nullopt;
        hostPort = authority.substr(at + 1);
    }

    std::wstring_view host;
    std::wstring_view port;
    bool hasPort = false;
    // A bracketed IPv6 literal keeps its inner colons: "[::1]:8080" gives host "::1" and port
    // "8080"; anything after ']' other than ':' and a port fails.
    if (!hostPort.empty() && hostPort.front() == L'[') {
        const auto close = hostPort.find(L']');
        if (close == std::wstring_view::npos) return std::nullopt;
        host = hostPort.substr(1, close - 1);
        const std::wstring_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != L':') return std::nullopt;
            port = after.substr(1);
            hasPort = true;
        }
    } else {
        // Otherwise the first ':' splits host from port, so a second colon lands in the port and
        // fails the digit test.
        const auto portColon = hostPort.find(L':');
        host = hostPort.substr(0, portColon);
        if (portColon != std::wstring_view::npos) {
            port = hostPort.substr(portColon + 1);
            hasPort = true;
        }
    }
    if (host.empty()) return std::nullopt;
    origin.host = AsciiLower(host);

    // An empty port after the colon is the scheme's default, as in RFC 3986.
    if (hasPort && !port.empty()) {
        // At most five digits keep value below 100000, so it cannot overflow before the 65535
        // test; "08080" is taken as 8080.
        if (port.size() > 5) return std::nullopt;
        unsigned value = 0;
        for (wchar_t c : port) {
            if (c < L'0' || c > L'9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - L'0');
        }
        if (value > 65535) return std::nullopt;
        origin.port = value;
    }
    return origin;
}

std::string OrvexSettings::InstallationKeyFile() { return QvPlatform::WindowsFolder() + "/keys/credential.key"; }

// A configured key takes precedence; when it is set but invalid, the key file is not used in its
// place.
std::optional<QvPlatform::AesKey128> OrvexSettings::GetCipherKey() const
{
    if (!credential_key.empty()) {
        QvPlatform::AesKey128 key{};
        if (QvPlatform::AesKeyFromText(QvPlatform::WideToUtf8(credential_key), key)) return key;
        Log("OrvexSettings: the configured credential key is not a text of 16 ASCII characters; the enciphered "
            "stores are neither read nor written");
        return std::nullopt;
    }

    const std::string path = InstallationKeyFile();
    int error = 0;
    std::optional<std::string> text = ReadSmallFile(path, kMaxKeyFileSize, error);
    // Only a missing file is created; an unreadable or oversized one is reported below and left as
    // it is.
    if (!text && error == ENOENT) {
        if (!CreateKeyFile(path)) {
            Log("OrvexSettings: the installation's credential key file cannot be created");
            return std::nullopt;
        }
        // The file is read back even after our own write, because a concurrent first start may
        // have linked its key first.
        text = ReadSmallFile(path, kMaxKeyFileSize, error);
    }
    // A file that is read but holds no parsable key after trimming also ends in the message below.
    if (text)
        if (auto key = KeyFromFileText(std::move(*text))) return key;
    Log("OrvexSettings: the installation's credential key file cannot be read or holds no key of 16 ASCII "
        "characters; the enciphered stores are neither read nor written");
    return std::nullopt;
}

std::wstring OrvexSettings::ExpandTenantUrl() const
{
    CStringW url(api_url.c_str());
    url.MakeLower();
    const std::wstring tenantId = credentials.GetTenantId();
    url.Replace(L"{tenantid}", tenantId.c_str());
    return std::wstring(url.GetString(), static_cast<std::size_t>(url.GetLength()));
}

bool OrvexSettings::IsExternalUrl(const std::wstring& address) const
{
    // An address that does not parse counts as external, and so does every address while the
    // service address itself does not parse.
    const std::optional<UrlOrigin> service = ParseUrlOrigin(ExpandTenantUrl());
    const std::optional<UrlOrigin> target = ParseUrlOrigin(address);
    return !service || !target || *service != *target;
}

void OrvexSettings::SetCredentialsFolder(const std::wstring& folder)
{
    CredentialFile = CombinePath(folder, L"data.json");
}

void OrvexSettings::LoadCredentials()
{
    // Without a folder set, the current credentials stay.
    if (CredentialFile.empty()) return;
    const std::optional<std::string> path = QvPlatform::NativePath(CredentialFile);
    if (!path) return;
    int error = 0;
    const std::optional<std::string> bytes = ReadSmallFile(*path, kMaxCredentialFileSize, error);
    // A missing or unreadable file is silent; only the too-large case (error 0) is logged.
    if (!bytes) {
        if (error == 0) Log("OrvexSettings::LoadCredentials: data.json is too large for a credential file");
        return;
    }
    // A file that is not whole blocks was cut short or damaged; the credentials stay.
    if (bytes->empty() || bytes->size() % QvPlatform::kAesBlockSize != 0) return;

    // The key is fetched only for a file worth deciphering, so a missing data.json never leads to
    // creating the key file.
    const std::optional<QvPlatform::AesKey128> key = GetCipherKey();
    if (!key) return;
    QvPlatform::Aes128 cipher(*key);
    // Deciphered text that is not valid UTF-8 or not a JSON object leaves the credentials
    // unchanged.
    credentials.FromJson(cipher.DecryptZeroFilled(*bytes));
}

bool OrvexSettings::SaveCredentials()
{
    if (CredentialFile.empty()) return false;
    const std::optional<std::string> path = QvPlatform::NativePath(CredentialFile);
    if (!path) return false;
    // Saving may create the installation key file on first use.
    const std::optional<QvPlatform::AesKey128> key = GetCipherKey();
    if (!key) return false;

    const auto slash = path->find_last_of('/');
    // The parent folder is made private first; a path without a folder part, or directly under the
    // root, skips this.
    if (slash != std::string::npos && slash > 0 && !QvPlatform::EnsurePrivateFolder(path->substr(0, slash))) {
        Log("OrvexSettings::SaveCredentials: the credential folder cannot be created");
        return false;
    }
    QvPlatform::Aes128 cipher(*key);
    // The JSON is enciphered with the same key that LoadCredentials uses; a failed write is logged
    // and answered with false.
    if (!QvPlatform::WritePrivateFileAtomic(*path, cipher.EncryptZeroFilled(credentials.ToJson()))) {
        Log("OrvexSettings::SaveCredentials: data.json cannot be written");
        return false;
    }
    return true;
}

// A string from the current user's registry, or an empty text when the key, the value or a string
// type is missing.
std::wstring GetMemberContentToken()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvanta\\Orvex", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    std::wstring token;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only learns the size; REG_EXPAND_SZ is taken without expanding its
    // variables.
    if (RegQueryValueExW(key, L"MemberContentToken", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
        // One zeroed element more than the stored bytes need, withheld from the read size, so the
        // text ends in a NUL even when the stored value lacks one. Example: 10 bytes give 6
        // elements and a read size of 10; an odd count such as 11 rounds down the same way.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD read = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        // When the value grew since the first query, this read fails with ERROR_MORE_DATA and the
        // token stays empty.
        if (RegQueryValueExW(key, L"MemberContentToken", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &read) == ERROR_SUCCESS)
            token = buffer.data(); // up to the stored terminator
    }
    // The key is closed on every path once it was opened.
    RegCloseKey(key);
    return token;
}

} // namespace QvUtils
