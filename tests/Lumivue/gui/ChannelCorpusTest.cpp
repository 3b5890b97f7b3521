// Channels written the way their authors write them (tests/data/channels),
// played by the real program full screen: what each channel says is on the
// screen, where the channel puts it. Colours are sampled inside the boxes of
// pictures and fills, text is ink of the text's colour inside its box and
// none around it, a ticker or a clock is a box whose pixels change, and the
// order of the slides is the log's. Most channels are also served by a
// local http server (one also by an ftp server), where every file comes
// through the player's cache; those that name their files in other letter
// case than the files have play from their folders only, since the
// servers' file names are exact.
#include "ChannelCorpus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using namespace QvTest;
using ::testing::ElementsAre;

// The centre of a box, as a point to sample.
unsigned long Centre(const Picture& picture, const Box& box)
{
    return picture.At(box.x + box.width / 2, box.y + box.height / 2);
}

// Text of a colour inside its box, and none of it in the band around.
bool TextInBox(const Picture& picture, const Box& box, unsigned long colour, int least = 100)
{
    if (CountNear(picture, box, colour, 40) < least) return false;
    for (const Box& around : Surroundings(box, 12))
        if (CountNear(picture, around, colour, 40) > 0) return false;
    return true;
}

// A slide's plain background, sampled inside its edges.
bool Background(const Picture& picture, const SlideArea& slide, unsigned long colour)
{
    const Box& whole = slide.Whole();
    return Near(picture.At(whole.x + 40, whole.y + 40), colour, 2) &&
           Near(picture.At(whole.x + whole.width - 40, whole.y + whole.height / 2), colour, 2);
}

// A box with a moving text line: a band of its fill with ink in it.
bool TickerBand(const Picture& picture, const Box& band, unsigned long fill, unsigned long ink)
{
    return CountNear(picture, Inset(band, 3), fill, 4) > band.width * band.height / 3 &&
           CountNear(picture, Inset(band, 3), ink, 60) > 150;
}

// A channel played from its folder and from the servers given.
class ChannelCorpusServed : public ::testing::TestWithParam<Source> {};
// The sub-channel's channel also from an ftp server.
class ChannelCorpusCampus : public ChannelCorpusServed {};

// ---- from the channel's folder ----------------------------------------------

// A lobby screen: a greeting from a variable, a logo named in other letter
// case than its file, a clock, and after six seconds the news ticker fed
// by a file beside the channel (Windows-1252 text with CR LF lines).
TEST(ChannelCorpus, BasicsShowsTheGreetingLogoAndClockThenTheMovingNewsTicker)
{
    CorpusPlayer player("Basics/Basics.chn", Source::Folder);
    ASSERT_TRUE(player.Started());
    const Box title = player.ToScreen(400, 300, 6000, 1300), logo = player.ToScreen(2400, 1600, 4000, 2400),
              clock = player.ToScreen(2200, 3000, 4200, 3600), ticker = player.ToScreen(0, 3900, 6400, 4500);
    constexpr unsigned long kNavy = 0x14285A, kWine = 0x781E3C;

    // The logo is fitted: its white frame shows on the left and right of the
    // green, which a cropped picture would lose.
    ASSERT_TRUE(player.ShowsSoon("the greeting, the framed logo and the clock", [&](const Picture& p) {
        return Background(p, player.Slide(), kNavy) && TextInBox(p, title, 0xFFFFFF, 400) &&
               Near(Centre(p, logo), 0x2E8B57, 6) && Near(p.At(logo.x + 3, logo.y + logo.height / 2), 0xFFFFFF, 40) &&
               Near(p.At(logo.x + logo.width - 4, logo.y + logo.height / 2), 0xFFFFFF, 40) &&
               TextInBox(p, clock, 0xFFDC78);
    }));
    EXPECT_TRUE(player.ChangesSoon("the clock ticking", clock, 20, [&](const Picture& p) {
        return Background(p, player.Slide(), kNavy) && TextInBox(p, clock, 0xFFDC78);
    }));

    ASSERT_TRUE(player.ShowsSoon("the news slide with its white ticker band", [&](const Picture& p) {
        return Background(p, player.Slide(), kWine) && TickerBand(p, ticker, 0xFFFFFF, 0x141414);
    }));
    EXPECT_TRUE(player.ChangesSoon("the news ticker moving", ticker, 200, [&](const Picture& p) {
        return TickerBand(p, ticker, 0xFFFFFF, 0x141414);
    }));
    EXPECT_THAT(player.SlidesShown(), ElementsAre("Welcome", "News"));
}

