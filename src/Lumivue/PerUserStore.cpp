/*
 * Keeps Users.xml in the data folder, which holds, per user name, the last connection time, the
 * reported post and hidden branches with the time each was last present, toast ids and alert ids.
 * QvInfoManager loads the file, marks one user as current, and rewrites the whole file from memory
 * when it saves. Public methods take m_lock, and the helpers named ...Locked expect their caller
 * to hold it already. With encryption on, the file bytes pass through Aes128 with the configured
 * key in both directions. Users and branches older than durationHours are pruned against Unix
 * seconds.
 */
#include "Lumivue/PerUserStore.h"

#include "Platform/Crypto/Hmac.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/System/Environment.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

namespace QvCommon {

namespace {

// FILETIME counts 100 ns ticks from 1601; this is the tick count at the Unix epoch, and
// kTicksPerSecond turns ticks into seconds.
constexpr LONGLONG kFileTimeAt1970 = 116444736000000000LL;
constexpr LONGLONG kTicksPerSecond = 10000000LL;

// Unix seconds in UTC, the unit of LastConnected and DateLastPresent.
LONGLONG UnixNow()
{
    return (static_cast<LONGLONG>(QvPlatform::CurrentClock().UtcNow()) - kFileTimeAt1970) / kTicksPerSecond;
}

std::string Utf8(const CStringW& text)
{
    return QvPlatform::WideToUtf8(text.Str());
}

CStringW Wide(const char* text)
{
    return CStringW(QvPlatform::Utf8ToWide(text).c_str());
}

// A number of the file: decimal, signed 64 bits; anything else reads as 0.
LONGLONG ReadNumber(const pugi::xml_node& node)
{
    // Leading whitespace is trimmed by hand because from_chars does not skip it.
    std::string_view text = node.text().get();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    LONGLONG value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only the error code is checked, so trailing text is ignored: "42x" reads 42, "x" reads 0,
    // and a value past 64 bits fails with result_out_of_range and reads 0.
    return result.ec == std::errc() ? value : 0;
}

void AppendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(text.c_str());
}

void AppendNumber(pugi::xml_node parent, const char* name, LONGLONG value)
{
    AppendText(parent, name, std::to_string(value));
}

void AppendBranches(pugi::xml_node user, const char* listName, const char* itemName,
                    const std::vector<PostBranchPtr>& records)
{
    // An empty list writes no element, and the reader then simply finds no such child.
    if (records.empty()) return;
    pugi::xml_node list = user.append_child(listName);
    for (const PostBranchPtr& record : records) {
        pugi::xml_node item = list.append_child(itemName);
        AppendText(item, "Url", Utf8(record->Url));
        AppendNumber(item, "DateLastPresent", record->DateLastPresent);
    }
}

void AppendIds(pugi::xml_node user, const char* listName, const char* itemName, const std::vector<CStringW>& ids)
{
    if (ids.empty()) return;
    pugi::xml_node list = user.append_child(listName);
    for (const CStringW& id : ids) AppendText(list, itemName, Utf8(id));
}

template <class Add> void ReadBranches(const pugi::xml_node& list, const char* itemName, Add add)
{
    // Each item becomes a new record; a missing DateLastPresent reads as 0. The add callback
    // decides whether the record is kept.
    for (pugi::xml_node item = list.child(itemName); item; item = item.next_sibling(itemName)) {
        auto record = std::make_shared<PostBranchInfo>();
        record->Url = Wide(item.child("Url").text().get());
        record->DateLastPresent = ReadNumber(item.child("DateLastPresent"));
        add(std::move(record));
    }
}

QvUserPtr ReadUser(const pugi::xml_node& element)
{
    auto user = std::make_shared<QvUser>();
    // Children are matched by name in any order, and unknown elements are skipped. A repeated Name
    // overwrites the earlier one.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view name = child.name();
        if (name == "Name") {
            user->Name = Wide(child.text().get());
        } else if (name == "LastConnected") {
            user->LastConnected = ReadNumber(child);
        } else if (name == "PostBranches") {
            ReadBranches(child, "PostBranch", [&](PostBranchPtr r) { user->AddPostBranch(std::move(r)); });
        } else if (name == "HiddenBranches") {
            ReadBranches(child, "HiddenBranch", [&](PostBranchPtr r) { user->AddHiddenBranch(std::move(r)); });
        } else if (name == "ToastNotificationIds") {
            for (pugi::xml_node id = child.child("ToastNotificationId"); id; id = id.next_sibling("ToastNotificationId"))
                user->AddToastNotificationId(Wide(id.text().get()));
        } else if (name == "AlertIds") {
            std::vector<CStringW> ids;
            for (pugi::xml_node id = child.child("AlertId"); id; id = id.next_sibling("AlertId"))
                if (*id.text().get()) ids.push_back(Wide(id.text().get()));
            user->SetAlertIds(ids);
        }
    }
    return user;
}

