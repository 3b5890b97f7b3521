/*
 * Turns a slide object's click target and its hidden and post branches into lines of channel text,
 * and copies them. Each branch object clones itself and writes one whole line. BranchOptions owns
 * the handle of the process or thread started for its branch and closes it when replaced or
 * destroyed. It writes its target and option bits through WriteBranch.
 */
#include "Lib/model/BranchObjects.h"

#include "Lib/model/ModelWriting.h"
#include "Platform/Win/Handle.h"

#include <iterator>

namespace QvLib {

const wchar_t* GetBranchObjSlideWord(std::int32_t kind)
{
    static constexpr const wchar_t* kWords[] = {L"Next Slide", L"Previous Slide", L"First Slide", L"Last Slide",
                                                L"Play",       L"Pause",          L"Close"};
    // Any kind outside the table gives an empty word rather than an out-of-range read; kind 7
    // writes BRANCH "".
    return kind >= 0 && kind < static_cast<std::int32_t>(std::size(kWords)) ? kWords[kind] : L"";
}

std::unique_ptr<IBranchObj> BranchObjSlideId::Clone() const { return std::make_unique<BranchObjSlideId>(*this); }

void BranchObjSlideId::Write(std::wostream& out, int) const
{
    out << L"BRANCH \"Slide ID " << m_slideId << L'"';
    EndLine(out);
}

std::unique_ptr<IBranchObj> BranchObjSlide::Clone() const { return std::make_unique<BranchObjSlide>(*this); }

void BranchObjSlide::Write(std::wostream& out, int) const
{
    out << L" BRANCH \"" << GetBranchObjSlideWord(m_kind) << L'"';
    EndLine(out);
}

std::unique_ptr<IBranchObj> BranchObjSlideName::Clone() const { return std::make_unique<BranchObjSlideName>(*this); }

void BranchObjSlideName::Write(std::wostream& out, int) const
{
    out << L" SLIDEBRANCH ";
    WriteQuoted(out, m_name);
    EndLine(out);
}

std::unique_ptr<IBranchObj> BranchObjSubchannel::Clone() const { return std::make_unique<BranchObjSubchannel>(*this); }

void BranchObjSubchannel::Write(std::wostream& out, int) const
{
    out << L" SUBCHANNELBRANCH ";
    WriteQuoted(out, GetName());
    EndLine(out);
}

} // namespace QvLib

// The copy takes its own clone of the target and only the three options. The handle stays null, so
// no two records ever close the same handle, and the run flags start clear.
BranchOptions::BranchOptions(const BranchOptions& other)
    : m_target(other.m_target ? other.m_target->Clone() : nullptr), m_option1(other.m_option1),
      m_option2(other.m_option2), m_option4(other.m_option4)
{
}

BranchOptions::~BranchOptions() { CloseProcessHandle(); }

void BranchOptions::SetProcessHandle(HANDLE handle)
{
    // Without this check, setting the handle already held would close it and then keep the closed
    // value.
    if (handle == m_handle) return;
    CloseProcessHandle();
    m_handle = handle;
}

void BranchOptions::CloseProcessHandle()
{
    if (!m_handle) return;
    // INVALID_HANDLE_VALUE is never passed to CloseHandle, but it is still cleared to null so that
    // the record counts as having no handle.
    if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = nullptr;
}

void BranchOptions::RearmIfRepeating()
{
    // Without option 2 the done flag stays set, so a branch that has run is not run again.
    if (m_option2) m_done.store(false);
}

void BranchOptions::WriteHidden(std::wostream& out, int level) const
{
    // Option 4 is not written for hidden branches; with options 1 and 2 set the value is 3.
    WriteBranch(out, level, L"HIDDENBRANCH ", L"HIDDEN_OPTIONS ", (m_option1 ? 1 : 0) + (m_option2 ? 2 : 0));
}

void BranchOptions::WritePost(std::wostream& out, int level) const
{
    // With options 1 and 4 set the value is 1 + 4 = 5.
    WriteBranch(out, level, L"POSTBRANCH ", L"POST_OPTIONS ",
                (m_option1 ? 1 : 0) + (m_option2 ? 2 : 0) + (m_option4 ? 4 : 0));
}

void BranchOptions::WriteBranch(std::wostream& out, int level, const wchar_t* branchKeyword,
                                const wchar_t* optionsKeyword, std::int32_t options) const
{
    // A record without a target (made before its target was set) writes no
    // branch line: the keyword alone would take the next keyword of the
    // channel text as its target when read back.
    if (m_target) QvLib::WriteEntityEncodedLine(out, level, branchKeyword, *m_target);
    // A zero value writes no options line, since all options are clear.
    if (options == 0) return;
    QvUtils::WriteIndent(out, level);
    out << optionsKeyword << options;
    QvLib::EndLine(out);
}