// Pictures as a visitor centre puts them up: a wide PNG fitted into a
// square (letterboxed), a tall JPEG cropped to a wide frame (no gap), an
// animated GIF, an SVG drawing and the same drawing recoloured with
// SVG_FILL; folder and file names in other letter case than on disk.
TEST(ChannelCorpus, GalleryFitsCropsAnimatesAndRecolours)
{
    CorpusPlayer player("Gallery/Gallery.chn", Source::Folder);
    ASSERT_TRUE(player.Started());
    const Box harbour = player.ToScreen(300, 300, 1900, 1800), tower = player.ToScreen(2300, 300, 4100, 1050),
              beacon = player.ToScreen(4500, 300, 5700, 1800), compass = player.ToScreen(300, 2600, 1900, 4100),
              orange = player.ToScreen(2300, 2600, 3900, 4100);
    constexpr unsigned long kSlate = 0x282828, kTower = 0x3050C0;

    EXPECT_TRUE(player.ShowsSoon("the fitted, cropped and drawn pictures", [&](const Picture& p) {
        const Box t = Inset(tower, 3);
        return Background(p, player.Slide(), kSlate) && Near(Centre(p, harbour), 0xD03020, 4) &&
               Near(p.At(harbour.x + harbour.width / 2, harbour.y + harbour.height / 5), kSlate, 2) &&
               Near(p.At(t.x, t.y), kTower, 10) && Near(p.At(t.x + t.width, t.y), kTower, 10) &&
               Near(p.At(t.x, t.y + t.height), kTower, 10) && Near(p.At(t.x + t.width, t.y + t.height), kTower, 10) &&
               Near(Centre(p, compass), 0x8000FF, 4) && Near(p.At(compass.x + 4, compass.y + 4), kSlate, 2) &&
               Near(Centre(p, orange), 0xFF8000, 4);
    }));
    EXPECT_TRUE(player.ShowsSoon("the beacon yellow", [&](const Picture& p) {
        return Near(Centre(p, beacon), 0xFFFF00, 4);
    }));
    EXPECT_TRUE(player.ShowsSoon("the beacon cyan", [&](const Picture& p) {
        return Near(Centre(p, beacon), 0x00FFFF, 4);
    }));
}

// A facilities screen: the drill alert (PRIORITY 10) comes first although
// it stands second, framed in blinking red; its IF takes the branch its
// number variable chooses, an IF whose text does not match shows nothing,
// its FUNCTION block gives the headline the warning colour, and its
// countdown, placed by an expression on the action box, counts.
TEST(ChannelCorpus, AlertsShowsTheHighPrioritySlideFirstWithItsBlinkingFrameConditionsAndCountdown)
{
    CorpusPlayer player("Alerts/Alerts.chn", Source::Folder);
    ASSERT_TRUE(player.Started());
    const Box action = player.ToScreen(800, 1600, 5600, 2600), south = player.ToScreen(800, 2800, 5600, 3300),
              countdown = player.ToScreen(1800, 3500, 4600, 4200), headline = player.ToScreen(400, 400, 6000, 1300);
    const Box& slide = player.Slide().Whole();
    constexpr unsigned long kCharcoal = 0x212121, kRed = 0xFF0000;
    const auto frame = [&](const Picture& p) { return p.At(slide.x + 4, slide.y + slide.height / 2); };

    ASSERT_TRUE(player.ShowsSoon("the drill with its action and countdown", [&](const Picture& p) {
        return Background(p, player.Slide(), kCharcoal) && TextInBox(p, headline, 0xFFEB3B, 300) &&
               Near(p.At(action.x + 4, action.y + 4), 0xFF5722, 2) && Near(Centre(p, south), kCharcoal, 2) &&
               TextInBox(p, countdown, 0xFFC107);
    }));
    EXPECT_TRUE(player.ShowsSoon("the alert frame on", [&](const Picture& p) { return Near(frame(p), kRed, 2); }));
    EXPECT_TRUE(player.ShowsSoon("the alert frame off", [&](const Picture& p) { return Near(frame(p), kCharcoal, 2); }));
    EXPECT_TRUE(player.ShowsSoon("the alert frame on again", [&](const Picture& p) { return Near(frame(p), kRed, 2); }));
    EXPECT_TRUE(player.ChangesSoon("the countdown counting", countdown, 20, [&](const Picture& p) {
        return TextInBox(p, countdown, 0xFFC107);
    }));
    ASSERT_FALSE(player.SlidesShown().empty());
    EXPECT_EQ(player.SlidesShown().front(), "Evacuation drill");
}