PostBranchPtr FindIn(const std::vector<PostBranchPtr>& records, const CStringW& url)
{
    for (const PostBranchPtr& record : records)
        if (record->Url == url) return record;
    return nullptr;
}

// Rejects a null record, an empty Url or a Url already listed, so each list holds a Url at most
// once and the first record for it wins.
bool AddTo(std::vector<PostBranchPtr>& records, PostBranchPtr record)
{
    if (!record || record->Url.IsEmpty() || FindIn(records, record->Url)) return false;
    records.push_back(std::move(record));
    return true;
}

bool Contains(const std::vector<CStringW>& list, const CStringW& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

void LogLine(const char* text)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_ALWAYS, text);
}

} // namespace

// ---- QvUser -------------------------------------------------------------------------------------------

bool QvUser::AddToastNotificationId(const CStringW& id)
{
    // Toast ids stay unique; a repeat returns false and changes nothing.
    if (Contains(m_toastIds, id)) return false;
    m_toastIds.push_back(id);
    return true;
}

bool QvUser::HasToastNotificationId(const CStringW& id) const
{
    return Contains(m_toastIds, id);
}

void QvUser::RemoveToastNotificationId(const CStringW& id)
{
    std::erase(m_toastIds, id);
}

PostBranchPtr QvUser::FindPostBranch(const CStringW& url) const
{
    return FindIn(m_postBranches, url);
}

PostBranchPtr QvUser::FindHiddenBranch(const CStringW& url) const
{
    return FindIn(m_hiddenBranches, url);
}

bool QvUser::AddPostBranch(PostBranchPtr record)
{
    return AddTo(m_postBranches, std::move(record));
}

bool QvUser::AddHiddenBranch(PostBranchPtr record)
{
    return AddTo(m_hiddenBranches, std::move(record));
}

void QvUser::RemoveBranchesBefore(LONGLONG limit)
{
    // Only records strictly older than the limit go; a record stamped exactly at the limit stays.
    const auto stale = [limit](const PostBranchPtr& record) { return record->DateLastPresent < limit; };
    std::erase_if(m_postBranches, stale);
    std::erase_if(m_hiddenBranches, stale);
}

std::vector<CStringW> QvUser::SetAlertIds(const std::vector<CStringW>& ids)
{
    // Returns the given ids that were not held before, then replaces the list as a whole. For
    // example, holding {a,b} and given {b,c} returns {c} and leaves {b,c}.
    std::vector<CStringW> fresh;
    for (const CStringW& id : ids)
        if (!Contains(m_alertIds, id)) fresh.push_back(id);
    m_alertIds = ids;
    return fresh;
}

void QvUser::KeepToastNotificationIds(const std::vector<CStringW>& ids)
{
    // Drops every held toast id that is absent from the given list.
    std::erase_if(m_toastIds, [&](const CStringW& id) { return !Contains(ids, id); });
}

// ---- QvInfoManager ------------------------------------------------------------------------------------

CStringW CloudUserKey(const std::wstring& memberContentToken)
{
    // With no token, every caller shares the key Device.
    if (memberContentToken.empty()) return CStringW(L"Device");
    static constexpr char kHex[] = "0123456789abcdef";
    std::wstring hex;
    // Otherwise the key is the SHA-256 of the token's UTF-8 bytes, written as lowercase hex with
    // the high nibble first; byte 0x3F gives "3f".
    for (std::uint8_t b : QvPlatform::Sha256(QvPlatform::WideToUtf8(memberContentToken))) {
        hex += static_cast<wchar_t>(kHex[b >> 4]);
        hex += static_cast<wchar_t>(kHex[b & 0xF]);
    }
    return CStringW(hex.c_str());
}

