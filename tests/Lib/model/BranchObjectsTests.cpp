/*
 * Tests the branch objects and the BranchOptions record. The branch objects name a slide by id, a
 * fixed action by number, a slide by name, or a subchannel. Table tests compare the exact text
 * each writer produces and check that a clone is a distinct object of the same type that writes
 * the same text. The BranchOptions tests cover the option bit mask, a copy that keeps the options
 * and gets its own target but not the process handle or run flags, the record owning and closing
 * its handle, and rearming of repeating branches.
 */
#include "Lib/model/BranchObjects.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"
#include "Platform/Win/Handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using QvLib::BranchObjSlide;
using QvLib::BranchObjSlideId;
using QvLib::BranchObjSlideName;
using QvLib::BranchObjSubchannel;
using QvLib::IBranchObj;
using QvTest::Txt;
using QvTest::Written;

// The writer is called at level 3, yet the rows expect one leading blank or none, so branch lines
// do not indent by level.
std::wstring WriteBranch(const IBranchObj& branch)
{
    return Written([&](std::wostream& out) { branch.Write(out, 3); });
}

// A kernel object that notes when its last handle is closed.
struct ClosingProbe : QvKernelObject {
    // The counter is held by reference and must outlive the probe; each destruction adds one,
    // which the tests read as one closed handle.
    explicit ClosingProbe(int& closed) : closed(closed) {}
    ~ClosingProbe() override { ++closed; }
    int& closed;
};

TEST(BranchObj, WriterTable)
{
    const struct {
        std::shared_ptr<IBranchObj> branch;
        const wchar_t* expected;
    } rows[] = {
        {std::make_shared<BranchObjSlideId>(17), L"BRANCH \"Slide ID 17\"\n"},
        {std::make_shared<BranchObjSlideId>(-2), L"BRANCH \"Slide ID -2\"\n"},
        {std::make_shared<BranchObjSlide>(0), L" BRANCH \"Next Slide\"\n"},
        {std::make_shared<BranchObjSlide>(1), L" BRANCH \"Previous Slide\"\n"},
        {std::make_shared<BranchObjSlide>(2), L" BRANCH \"First Slide\"\n"},
        {std::make_shared<BranchObjSlide>(3), L" BRANCH \"Last Slide\"\n"},
        {std::make_shared<BranchObjSlide>(4), L" BRANCH \"Play\"\n"},
        {std::make_shared<BranchObjSlide>(5), L" BRANCH \"Pause\"\n"},
        {std::make_shared<BranchObjSlide>(6), L" BRANCH \"Close\"\n"},
        {std::make_shared<BranchObjSlide>(7), L" BRANCH \"\"\n"},
        {std::make_shared<BranchObjSlide>(-1), L" BRANCH \"\"\n"},
        {std::make_shared<BranchObjSlideName>(L"Intro"), L" SLIDEBRANCH \"Intro\"\n"},
        {std::make_shared<BranchObjSlideName>(L"A \"quoted\" ^name"), L" SLIDEBRANCH \"A ^\"quoted^\" ^^name\"\n"},
        {std::make_shared<BranchObjSubchannel>(L"Sub"), L" SUBCHANNELBRANCH \"Sub\"\n"},
    };
    // A clone must be a new object of the same dynamic type that writes the same text, so Clone
    // has to copy the concrete type and not just the interface.
    for (const auto& row : rows) {
        EXPECT_EQ(WriteBranch(*row.branch), row.expected);
        const auto clone = row.branch->Clone();
        ASSERT_TRUE(clone);
        EXPECT_NE(clone.get(), row.branch.get());
        EXPECT_EQ(typeid(*clone), typeid(*row.branch));
        EXPECT_EQ(WriteBranch(*clone), row.expected);
    }
}

TEST(BranchObj, NamesAndValuesAreKept)
{
    EXPECT_EQ(BranchObjSlideId(9).GetSlideId(), 9);
    // Kind 3 is BRANCH_LAST_SLIDE, the same number the table writes as Last Slide.
    EXPECT_EQ(BranchObjSlide(3).GetKind(), QvLib::BRANCH_LAST_SLIDE);
    EXPECT_EQ(BranchObjSlideName(L"Intro").GetName(), L"Intro");
    const BranchObjSubchannel sub(L"Sub");
    EXPECT_EQ(sub.GetName(), L"Sub");
}