// ---- from the folder and over http (and ftp) ------------------------------------

// The brand's serif comes with the channel as a WOFF file (the system has
// only Liberation Sans here), bold comes from <b> also for that serif,
// which has no bold face, and LEFT, CENTER and RIGHT place a word; a notice
// in the HTML of a web editor (quoted attributes inside the quoted text)
// keeps its right-aligned paragraph and its coloured span.
TEST_P(ChannelCorpusServed, TypefacesDrawsTheShippedFontBoldAndTheThreeAlignments)
{
    CorpusPlayer player("Typefaces/Typefaces.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box sans = player.ToScreen(200, 300, 6200, 800), serif = player.ToScreen(200, 850, 6200, 1350),
              sansBold = player.ToScreen(200, 1400, 6200, 1900), serifBold = player.ToScreen(200, 1950, 6200, 2450),
              left = player.ToScreen(200, 2600, 6200, 3050), centre = player.ToScreen(200, 3150, 6200, 3600),
              right = player.ToScreen(200, 3700, 6200, 4150), notice = player.ToScreen(200, 4220, 6200, 4700);
    constexpr unsigned long kPaper = 0xFFFFFF;

    ASSERT_TRUE(player.ShowsSoon("the seven lines", [&](const Picture& p) {
        for (const Box& line : {sans, serif, sansBold, serifBold, left, centre, right, notice})
            if (InkOf(p, line, kPaper).count < 100) return false;
        return Background(p, player.Slide(), kPaper);
    }));
    const Picture& p = player.Last();
    const Ink plain = InkOf(p, sans, kPaper), shipped = InkOf(p, serif, kPaper);
    // Drawn with the default face the two lines would be the same.
    EXPECT_GT(InkDifference(p, sans, serif, kPaper), plain.count / 3) << plain.count << " " << shipped.count;
    EXPECT_GT(InkOf(p, sansBold, kPaper).count, plain.count * 115 / 100) << plain.count;
    EXPECT_GT(InkOf(p, serifBold, kPaper).count, shipped.count * 115 / 100) << shipped.count;

    const Ink l = InkOf(p, left, kPaper), c = InkOf(p, centre, kPaper), r = InkOf(p, right, kPaper);
    EXPECT_LT(l.left, left.x + left.width / 20) << l.left;
    EXPECT_NEAR(c.centreX, centre.x + centre.width / 2.0, centre.width / 40.0);
    EXPECT_GT(r.right, right.x + right.width * 19 / 20) << r.right;
    EXPECT_NEAR(l.right - l.left, r.right - r.left, 2) << "the same word";

    // The span's blue starts the line, which ends at the box's right edge.
    const Ink notes = InkOf(p, notice, kPaper);
    EXPECT_GT(CountNear(p, notice, 0x1565C0, 40), 100);
    EXPECT_GT(notes.left, notice.x + notice.width / 10) << notes.left;
    EXPECT_GT(notes.right, notice.x + notice.width * 19 / 20) << notes.right;
    int firstBlue = notice.x + notice.width;
    for (int y = notice.y; y < notice.y + notice.height; ++y)
        for (int x = notice.x; x < notice.x + notice.width; ++x)
            if (Near(p.At(x, y), 0x1565C0, 40)) firstBlue = std::min(firstBlue, x);
    EXPECT_LT(firstBlue, notes.left + 40) << "the blue words come first";
}

// A canteen board: the first slide shows the next slide's dish, colour and
// photo through SLIDE 1 variables and a badge by a Slide.Current(1)
// condition; each dish slide its own; the holiday slide, scheduled in a
// past year, is never shown.
TEST_P(ChannelCorpusServed, MenuBoardAnnouncesTheNextDishFromItsVariablesAndSkipsTheSlideOutOfSchedule)
{
    CorpusPlayer player("MenuBoard/MenuBoard.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box dish = player.ToScreen(400, 400, 6000, 1600), photo = player.ToScreen(2200, 1900, 4200, 3400),
              badge = player.ToScreen(5000, 3700, 6000, 4400);
    constexpr unsigned long kWhite = 0xFAFAFA, kPancakeAccent = 0xFF7043, kPancakes = 0xF4C430,
                            kSoupAccent = 0x00897B, kSoup = 0x6B8E23;
    const auto shows = [&](unsigned long accent, unsigned long food) {
        return [&, accent, food](const Picture& p) {
            return Background(p, player.Slide(), kWhite) && Near(p.At(dish.x + 4, dish.y + 4), accent, 2) &&
                   CountNear(p, Inset(dish, 4), 0xFFFFFF, 30) > 300 && Near(Centre(p, photo), food, 10);
        };
    };

    ASSERT_TRUE(player.ShowsSoon("the next dish: pancakes, with the green badge", [&](const Picture& p) {
        return shows(kPancakeAccent, kPancakes)(p) && Near(Centre(p, badge), 0x2E7D32, 2);
    }));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("breakfast without a badge", [&](const Picture& p) {
        return shows(kPancakeAccent, kPancakes)(p) && Near(Centre(p, badge), kWhite, 2);
    }));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("lunch", shows(kSoupAccent, kSoup)));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("the next dish again", [&](const Picture& p) {
        return shows(kPancakeAccent, kPancakes)(p) && Near(Centre(p, badge), 0x2E7D32, 2);
    }));
    EXPECT_THAT(player.SlidesShown(), ElementsAre("Up next", "Breakfast", "Lunch", "Up next"));
}

