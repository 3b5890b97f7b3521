// The derived slide: a copy of its master with the master's id and three
// option flags, its MASTERID and OPTIONS lines, its copies and its schedule
// listing line.
#include "Lib/model/DerivedSlide.h"

#include "Lib/logic/Schedule.h"

#include "SlideTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace QvLib;
using namespace QvSlideTest;
using QvTest::Written;

namespace {

// A master with three objects, a sound and a design, id 9.
class DerivedSlideTest : public testing::Test {
protected:
    // The objects are added with their ids untouched, which later tests rely on when they expect
    // id 0.
    DerivedSlideTest()
    {
        master.SetId(9);
        master.SetName(L"Master");
        for (const wchar_t* name : {L"one", L"two", L"three"})
            master.AddObjectToBuildTree(MakePlacedObject(name, 0, 0, 100, 100));
        master.SetSound(std::make_unique<SlideSound>(std::make_unique<SlideSoundEntry>(L"music.mp3", false)));
    }

    // Passes the master's own id (9), so each derived slide points back at this master.
    std::unique_ptr<IDerivedSlide> Derive() const { return master.CreateDerivedSlide(master.GetId()); }

    CSlide master;
};

TEST_F(DerivedSlideTest, StartsAsACopyOfTheMasterWithItsId)
{
    const auto derived = Derive();
    auto& slide = dynamic_cast<Protected::CDerivedSlide&>(*derived);

    EXPECT_EQ(derived->GetMasterId(), 9);
    EXPECT_EQ(slide.GetName(), L"Master");
    EXPECT_FALSE(slide.IsUseMasterSchedule());
    EXPECT_EQ(slide.GetSecondsValue(), master.GetSecondsValue());
    ASSERT_EQ(slide.GetAllObjects().size(), 3u);
    // Each object is a separate copy, so renaming one in the derived slide leaves the master's
    // object alone.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(slide.GetAllObjects()[i], master.GetAllObjects()[i]);

    slide.GetAllObjects()[0]->SetName(L"changed");
    EXPECT_EQ(master.GetAllObjects()[0]->GetName(), L"one");
}

TEST_F(DerivedSlideTest, OptionsCarryTheFlagBits)
{
    struct Case {
        bool flag256, useMasterSchedule, flag1024, alertFrame, skipped;
        std::int32_t options;
    };
    // Each flag has its own bit: flag256 256, use-master-schedule 512, flag1024 1024, alert frame
    // 2, skipped 1. For example, all five give 256+512+1024+2+1 = 1795.
    const Case cases[] = {
        {true, false, false, false, false, 256},  {false, true, false, false, false, 512},
        {false, false, true, false, false, 1024}, {true, true, false, false, false, 768},
        {true, true, false, true, false, 770},    {true, true, true, true, true, 1795},
    };
    for (const Case& test : cases) {
        const auto derived = Derive();
        derived->SetDerivedFlag256(test.flag256);
        derived->SetUseMasterSchedule(test.useMasterSchedule);
        derived->SetDerivedFlag1024(test.flag1024);
        derived->GetAlertInfo().SetAlertFrame(test.alertFrame);
        derived->SetSkipped(test.skipped);

        const auto lines = Lines(WrittenSlide(*derived, 5));

        const std::wstring expected = L"  OPTIONS " + std::to_wstring(test.options);
        // The count proves the OPTIONS line appears exactly once, not merely somewhere.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << test.options;
    }
}

TEST_F(DerivedSlideTest, MasterIdFollowsTheHeaderAndTheIdIsTheSlideNumber)
{
    const auto derived = Derive();
    derived->SetId(77);
    auto& slide = dynamic_cast<Protected::CDerivedSlide&>(*derived);

    const std::wstring text = WrittenSlide(*derived, 5, true);

    const std::wstring sound = Written([&slide](std::wostream& out) { slide.GetSound()->Write(out); });
    const std::wstring firstObject =
        Written([&slide](std::wostream& out) { slide.GetBuildTree()->GetChildren()[0]->Write(out, 1, nullptr); });
    // No comment line, never the master form, the slide number as the id.
    EXPECT_EQ(text.rfind(L"SLIDE \"Master\"\nBEGIN\n  ID 5\n\n", 0), 0u) << QvPlatform::WideToUtf8(text);
    // MASTERID follows the sound's text on the same line and comes directly before the first
    // object.
    EXPECT_NE(text.find(sound + L" MASTERID 9\n" + firstObject), std::wstring::npos) << QvPlatform::WideToUtf8(text);
    // Nothing was renumbered: the objects keep the ids they had (0).
    EXPECT_EQ(slide.GetAllObjects()[2]->GetId(), 0);
}

TEST_F(DerivedSlideTest, CloneIsAPlainSlideWithoutMasterId)
{
    const auto derived = Derive();
    derived->SetUseMasterSchedule(true);

    // Clone returns a plain CSlide. Even with use-master-schedule set, it writes neither MASTERID
    // nor OPTIONS, but it keeps all three objects.
    const std::unique_ptr<ISlide> clone = derived->Clone();

    EXPECT_EQ(dynamic_cast<IDerivedSlide*>(clone.get()), nullptr);
    ASSERT_NE(dynamic_cast<CSlide*>(clone.get()), nullptr);
    const std::wstring text = WrittenSlide(*clone, 5);
    EXPECT_EQ(text.find(L"MASTERID"), std::wstring::npos);
    EXPECT_EQ(text.find(L"OPTIONS"), std::wstring::npos);
    EXPECT_EQ(dynamic_cast<CSlide&>(*clone).GetAllObjects().size(), 3u);
}

TEST_F(DerivedSlideTest, ADerivedSlideDerivesFromItsSlidePart)
{
    const auto derived = Derive();
    derived->SetDerivedFlag256(true);

    // The new master id is the argument 4, not the master's 9. No OPTIONS line appears even though
    // the slide it came from had flag 256 set.
    const auto again = derived->CreateDerivedSlide(4);

    EXPECT_EQ(again->GetMasterId(), 4);
    const auto lines = Lines(WrittenSlide(*again, 1));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L" MASTERID 4"), 1);
    EXPECT_EQ(std::find_if(lines.begin(), lines.end(),
                           [](const std::wstring& line) { return line.find(L"OPTIONS") != std::wstring::npos; }),
              lines.end());
}

