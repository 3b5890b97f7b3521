// The per-user store: which alerts, toasts and branches the current user has
// seen. Until it exists the player has no current user (NoUserStore): every
// query answers that nothing was recorded and nothing is written.
#pragma once

#include "Lib/model/ObjectServices.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <vector>

namespace QvCommon {

class IPerUserStore : public IQvInfoManager {
public:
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
    virtual ~IPerUserStore() = default;
};

class NoUserStore final : public IPerUserStore {
public:
    void Open(const CStringW& userKey, ULONGLONG now) override;
    bool HasCurrentUser() const override { return false; }
    std::vector<CStringW> UpdateAlertIds(const std::vector<CStringW>&) override { return {}; }
    bool Write() override { return true; }
    bool HasPostBranch(const CStringW&) override { return false; }
    bool HasHiddenBranch(const CStringW&) override { return false; }
    void AddPostBranch(const CStringW&) override {}
    void AddHiddenBranch(const CStringW&) override {}
};

} // namespace QvCommon