// A campus loop with the library's own channel in its own folder as a
// sub-channel: its slides play in the placeholder's place, with its
// picture; back at the welcome, the button lights up under the pointer and
// a click on it goes to the map.
TEST_P(ChannelCorpusCampus, PlaysTheLibrarySubChannelInItsPlaceAndItsButtonBranchesToTheMap)
{
    CorpusPlayer player("Campus/Campus.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box welcome = player.ToScreen(400, 1400, 6000, 2600), shelves = player.ToScreen(3600, 1000, 6000, 3800),
              title = player.ToScreen(300, 1000, 3400, 2000), map = player.ToScreen(800, 800, 5600, 4000),
              button = player.ToScreen(2200, 3200, 4200, 3900);
    constexpr unsigned long kGreen = 0x1B5E20, kBlue = 0x0D47A1;
    const auto welcoming = [&](unsigned long buttonFill) {
        return [&, buttonFill](const Picture& p) {
            return Background(p, player.Slide(), kGreen) && TextInBox(p, welcome, 0xFFFFFF, 300) &&
                   Near(p.At(button.x + button.width / 2, button.y + 6), buttonFill, 2) &&
                   CountNear(p, Inset(button, 6), kGreen, 40) > 100;
        };
    };
    const auto mapShown = [&](const Picture& p) {
        return Background(p, player.Slide(), kBlue) && Near(p.At(map.x + 4, map.y + 4), 0xFFFFFF, 2);
    };

    ASSERT_TRUE(player.ShowsSoon("the welcome", welcoming(0xFFFFFF)));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("the library's reading room with its picture", [&](const Picture& p) {
        return Near(p.At(player.Slide().Whole().x + 40, player.Slide().Whole().y + 40), 0xFFF8E1, 2) &&
               Near(Centre(p, shelves), 0x8B4513, 2) && TextInBox(p, title, 0x3E2723, 200);
    }));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("the library's opening hours", [&](const Picture& p) {
        return Background(p, player.Slide(), 0x4A148C);
    }));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("the map", mapShown));
    player.Next();
    ASSERT_TRUE(player.ShowsSoon("the welcome again", welcoming(0xFFFFFF)));
    player.PointAt(button);
    ASSERT_TRUE(player.ShowsSoon("the button lit under the pointer", welcoming(0xFFD600)));
    player.Click();
    ASSERT_TRUE(player.ShowsSoon("the map after the click", mapShown));
    EXPECT_THAT(player.SlidesShown(), ElementsAre("Welcome", "Reading room", "Opening hours", "Map", "Welcome", "Map"));
}

