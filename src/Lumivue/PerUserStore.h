// The per-user store, Users.xml in the data folder: for each person who ran
// the player here, which post and hidden branches already ran, which toasts
// were shown and which alerts were seen, and when the person last ran the
// player (users and branch records expire after DurationUserXml hours).
//
// Rules every caller can rely on:
// - One lock serialises every operation, file reading and writing included:
//   the branch threads record branches while the GUI thread reads.
// - Record operations work on the current user; before Open/SetCurrentUser
//   they do nothing and the tests answer false.
// - The file is rewritten whole, atomically (temporary file and rename), with
//   mode 0600; a failed write keeps the previous file.
// - The text is always UTF-8. With EncryptUserXml (the default) it is cut into
//   16-byte blocks, the last one filled with zero bytes, each block
//   enciphered alone with AES-128 under the credential key. Reading follows
//   the declared encoding, so files written in ISO-8859-1 still read.
// - Times are seconds since 1970 (UTC), written as 64-bit decimals.
// - Names, ids and targets compare exactly (case-sensitive).
#pragma once

#include "Lib/model/ObjectServices.h"
#include "Platform/Crypto/Aes.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvCommon {

class IPerUserStore : public IQvInfoManager {
public:
    // Takes the location and options from the settings; before Open.
    virtual void Initialize(QvUtils::PlayerSettingsManager*) {}
    // Reads the store and selects the user of the key, dropping expired users.
    virtual void Open(const CStringW& userKey, ULONGLONG now) = 0;
    virtual bool HasCurrentUser() const = 0;
    // Records the high-priority slide names; the ones not recorded before.
    virtual std::vector<CStringW> UpdateAlertIds(const std::vector<CStringW>& names) = 0;
    virtual bool Write() = 0;
    // Record a post or hidden branch target that ran for the current user;
    // nothing without one. Called by the branch threads: the store guards
    // itself.
    virtual void AddPostBranch(const CStringW& target) = 0;
    virtual void AddHiddenBranch(const CStringW& target) = 0;
    // Open for the cloud edition, whose older stores named the user by the
    // raw member content token: a user of formerKey is renamed to userKey
    // once. Stores without such a past open userKey.
    virtual void OpenTakingOver(const CStringW& userKey, const CStringW& formerKey, ULONGLONG now)
    {
        (void)formerKey;
        Open(userKey, now);
    }
    // Toasts shown to the current user, by slide name. A store without
    // users has shown none and records none.
    virtual bool HasToastNotificationId(const CStringW&) { return false; }
    virtual void AddToastNotificationId(const CStringW&) {}
    // Keeps only the ids of the list. Does not write.
    virtual void KeepToastNotificationIds(const std::vector<CStringW>&) {}
    // After a channel read: the current user's post branch records whose
    // target the channel still holds are dated now, then expired records go
    // and the file is written.
    virtual void RefreshBranches(const std::function<bool(const CStringW& target)>&) {}
    virtual ~IPerUserStore() = default;
};

// One executed branch: its target and when it was last seen in a channel
// (post branch) or made (hidden branch), seconds since 1970.
struct PostBranchInfo {
    CStringW Url;
    LONGLONG DateLastPresent = 0;
};
using PostBranchPtr = std::shared_ptr<PostBranchInfo>;

class QvUser {
public:
    CStringW Name;
    LONGLONG LastConnected = 0;

    // Appends unless present; true when appended.
    bool AddToastNotificationId(const CStringW& id);
    bool HasToastNotificationId(const CStringW& id) const;
    void RemoveToastNotificationId(const CStringW& id);
    const std::vector<CStringW>& GetToastNotificationIds() const noexcept { return m_toastIds; }

    // Copies of the lists that share the records.
    std::vector<PostBranchPtr> GetPostBranches() const { return m_postBranches; }
    std::vector<PostBranchPtr> GetHiddenBranches() const { return m_hiddenBranches; }
    PostBranchPtr FindPostBranch(const CStringW& url) const;
    PostBranchPtr FindHiddenBranch(const CStringW& url) const;
    // Append unless the Url is empty or present; true when appended.
    bool AddPostBranch(PostBranchPtr record);
    bool AddHiddenBranch(PostBranchPtr record);
    // Drops the records dated before the limit.
    void RemoveBranchesBefore(LONGLONG limit);

