// Where a click on a slide object leads (its branch object: a slide by id or
// by name, a player action, a subchannel), and the hidden and post branches
// that the player runs without a click (BranchOptions).
#pragma once

#include "Lib/logic/Values.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>

namespace QvLib {

class IBranchObj {
public:
    virtual std::unique_ptr<IBranchObj> Clone() const = 0;
    // One whole line, without indentation; the number is not used.
    virtual void Write(std::wostream& out, int unused) const = 0;
    virtual ~IBranchObj() = default;
};

// BRANCH "Slide ID n": the slide with that id.
class BranchObjSlideId : public IBranchObj {
public:
    explicit BranchObjSlideId(std::int32_t slideId) : m_slideId(slideId) {}

    std::unique_ptr<IBranchObj> Clone() const override;
    void Write(std::wostream& out, int unused) const override;

    std::int32_t GetSlideId() const noexcept { return m_slideId; }

private:
    std::int32_t m_slideId;
};

// Player actions of BranchObjSlide.
enum BranchObjSlideKind : std::int32_t {
    BRANCH_NEXT_SLIDE = 0,
    BRANCH_PREVIOUS_SLIDE = 1,
    BRANCH_FIRST_SLIDE = 2,
    BRANCH_LAST_SLIDE = 3,
    BRANCH_PLAY = 4,
    BRANCH_PAUSE = 5,
    BRANCH_CLOSE = 6,
};

// The word of a player action ("Next Slide" ... "Close"); empty outside 0 to 6.
const wchar_t* GetBranchObjSlideWord(std::int32_t kind);

// BRANCH "Next Slide" and the other player actions.
class BranchObjSlide : public IBranchObj {
public:
    explicit BranchObjSlide(std::int32_t kind) : m_kind(kind) {}

    std::unique_ptr<IBranchObj> Clone() const override;
    // " BRANCH "word"".
    void Write(std::wostream& out, int unused) const override;

    std::int32_t GetKind() const noexcept { return m_kind; }

private:
    std::int32_t m_kind;
};

// SLIDEBRANCH "name": the first slide of that name that is scheduled now.
class BranchObjSlideName : public IBranchObj {
public:
    explicit BranchObjSlideName(CStringW name) : m_name(std::move(name)) {}

    std::unique_ptr<IBranchObj> Clone() const override;
    // " SLIDEBRANCH "name"".
    void Write(std::wostream& out, int unused) const override;

    // The slide name (the subchannel name of a BranchObjSubchannel).
    CStringW GetName() const { return m_name; }

private:
    CStringW m_name;
};

// SUBCHANNELBRANCH "name": the first slide of the merged subchannel of that
// name.
class BranchObjSubchannel : public BranchObjSlideName {
public:
    using BranchObjSlideName::BranchObjSlideName;

    std::unique_ptr<IBranchObj> Clone() const override;
    // " SUBCHANNELBRANCH "name"".
    void Write(std::wostream& out, int unused) const override;
};

} // namespace QvLib

// A HIDDENBRANCH or POSTBRANCH of a slide object: the target to run, its
// options, and the run state that the branch manager keeps in it. The branch
// manager's thread sets the done flag while the GUI thread reads it, so the
// two run flags are atomic.
class BranchOptions {
public:
    // No target, no handle, all options and flags clear (the record made for
    // a post branch that was not read).
    BranchOptions() = default;
    explicit BranchOptions(std::shared_ptr<QvLib::IText> target) : m_target(std::move(target)) {}
    // A clone of the target and the options; no handle and both run flags
    // clear.
    BranchOptions(const BranchOptions& other);
    BranchOptions& operator=(const BranchOptions&) = delete;
    // Closes the handle.
    ~BranchOptions();

    std::shared_ptr<QvLib::IText> GetTarget() const { return m_target; }
    void SetTarget(std::shared_ptr<QvLib::IText> target) { m_target = std::move(target); }

    // Option value 1 (HIDDEN_OPTIONS / POST_OPTIONS bit 0): the channel
    // parameters are added to the target.
    bool GetOption1() const noexcept { return m_option1; }
    void SetOption1(bool on) noexcept { m_option1 = on; }
    // Option value 2: the branch runs again each time the object is shown.
    bool GetOption2() const noexcept { return m_option2; }
    void SetOption2(bool on) noexcept { m_option2 = on; }
    // Option value 4, post branches only.
    bool GetOption4() const noexcept { return m_option4 != 0; }
    void SetOption4(bool on) noexcept { m_option4 = on ? 1 : 0; }

    bool IsRunning() const noexcept { return m_running.load(); }
    void SetRunning(bool running) noexcept { m_running.store(running); }
    bool IsDone() const noexcept { return m_done.load(); }
    void SetDone(bool done) noexcept { m_done.store(done); }

    // The process or thread started for the branch; the record owns it.
    HANDLE GetProcessHandle() const noexcept { return m_handle; }
    // Takes the handle, closing the one held before.
    void SetProcessHandle(HANDLE handle);
    void CloseProcessHandle();
    // With option 2, clears the done flag so that the branch runs again.
    void RearmIfRepeating();

    // "HIDDENBRANCH" with the target, then HIDDEN_OPTIONS (1 + 2) when set.
    void WriteHidden(std::wostream& out, int level) const;
    // "POSTBRANCH" with the target, then POST_OPTIONS (1 + 2 + 4) when set.
    void WritePost(std::wostream& out, int level) const;

private:
    void WriteBranch(std::wostream& out, int level, const wchar_t* branchKeyword, const wchar_t* optionsKeyword,
                     std::int32_t options) const;

    std::shared_ptr<QvLib::IText> m_target;
    HANDLE m_handle = nullptr;
    bool m_option1 = false;
    bool m_option2 = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_done{false};
    std::int32_t m_option4 = 0;
};