// A master whose schedule text tells it apart, and a lookup that records the
// ids it was asked for.
class MarkedMaster : public CSlide {
public:
    std::wstring ScheduleToText(std::size_t length, const ISchedule*) const override
    {
        // Up to five 'M's, capped at length - 1, so the listing shows plainly whether the master's
        // text was used.
        return std::wstring(std::min<std::size_t>(length - 1, 5), L'M');
    }
};

class RecordingLookup : public ISlideLookup {
public:
    explicit RecordingLookup(ISlide* slide) : m_slide(slide) {}
    ISlide* FindSlideById(std::int32_t id) override
    {
        asked.push_back(id);
        // Only id 9 resolves, and every id asked for is recorded, so the test can tell whether a
        // lookup happened at all.
        return id == 9 ? m_slide : nullptr;
    }
    std::vector<std::int32_t> asked;

private:
    ISlide* m_slide;
};

TEST_F(DerivedSlideTest, ScheduleListingTakesTheMastersTextWhenAsked)
{
    MarkedMaster marked;
    RecordingLookup lookup(&marked);
    const auto derived = Derive();
    derived->SetId(3);
    const auto listing = [&](ISlideLookup* with) {
        return Written([&](std::wostream& out) { derived->WriteScheduleLine(out, with, nullptr); });
    };
    // The slide's own listing: the id padded to "003", the padded name, and 336 'X's of its own
    // schedule text.
    const std::wstring own = L"003 Master               " + std::wstring(336, L'X') + L"\n";

    EXPECT_EQ(listing(&lookup), own); // the flag is off: the master is not looked up
    EXPECT_TRUE(lookup.asked.empty());

    derived->SetUseMasterSchedule(true);
    EXPECT_EQ(listing(&lookup), L"003 Master               MMMMM\n");
    EXPECT_EQ(lookup.asked, std::vector<std::int32_t>{9});
    // A null lookup falls back to the slide's own text even with the flag on.
    EXPECT_EQ(listing(nullptr), own);

    // The orphan is never given an id, so it lists as 009, the master's id it was copied with.
    // With its master unresolved, it falls back to its own schedule text.
    const auto orphan = master.CreateDerivedSlide(10); // no slide has id 10
    orphan->SetUseMasterSchedule(true);
    EXPECT_EQ(Written([&](std::wostream& out) { orphan->WriteScheduleLine(out, &lookup, nullptr); }),
              L"009 Master               " + std::wstring(336, L'X') + L"\n");
}

} // namespace