    const std::vector<CStringW>& GetAlertIds() const noexcept { return m_alertIds; }
    // Replaces the alert ids by the list; the entries of the list that were
    // not among the previous ids, in list order (duplicates kept).
    std::vector<CStringW> SetAlertIds(const std::vector<CStringW>& ids);

    void KeepToastNotificationIds(const std::vector<CStringW>& ids);

private:
    std::vector<CStringW> m_toastIds;
    std::vector<CStringW> m_alertIds;
    std::vector<PostBranchPtr> m_postBranches;
    std::vector<PostBranchPtr> m_hiddenBranches;
};
using QvUserPtr = std::shared_ptr<QvUser>;

// What the store takes from the settings.
struct UserStoreOptions {
    bool encrypt = true;
    int durationHours = 720;
    // The credential key; without one an enciphered store is neither read
    // nor written.
    std::optional<QvPlatform::AesKey128> key;
};

// The user key of the cloud edition: the lower-case hexadecimal SHA-256 of
// the member content token (the token itself is a bearer secret), "Device"
// without a token.
CStringW CloudUserKey(const std::wstring& memberContentToken);

class QvInfoManager final : public IPerUserStore {
public:
    QvInfoManager() = default;

    // Options from the settings (EncryptUserXml, DurationUserXml, the
    // credential key) and the data folder as the folder.
    void Initialize(QvUtils::PlayerSettingsManager* settings) override;
    void SetOptions(const UserStoreOptions& options);
    // Path = folder joined with "Users.xml", environment variables expanded.
    void SetFolder(const CStringW& folder);
    CStringW GetPath() const;

    // Adds the users of the file (users in memory stay); false when the file
    // is missing or does not read.
    bool ReadFromFile();
    // Writes every user; false when the file could not be written (the old
    // one then stays).
    bool WriteToFile();
    // Appends unless the name is empty or taken; true when appended.
    bool AddUser(QvUserPtr user);
    // Finds or creates the user of the name and makes it current with that
    // LastConnected. With formerName (the cloud edition's raw token of an
    // older store), a user of that name is taken over once and renamed.
    void SetCurrentUser(const CStringW& name, LONGLONG time, const CStringW& formerName = CStringW());
    QvUserPtr GetCurrentUser() const;
    std::vector<QvUserPtr> GetUsers() const;
    void RemoveExpiredUsers();
    void RemoveExpiredBranches();

    // IPerUserStore; Open reads, selects the user, drops expired users and
    // writes. The time is a FILETIME.
    void Open(const CStringW& userKey, ULONGLONG now) override;
    void OpenTakingOver(const CStringW& userKey, const CStringW& formerKey, ULONGLONG now) override;
    bool HasCurrentUser() const override;
    std::vector<CStringW> UpdateAlertIds(const std::vector<CStringW>& names) override;
    bool Write() override { return WriteToFile(); }
    bool HasPostBranch(const CStringW& target) override;
    bool HasHiddenBranch(const CStringW& target) override;
    void AddPostBranch(const CStringW& target) override;
    void AddHiddenBranch(const CStringW& target) override;
    bool HasToastNotificationId(const CStringW& id) override;
    void AddToastNotificationId(const CStringW& id) override;
    void KeepToastNotificationIds(const std::vector<CStringW>& ids) override;
    void RefreshBranches(const std::function<bool(const CStringW& target)>& channelHoldsPostBranch) override;

    // The document as the file holds it before ciphering (tests).
    std::string SerializeForTest() const;

private:
    bool AddUserLocked(QvUserPtr user);
    bool WriteLocked();
    std::string SerializeLocked() const;
    void RemoveExpiredBranchesLocked();
    LONGLONG ExpiryLimit() const;
    void AddBranch(const CStringW& target, bool post);

    mutable std::mutex m_lock;
    std::vector<QvUserPtr> m_users;
    QvUserPtr m_current;
    UserStoreOptions m_options{false, 720, std::nullopt};
    CStringW m_path;
};

} // namespace QvCommon