// Departures from an XML file, two rows a page: each row's icon is named by
// the data (a picture beside the data file) and the pages turn; service
// notices roll up from the bottom one at a time (the ticker's own direction).
TEST_P(ChannelCorpusServed, TimetableShowsTheIconsAndLinesOfEachPageAndRollsTheNotices)
{
    CorpusPlayer player("Timetable/Timetable.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box header = player.ToScreen(300, 200, 6100, 1000), icon1 = player.ToScreen(300, 1400, 1100, 2200),
              line1 = player.ToScreen(1400, 1400, 6100, 2200), icon2 = player.ToScreen(300, 2600, 1100, 3400),
              line2 = player.ToScreen(1400, 2600, 6100, 3400), notices = player.ToScreen(300, 3800, 6100, 4500);
    constexpr unsigned long kNight = 0x002850, kYellow = 0xFFEB3B;
    const auto page = [&](unsigned long first, unsigned long second) {
        return [&, first, second](const Picture& p) {
            return Background(p, player.Slide(), kNight) && TextInBox(p, header, 0xFFFFFF, 300) &&
                   Near(Centre(p, icon1), first, 2) && Near(Centre(p, icon2), second, 2) &&
                   TextInBox(p, line1, kYellow) && TextInBox(p, line2, kYellow);
        };
    };

    EXPECT_TRUE(player.ShowsSoon("the bus and the tram", page(0xFF8C00, 0x20B040)));
    EXPECT_TRUE(player.ShowsSoon("the train and the ferry", page(0x2060E0, 0xC02080)));
    EXPECT_TRUE(player.ShowsSoon("the bus and the tram again", page(0xFF8C00, 0x20B040)));
    EXPECT_TRUE(player.ChangesSoon("the notices rolling", notices, 200, [&](const Picture& p) {
        return TickerBand(p, notices, 0xFFFFFF, 0xB71C1C);
    }));
}

// Quotes from a JSON file, one a page, each with the trend badge its data
// names; headlines from an RSS file run below; the slide is 16:9.
TEST_P(ChannelCorpusServed, MarketsPagesTheQuotesWithTheirBadgesOverTheMovingHeadlines)
{
    CorpusPlayer player("Markets/Markets.chn", GetParam(), 16, 9);
    ASSERT_TRUE(player.Started());
    const Box badge = player.ToScreen(400, 600, 1600, 2200), symbol = player.ToScreen(2000, 600, 6000, 1400),
              price = player.ToScreen(2000, 1500, 6000, 2200), ticker = player.ToScreen(0, 3800, 6400, 4500);
    constexpr unsigned long kBlack = 0x121212, kAmber = 0xFFC107;
    const auto quote = [&](unsigned long trend) {
        return [&, trend](const Picture& p) {
            return Background(p, player.Slide(), kBlack) && Near(Centre(p, badge), trend, 2) &&
                   TextInBox(p, symbol, 0xFFFFFF) && TextInBox(p, price, 0xB2EBF2);
        };
    };

    EXPECT_TRUE(player.ShowsSoon("ACME going up", quote(0x00C853)));
    EXPECT_TRUE(player.ShowsSoon("GLOBEX going down", quote(0xD50000)));
    EXPECT_TRUE(player.ShowsSoon("INITECH flat", quote(0x9E9E9E)));
    EXPECT_TRUE(player.ChangesSoon("the headlines moving", ticker, 200, [&](const Picture& p) {
        return TickerBand(p, ticker, kAmber, 0x000000);
    }));
}

// Story slides drawn over one master slide: the master's background, its
// clock in its design (white, right-aligned), two desk clocks of which one
// keeps Mumbai's time from a zone document beside the channel, and its wire
// ticker along the bottom, all moving, under every story.
TEST_P(ChannelCorpusServed, NewsroomDrawsTheMastersBackgroundClockAndMovingTickerUnderEachStory)
{
    CorpusPlayer player("Newsroom/Newsroom.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box clock = player.ToScreen(3200, 150, 6200, 650), wire = player.ToScreen(0, 4150, 6400, 4650),
              story = player.ToScreen(300, 1200, 6100, 2400), here = player.ToScreen(200, 150, 1400, 650),
              mumbai = player.ToScreen(1600, 150, 2800, 650);
    constexpr unsigned long kSlate = 0x263238, kDesk = 0xB0BEC5;
    const auto framed = [&](unsigned long storyColour) {
        return [&, storyColour](const Picture& p) {
            if (!Background(p, player.Slide(), kSlate) || !TextInBox(p, story, storyColour, 300) ||
                !TextInBox(p, clock, 0xFFFFFF) || !TickerBand(p, wire, 0xFFFFFF, 0x000000))
                return false;
            // Right-aligned: the digits end at the box's right edge and
            // leave its left part empty.
            const Ink digits = InkOf(p, clock, kSlate);
            return digits.right > clock.x + clock.width * 19 / 20 && digits.left > clock.x + clock.width / 3;
        };
    };

    ASSERT_TRUE(player.ShowsSoon("the politics story on the master", framed(0xFFFFFF)));
    // Five and a half hours apart, the two desk clocks never read the same.
    EXPECT_TRUE(player.ShowsSoon("two desk clocks at different times", [&](const Picture& p) {
        return TextInBox(p, here, kDesk) && TextInBox(p, mumbai, kDesk) &&
               InkDifference(p, here, mumbai, kSlate) > InkOf(p, here, kSlate).count / 5;
    }));
    EXPECT_TRUE(player.ChangesSoon("the master's clock ticking", clock, 20, framed(0xFFFFFF)));
    EXPECT_TRUE(player.ChangesSoon("the master's ticker moving", wire, 200, [&](const Picture& p) {
        return TickerBand(p, wire, 0xFFFFFF, 0x000000);
    }));
    player.Next();
    EXPECT_TRUE(player.ShowsSoon("the sport story on the master", framed(0xFFD54F)));
    EXPECT_THAT(player.SlidesShown(), ElementsAre("Politics", "Sport"));
}

const auto kSourceName = [](const ::testing::TestParamInfo<Source>& info) { return NameOf(info.param); };
// A visitor centre's entrance: the welcome film plays once over the middle
// of its slide (with bars, keeping its shape), the slide around it, and the film's end moves on to the
// opening hours long before the slide's ten minutes are up.
TEST_P(ChannelCorpusServed, ShowreelPlaysTheFilmOverItsSlideAndItsEndMovesOnToTheHours)
{
    CorpusPlayer player("Showreel/Showreel.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box film = player.ToScreen(1600, 1200, 4800, 3600), hours = player.ToScreen(400, 1800, 6000, 3000);
    constexpr unsigned long kNavy = 0x14285A, kGreen = 0x1E6E3C, kFilmRed = 0xE00000;

    // The film keeps its 4:3 in the box the wider screen makes of it: red
    // from edge to edge across the middle, the bars above and below black.
    ASSERT_TRUE(player.ShowsSoon("the red film over the navy slide", [&](const Picture& p) {
        const Box inside = Inset(film, 4);
        const int middle = inside.y + inside.height / 2;
        if (!Background(p, player.Slide(), kNavy) || !Near(p.At(inside.x, middle), kFilmRed, 40) ||
            !Near(Centre(p, film), kFilmRed, 40) || !Near(p.At(inside.x + inside.width, middle), kFilmRed, 40) ||
            !Near(p.At(inside.x + inside.width / 2, inside.y), 0x000000, 8))
            return false;
        for (const Box& around : Surroundings(film, 8))
            if (CountNear(p, around, kFilmRed, 40) > 0) return false;
        return true;
    }));
    EXPECT_TRUE(player.ShowsSoon("the opening hours after the film", [&](const Picture& p) {
        return Background(p, player.Slide(), kGreen) && TextInBox(p, hours, 0xFFFFFF, 300) &&
               CountNear(p, film, kFilmRed, 40) == 0;
    }));
    // From a server the film comes after the channel: its slide waits for
    // it and starts again once it came.
    if (GetParam() == Source::Folder)
        EXPECT_THAT(player.SlidesShown(), ElementsAre("Film", "Hours"));
    else
        EXPECT_THAT(player.SlidesShown(), ElementsAre("Film", "Film", "Hours"));
}

// A film that a touch on its panel plays (FLAGS 1), named with a query: the
// query is no part of the file, which the cache holds under the film's own
// extension. Until the touch the panel shows the slide; the touch plays the
// film, whose end moves on. From a server the film comes after the channel,
// and the slide starts again once it came: the touch waits for that start.
TEST_P(ChannelCorpusServed, KioskPlaysTheTourFilmWhenItsPanelIsTouched)
{
    CorpusPlayer player("Kiosk/Kiosk.chn", GetParam());
    ASSERT_TRUE(player.Started());
    const Box tour = player.ToScreen(1600, 1200, 4800, 3600);
    constexpr unsigned long kPurple = 0x3C1450, kTeal = 0x1E8C8C, kTourYellow = 0xE0E000;

    const std::size_t starts = GetParam() == Source::Folder ? 1 : 2;
    ASSERT_TRUE(player.ShowsSoon("the touch panel's slide, started " + std::to_string(starts) + " time(s)",
                                 [&](const Picture& p) {
                                     return player.SlidesShown().size() == starts &&
                                            Background(p, player.Slide(), kPurple) &&
                                            Near(Centre(p, tour), kPurple, 2);
                                 }));
    player.PointAt(tour);
    player.Click();
    ASSERT_TRUE(player.ShowsSoon("the yellow tour film over the panel", [&](const Picture& p) {
        return Background(p, player.Slide(), kPurple) && Near(Centre(p, tour), kTourYellow, 40);
    }));
    EXPECT_TRUE(player.ShowsSoon("the map after the film", [&](const Picture& p) {
        return Background(p, player.Slide(), kTeal) && CountNear(p, tour, kTourYellow, 40) == 0;
    }));
    EXPECT_EQ(player.SlidesShown().back(), "Map");
    EXPECT_EQ(player.SlidesShown().size(), starts + 1);
}

// One instantiation per source, so that each runs as a test of its own:
// together they play a dozen channels.
INSTANTIATE_TEST_SUITE_P(FromAFolder, ChannelCorpusServed, ::testing::Values(Source::Folder), kSourceName);
INSTANTIATE_TEST_SUITE_P(OverHttp, ChannelCorpusServed, ::testing::Values(Source::Http), kSourceName);
INSTANTIATE_TEST_SUITE_P(FromAFolderAndOverHttpAndFtp, ChannelCorpusCampus,
                         ::testing::Values(Source::Folder, Source::Http, Source::Ftp), kSourceName);

} // namespace