TEST(BranchOptions, WriterTable)
{
    const struct {
        // The options form a bit mask: option1 adds 1, option2 adds 2 and option4 adds 4. All
        // three give POST_OPTIONS 7, but HIDDEN_OPTIONS only 3, because the hidden form has no bit
        // 4. A mask of zero writes no options line.
        bool option1, option2, option4;
        const wchar_t* hidden;
        const wchar_t* post;
    } rows[] = {
        {false, false, false, L"  HIDDENBRANCH \"run.exe\"\n", L"  POSTBRANCH \"run.exe\"\n"},
        {true, false, false, L"  HIDDENBRANCH \"run.exe\"\n  HIDDEN_OPTIONS 1\n",
         L"  POSTBRANCH \"run.exe\"\n  POST_OPTIONS 1\n"},
        {false, true, false, L"  HIDDENBRANCH \"run.exe\"\n  HIDDEN_OPTIONS 2\n",
         L"  POSTBRANCH \"run.exe\"\n  POST_OPTIONS 2\n"},
        {true, true, false, L"  HIDDENBRANCH \"run.exe\"\n  HIDDEN_OPTIONS 3\n",
         L"  POSTBRANCH \"run.exe\"\n  POST_OPTIONS 3\n"},
        // The hidden form has no option 4.
        {false, false, true, L"  HIDDENBRANCH \"run.exe\"\n", L"  POSTBRANCH \"run.exe\"\n  POST_OPTIONS 4\n"},
        {true, true, true, L"  HIDDENBRANCH \"run.exe\"\n  HIDDEN_OPTIONS 3\n",
         L"  POSTBRANCH \"run.exe\"\n  POST_OPTIONS 7\n"},
    };
    for (const auto& row : rows) {
        // Each row gets a fresh record, so no setting carries over from an earlier row; level 1
        // indents both lines by two blanks.
        BranchOptions options(Txt(L"run.exe"));
        options.SetOption1(row.option1);
        options.SetOption2(row.option2);
        options.SetOption4(row.option4);
        EXPECT_EQ(Written([&](std::wostream& out) { options.WriteHidden(out, 1); }), row.hidden);
        EXPECT_EQ(Written([&](std::wostream& out) { options.WritePost(out, 1); }), row.post);
    }
}

TEST(BranchOptions, TargetWritesItsOwnFormAndAMissingTargetNoBranchLine)
{
    // A placeholder target writes its own form, $target, in place of a quoted text.
    BranchOptions variable(std::make_shared<QvLib::TextPlaceholder>(CStringW(L"target")));
    EXPECT_EQ(Written([&](std::wostream& out) { variable.WritePost(out, 0); }), L"POSTBRANCH $target\n");

    // A default record has no target, so it writes no branch line; with no options set it writes
    // nothing, and option2 alone still gives the options line.
    BranchOptions record;
    EXPECT_EQ(Written([&](std::wostream& out) { record.WritePost(out, 1); }), L"");
    record.SetOption2(true);
    EXPECT_EQ(Written([&](std::wostream& out) { record.WritePost(out, 1); }), L"  POST_OPTIONS 2\n");
}

TEST(BranchOptions, CopyStartsWithoutHandleAndRunState)
{
    int closed = 0;
    BranchOptions source(Txt(L"run.exe"));
    source.SetOption1(true);
    source.SetOption2(true);
    source.SetOption4(true);
    source.SetRunning(true);
    source.SetDone(true);
    // The source takes over the probe; the copy must not share it, so that only one record can
    // close it.
    source.SetProcessHandle(new ClosingProbe(closed));

    const BranchOptions copy(source);
    EXPECT_EQ(copy.GetProcessHandle(), nullptr);
    EXPECT_FALSE(copy.IsRunning());
    EXPECT_FALSE(copy.IsDone());
    EXPECT_TRUE(copy.GetOption1());
    EXPECT_TRUE(copy.GetOption2());
    EXPECT_TRUE(copy.GetOption4());
    // The target is a separate object: changing the copy's text leaves the source's text as it
    // was.
    ASSERT_NE(copy.GetTarget(), source.GetTarget());
    copy.GetTarget()->SetText(L"other.exe");
    EXPECT_EQ(source.GetTarget()->GetText(), L"run.exe");
    // Making the copy must not close the source's handle.
    EXPECT_EQ(closed, 0);
}

TEST(BranchOptions, HandleIsClosedWhenReplacedClosedOrDestroyed)
{
    int closed = 0;
    {
        BranchOptions options;
        // Setting a second handle closes the first at once, so the count goes from 0 to 1.
        options.SetProcessHandle(new ClosingProbe(closed));
        options.SetProcessHandle(new ClosingProbe(closed));
        EXPECT_EQ(closed, 1);
        options.CloseProcessHandle();
        EXPECT_EQ(closed, 2);
        EXPECT_EQ(options.GetProcessHandle(), nullptr);
        // A second close with no handle left does nothing: the final count of 3, not 4, shows it.
        options.CloseProcessHandle();
        options.SetProcessHandle(new ClosingProbe(closed));
    }
    // The third probe is closed by the destructor when options leaves the scope.
    EXPECT_EQ(closed, 3);
}

TEST(BranchOptions, RearmClearsTheDoneFlagOnlyForRepeatingBranches)
{
    // Without option2 the done flag stays set: only a repeating branch is rearmed.
    BranchOptions once;
    once.SetDone(true);
    once.RearmIfRepeating();
    EXPECT_TRUE(once.IsDone());

    BranchOptions repeating;
    // With option2 set, rearming clears done but leaves the running flag as it was.
    repeating.SetOption2(true);
    repeating.SetDone(true);
    repeating.SetRunning(true);
    repeating.RearmIfRepeating();
    EXPECT_FALSE(repeating.IsDone());
    EXPECT_TRUE(repeating.IsRunning());
}

} // namespace