void QvInfoManager::Initialize(QvUtils::PlayerSettingsManager* settings)
{
    // A null settings pointer leaves the options and the path unchanged.
    if (!settings) return;
    const QvUtils::GeneralSettingsManager& general = settings->GetGeneralSettingsManager();
    UserStoreOptions options;
    options.encrypt = general.GetEncryptUserXml();
    options.durationHours = general.GetDurationUserXml();
    // The cipher key is fetched only when encryption is on, so an unencrypted store carries no
    // key.
    if (options.encrypt) options.key = settings->GetOrvexSettings().GetCipherKey();
    SetOptions(options);
    SetFolder(CStringW(general.GetDataFolder().c_str()));
}

void QvInfoManager::SetOptions(const UserStoreOptions& options)
{
    std::lock_guard lock(m_lock);
    m_options = options;
}

void QvInfoManager::SetFolder(const CStringW& folder)
{
    std::wstring path = folder.Str();
    // A separator is added only when one is missing, and an empty folder yields a bare Users.xml.
    // Variables are expanded after the join, so variables in the folder are expanded too.
    if (!path.empty() && !QvPlatform::IsPathSeparator(path.back())) path += QvPlatform::PreferredSeparator(path);
    path += L"Users.xml";
    path = QvPlatform::ExpandEnvironment(path);
    if (path.size() > MAX_PATH) path.resize(MAX_PATH);
    std::lock_guard lock(m_lock);
    m_path = CStringW(path.c_str());
}

CStringW QvInfoManager::GetPath() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

bool QvInfoManager::ReadFromFile()
{
    // The lock is held for the whole read, including the AddUserLocked calls.
    std::lock_guard lock(m_lock);
    try {
        const std::optional<std::string> path = QvPlatform::NativePath(m_path.Str());
        if (!path) return false;
        std::ifstream in(*path, std::ios::binary);
        if (!in) return false;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty or missing file counts as a failure and leaves the users unchanged.
        if (bytes.empty()) return false;
        if (m_options.encrypt) {
            // With encryption on but no key, the read fails instead of parsing ciphertext.
            if (!m_options.key) return false;
            bytes = QvPlatform::Aes128(*m_options.key).DecryptZeroFilled(bytes);
        }
        pugi::xml_document document;
        // The declaration names the encoding: ISO-8859-1 in files of older
        // writers, UTF-8 (declared or not) in ours.
        if (!document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) return false;
        // The root is the first node after an optional declaration, and each element under the
        // root is one user.
        const pugi::xml_node root = document.first_child().type() == pugi::node_declaration
                                        ? document.first_child().next_sibling()
                                        : document.first_child();
        for (pugi::xml_node element = root.first_child(); element; element = element.next_sibling())
            if (element.type() == pugi::node_element) AddUserLocked(ReadUser(element));
        return true;
    } catch (const std::exception&) {
        LogLine("Exception in QvInfoManager::ReadFromFile");
        return false;
    }
}

