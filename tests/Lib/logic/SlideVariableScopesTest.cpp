// The slide map manager: which slide the two-part and single slide
// references reach from the current slide, and whose variables it hands to
// the variable resolution.
#include "Lib/logic/SlideVariableScopes.h"

#include "Lib/model/Slide.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace QvLib;

namespace {

// `count` slides numbered 0 .. count - 1 in the index map.
class SlideMapManagerTest : public ::testing::Test {
protected:
    void Index(int count)
    {
        for (int i = 0; i < count; ++i) {
            slides.push_back(std::make_unique<CSlide>());
            slides.back()->SetId(i);
            maps.GetIndexMap()[i] = slides.back().get();
        }
    }

    // The index of the slide the reference reaches, -1 for none.
    int Reached(const SlideReference& reference)
    {
        ISlide* slide = maps.GetVariableScope(&reference);
        return slide ? slide->GetId() : -1;
    }

    SlideMapManager maps;
    std::vector<std::unique_ptr<CSlide>> slides;
};

TEST_F(SlideMapManagerTest, TwoPartReferenceReachesSlideOfCurrentGroup)
{
    Index(10);
    const struct {
        int current, first, second, reached;
    } cases[] = {
        {4, 1, 3, 3},
        {4, 2, 3, 4},
        {4, 3, 3, 5},
        {2, 1, 3, 0},
        {2, 3, 3, 2},
        {5, 1, 3, 3},
        {7, 2, 5, 6},
        {7, 1, 5, 5},
        {7, 5, 5, 9},
        {4, 2, 5, 1},
        {0, 1, 1, 0},
        {9, 1, 1, 9},
        // beyond the indexed slides, before them, and a group size of 0
        {7, 6, 5, -1},
        {0, 0, 3, -1},
        {4, 1, 0, -1},
        // a number so large that the key leaves the 32-bit range
        {7, std::numeric_limits<std::int32_t>::max(), 5, -1},
    };
    for (const auto& c : cases) {
        maps.SetCurrentSlide(slides[c.current].get());
        ASSERT_EQ(maps.GetCurrentIndex(), c.current);
        EXPECT_EQ(Reached(SlideReference(c.first, c.second)), c.reached)
            << "[" << c.first << "/" << c.second << "] at index " << c.current;
    }
}

TEST_F(SlideMapManagerTest, TwoPartReferenceFromSlideWithoutIndexReachesNothing)
{
    Index(6);
    CSlide unindexed;
    maps.SetCurrentSlide(&unindexed);
    EXPECT_EQ(maps.GetCurrentIndex(), -1);
    // With index -1 the key formula alone would give slide 0 for [2/3].
    EXPECT_EQ(Reached(SlideReference(2, 3)), -1);
    EXPECT_EQ(maps.FindIndexedSlide(2, 3), nullptr);
}

TEST_F(SlideMapManagerTest, CurrentIndexIsFirstKeyHoldingTheSlide)
{
    Index(3);
    maps.GetIndexMap()[7] = slides[1].get();
    maps.SetCurrentSlide(slides[1].get());
    EXPECT_EQ(maps.GetCurrentIndex(), 1);
    EXPECT_EQ(maps.GetCurrentSlide(), slides[1].get());

    // A failed lookup leaves an empty slot; making no slide current must not
    // find it.
    maps.SetCurrentSlide(slides[2].get());
    EXPECT_EQ(Reached(SlideReference(101, 100)), -1);
    maps.SetCurrentSlide(nullptr);
    EXPECT_EQ(maps.GetCurrentIndex(), -1);
    EXPECT_EQ(maps.GetCurrentSlide(), nullptr);
}

// The index map filled again (as a channel read again fills it) gives the
// slides their new indexes, and a slide it no longer holds has none.
TEST_F(SlideMapManagerTest, CurrentIndexFollowsTheIndexMapFilledAgain)
{
    Index(3);
    maps.SetCurrentSlide(slides[2].get());
    EXPECT_EQ(maps.GetCurrentIndex(), 2);
    maps.GetIndexMap().clear();
    maps.GetIndexMap()[0] = slides[2].get();
    maps.GetIndexMap()[1] = slides[0].get();
    maps.SetCurrentSlide(slides[2].get());
    EXPECT_EQ(maps.GetCurrentIndex(), 0);
    maps.SetCurrentSlide(slides[0].get());
    EXPECT_EQ(maps.GetCurrentIndex(), 1);
    maps.SetCurrentSlide(slides[1].get());
    EXPECT_EQ(maps.GetCurrentIndex(), -1);
}

TEST_F(SlideMapManagerTest, SingleReferenceReachesEnteredStepsOnly)
{
    Index(3);
    CSlide& a = *slides[0];
    maps.GetStepMaps()[&a] = {{0, &a}, {1, slides[1].get()}, {-1, slides[2].get()}};
    maps.SetCurrentSlide(&a);
    EXPECT_EQ(Reached(SlideReference(0)), 0);
    EXPECT_EQ(Reached(SlideReference(1)), 1);
    EXPECT_EQ(Reached(SlideReference(-1)), 2);
    EXPECT_EQ(Reached(SlideReference(2)), -1);
    // The lookup of 2 entered an empty slot, which changes no answer.
    EXPECT_EQ(Reached(SlideReference(2)), -1);
    EXPECT_EQ(Reached(SlideReference(1)), 1);

    // A current slide without a step map reaches nothing, not even itself.
    maps.SetCurrentSlide(slides[1].get());
    EXPECT_EQ(Reached(SlideReference(0)), -1);
    EXPECT_EQ(maps.GetVariableScope(nullptr), nullptr);
}

TEST_F(SlideMapManagerTest, SelectsVariablesOfReferencedOrCurrentSlide)
{
    EXPECT_EQ(maps.SelectVariables(nullptr), nullptr);

    Index(4);
    for (auto& slide : slides)
        slide->GetVariables().AddNumber(
            std::make_shared<NumberVariable>(L"n", std::make_shared<Number>(slide->GetId() * 10)));
    maps.GetStepMaps()[slides[2].get()] = {{0, slides[2].get()}, {1, slides[3].get()}};
    maps.SetCurrentSlide(slides[2].get());

    const auto valueIn = [&](const SlideReference* reference) {
        IVariableManager* variables = maps.SelectVariables(reference);
        return variables ? variables->FindNumber(L"n")->GetValue() : -1;
    };
    const SlideReference ahead(1), group(1, 2), far(5), groupBeyond(3, 2);
    EXPECT_EQ(valueIn(nullptr), 20);
    EXPECT_EQ(valueIn(&ahead), 30);
    EXPECT_EQ(valueIn(&group), 20);
    EXPECT_EQ(valueIn(&far), -1);
    EXPECT_EQ(valueIn(&groupBeyond), -1);
}

} // namespace