std::string QvInfoManager::SerializeLocked() const
{
    pugi::xml_document document;
    // The declaration is built by hand, and format_no_declaration stops pugixml from adding a
    // second one.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    // The enciphered form always named its encoding; ours is UTF-8.
    if (m_options.encrypt) declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("Xml");
    // Per user, the elements are written in a fixed order; ReadUser accepts them in any order.
    for (const QvUserPtr& user : m_users) {
        pugi::xml_node element = root.append_child("User");
        AppendText(element, "Name", Utf8(user->Name));
        AppendNumber(element, "LastConnected", user->LastConnected);
        AppendBranches(element, "PostBranches", "PostBranch", user->GetPostBranches());
        AppendIds(element, "ToastNotificationIds", "ToastNotificationId", user->GetToastNotificationIds());
        AppendBranches(element, "HiddenBranches", "HiddenBranch", user->GetHiddenBranches());
        AppendIds(element, "AlertIds", "AlertId", user->GetAlertIds());
    }
    std::ostringstream out;
    document.save(out, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// This is the same text that WriteToFile encrypts, when set, and stores.
std::string QvInfoManager::SerializeForTest() const
{
    std::lock_guard lock(m_lock);
    return SerializeLocked();
}

bool QvInfoManager::WriteLocked()
{
    try {
        std::string bytes = SerializeLocked();
        if (m_options.encrypt) {
            if (!m_options.key) return false;
            // The same key and zero-filled Aes128 form as ReadFromFile, so each reads what the
            // other wrote.
            bytes = QvPlatform::Aes128(*m_options.key).EncryptZeroFilled(bytes);
        }
        const std::optional<std::string> path = QvPlatform::NativePath(m_path.Str());
        // False when the path cannot be made native or when WritePrivateFileAtomic fails.
        return path && QvPlatform::WritePrivateFileAtomic(*path, bytes);
    } catch (const std::exception&) {
        LogLine("Exception in QvInfoManager::WriteToFile");
        return false;
    }
}

bool QvInfoManager::WriteToFile()
{
    std::lock_guard lock(m_lock);
    return WriteLocked();
}

bool QvInfoManager::AddUserLocked(QvUserPtr user)
{
    // Users are identified by Name: a null user, an empty name or a name already present is
    // rejected, and the first record stays.
    if (!user || user->Name.IsEmpty()) return false;
    for (const QvUserPtr& known : m_users)
        if (known->Name == user->Name) return false;
    m_users.push_back(std::move(user));
    return true;
}

bool QvInfoManager::AddUser(QvUserPtr user)
{
    std::lock_guard lock(m_lock);
    return AddUserLocked(std::move(user));
}

void QvInfoManager::SetCurrentUser(const CStringW& name, LONGLONG time, const CStringW& formerName)
{
    // An empty name changes nothing, and the previous current user stays.
    if (name.IsEmpty()) return;
    std::lock_guard lock(m_lock);
    const auto named = [&](const CStringW& wanted) {
        return std::find_if(m_users.begin(), m_users.end(), [&](const QvUserPtr& u) { return u->Name == wanted; });
    };
    auto found = named(name);
    // When only the former record exists, it is renamed, keeping its branches and ids.
    if (!formerName.IsEmpty() && formerName != name) {
        auto former = named(formerName);
        if (former != m_users.end()) {
            if (found == m_users.end()) {
                (*former)->Name = name;
            } else {
                // Both records exist: the one named by the secret goes.
                m_users.erase(former);
            }
            // The search is repeated because the rename or the erase leaves the earlier result
            // stale; an erase from the vector invalidates its iterators.
            found = named(name);
        }
    }
    // If neither name was found, a new empty user is appended.
    if (found == m_users.end()) {
        auto user = std::make_shared<QvUser>();
        user->Name = name;
        m_users.push_back(user);
        found = std::prev(m_users.end());
    }
    m_current = *found;
    // The time is in Unix seconds, and ExpiryLimit compares it to decide whether the user is kept.
    m_current->LastConnected = time;
}

QvUserPtr QvInfoManager::GetCurrentUser() const
{
    std::lock_guard lock(m_lock);
    return m_current;
}

std::vector<QvUserPtr> QvInfoManager::GetUsers() const
{
    std::lock_guard lock(m_lock);
    return m_users;
}

LONGLONG QvInfoManager::ExpiryLimit() const
{
    // The limit is now minus durationHours in seconds; with 24 hours at now 1,000,000 it is
    // 913,600. The caller must hold m_lock, because m_options is read here.
    return UnixNow() - static_cast<LONGLONG>(m_options.durationHours) * 3600;
}

void QvInfoManager::RemoveExpiredUsers()
{
    std::lock_guard lock(m_lock);
    const LONGLONG limit = ExpiryLimit();
    // The current user is never removed, however old. Nothing is written here; OpenTakingOver
    // writes afterwards.
    std::erase_if(m_users, [&](const QvUserPtr& user) { return user != m_current && user->LastConnected < limit; });
}

void QvInfoManager::RemoveExpiredBranchesLocked()
{
    if (!m_current) return;
    m_current->RemoveBranchesBefore(ExpiryLimit());
    // The file is written after every prune, even when nothing was removed.
    WriteLocked();
}

void QvInfoManager::RemoveExpiredBranches()
{
    std::lock_guard lock(m_lock);
    RemoveExpiredBranchesLocked();
}

void QvInfoManager::Open(const CStringW& userKey, ULONGLONG now)
{
    OpenTakingOver(userKey, CStringW(), now);
}

void QvInfoManager::OpenTakingOver(const CStringW& userKey, const CStringW& formerKey, ULONGLONG now)
{
    // The steps run in order (read, choose current user, prune users, write) and each takes the
    // lock on its own. A failed read is ignored, so a missing or unreadable file still ends with a
    // new file written from memory.
    ReadFromFile();
    // now arrives as FILETIME ticks and is stored as Unix seconds.
    SetCurrentUser(userKey, (static_cast<LONGLONG>(now) - kFileTimeAt1970) / kTicksPerSecond, formerKey);
    RemoveExpiredUsers();
    WriteToFile();
}

bool QvInfoManager::HasCurrentUser() const
{
    std::lock_guard lock(m_lock);
    return m_current != nullptr;
}

std::vector<CStringW> QvInfoManager::UpdateAlertIds(const std::vector<CStringW>& names)
{
    std::lock_guard lock(m_lock);
    if (!m_current) return {};
    // The newly seen alert ids are returned after the file is saved.
    std::vector<CStringW> fresh = m_current->SetAlertIds(names);
    WriteLocked();
    return fresh;
}

bool QvInfoManager::HasPostBranch(const CStringW& target)
{
    std::lock_guard lock(m_lock);
    return m_current && m_current->FindPostBranch(target);
}

bool QvInfoManager::HasHiddenBranch(const CStringW& target)
{
    std::lock_guard lock(m_lock);
    return m_current && m_current->FindHiddenBranch(target);
}

void QvInfoManager::AddBranch(const CStringW& target, bool post)
{
    std::lock_guard lock(m_lock);
    if (!m_current) return;
    // The record is stamped with the current time. AddTo rejects an empty target or one already
    // recorded, so an existing record keeps its older date; only RefreshBranches moves it forward.
    auto record = std::make_shared<PostBranchInfo>(PostBranchInfo{target, UnixNow()});
    const bool added = post ? m_current->AddPostBranch(std::move(record)) : m_current->AddHiddenBranch(std::move(record));
    // The file is written only when a record was actually added.
    if (added) WriteLocked();
}

void QvInfoManager::AddPostBranch(const CStringW& target)
{
    AddBranch(target, true);
}

void QvInfoManager::AddHiddenBranch(const CStringW& target)
{
    AddBranch(target, false);
}

bool QvInfoManager::HasToastNotificationId(const CStringW& id)
{
    std::lock_guard lock(m_lock);
    return m_current && m_current->HasToastNotificationId(id);
}

void QvInfoManager::AddToastNotificationId(const CStringW& id)
{
    std::lock_guard lock(m_lock);
    // Toast ids change only in memory here, and they reach the file on the next write.
    if (m_current) m_current->AddToastNotificationId(id);
}

void QvInfoManager::KeepToastNotificationIds(const std::vector<CStringW>& ids)
{
    std::lock_guard lock(m_lock);
    if (m_current) m_current->KeepToastNotificationIds(ids);
}

void QvInfoManager::RefreshBranches(const std::function<bool(const CStringW& target)>& channelHoldsPostBranch)
{
    std::lock_guard lock(m_lock);
    if (!m_current) return;
    const LONGLONG now = UnixNow();
    // Only post branches are refreshed here, so hidden branches expire durationHours after they
    // were added. The callback runs while m_lock is held.
    for (const PostBranchPtr& record : m_current->GetPostBranches())
        if (channelHoldsPostBranch(record->Url)) record->DateLastPresent = now;
    // Refreshed records survive the prune that follows, and the result is written to the file.
    RemoveExpiredBranchesLocked();
}

} // namespace QvCommon
