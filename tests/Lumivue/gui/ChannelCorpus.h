// The channels of tests/data/channels, written as their authors write them,
// played full screen by the real program, from their folders or served by a
// local http server; and what the screen shows, measured in the channel's
// own design units (a slide spans 6400 x 4800 of them).
#pragma once

#include "PlayerProgram.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace QvTest {

using Picture = Screen::Picture;

// A rectangle of screen pixels.
struct Box {
    int x, y, width, height;
};

// The box shrunk by the pixels on every side: the anti-aliased edges of a
// drawn rectangle stay out of a measure of its inside.
Box Inset(const Box& box, int pixels);
// The band of the pixels around the box, outside it, as four boxes.
std::vector<Box> Surroundings(const Box& box, int pixels);

// Where the slide lies on the screen: the program's window, narrowed to the
// slide's RATIO and centred as the player fits it (no toolbar).
class SlideArea {
public:
    SlideArea(const Screen::Area& window, int ratioWidth, int ratioHeight);
    // The screen box of a rectangle in design units.
    Box ToScreen(int left, int top, int right, int bottom) const;
    const Box& Whole() const { return m_box; }

private:
    Box m_box;
};

// 0xRRGGBB colours compared channel by channel.
bool Near(unsigned long pixel, unsigned long rgb, int tolerance);
std::string Hex(unsigned long rgb);
// The pixels of the box within the tolerance of the colour.
int CountNear(const Picture& picture, const Box& box, unsigned long rgb, int tolerance);
// The pixels of the box that differ between two pictures.
int CountDiffering(const Picture& a, const Picture& b, const Box& box);

// The ink of a box: its pixels that lie far from the box's background.
struct Ink {
    int count = 0;
    int left = 0, right = 0; // the first and the last column with ink, 0 when none
    double centreX = 0;      // the mean column of the ink
};
Ink InkOf(const Picture& picture, const Box& box, unsigned long background, int tolerance = 80);
// The pixels where one box has ink and the other (of the same size) has not.
int InkDifference(const Picture& picture, const Box& a, const Box& b, unsigned long background);

// Where the player takes a channel from: the corpus folder itself, or a
// local http or ftp server that serves the corpus.
enum class Source { Folder, Http, Ftp };
std::string NameOf(Source source);
inline void PrintTo(Source source, std::ostream* out) { *out << NameOf(source); }

// The player full screen on a channel of the corpus ("Campus/Campus.chn").
// Fonts are Liberation Sans alone, so a face the channel brings shows as
// itself or not at all; the clock is UTC. The destructor ends the program
// and the server.
class CorpusPlayer {
public:
    CorpusPlayer(const std::string& channel, Source source, int ratioWidth = 0, int ratioHeight = 0);
    ~CorpusPlayer();
    CorpusPlayer(const CorpusPlayer&) = delete;
    CorpusPlayer& operator=(const CorpusPlayer&) = delete;

    // Waits until the window covers the screen; the slide area is known then.
    ::testing::AssertionResult Started();
    const SlideArea& Slide() const { return *m_area; }
    Box ToScreen(int left, int top, int right, int bottom) const { return m_area->ToScreen(left, top, right, bottom); }

    // Polls the screen until one picture passes the check, within the
    // patience. A failure names what was awaited, keeps the last picture as
    // a PNG and says where, with the log's slide lines.
    ::testing::AssertionResult ShowsSoon(const std::string& what, const std::function<bool(const Picture&)>& check);
    // Polls until a picture passes the check whose box differs from the
    // box in the first picture that passed it by at least the pixels given:
    // something in the box moves or changes.
    ::testing::AssertionResult ChangesSoon(const std::string& what, const Box& box, int pixels,
                                           const std::function<bool(const Picture&)>& check);
    // The last picture a wait took.
    const Picture& Last() const { return m_last; }

    // The right arrow key: the next slide.
    void Next() const;
    // The pointer moved to the middle of the box, and a click there.
    void PointAt(const Box& box) const;
    void Click() const { m_screen.Click(); }
    // The slides the log says the player went to, in order.
    std::vector<std::string> SlidesShown() const;
    const PlayerHome& Home() const { return m_home; }
    PlayerRun& Run() { return *m_run; }

private:
    ::testing::AssertionResult Failed(const std::string& what) const;

    Screen m_screen;
    PlayerHome m_home;
    std::unique_ptr<LocalServer> m_server;
    std::unique_ptr<ScopedEnv> m_fonts;
    std::unique_ptr<PlayerRun> m_run;
    std::unique_ptr<SlideArea> m_area;
    int m_ratioWidth, m_ratioHeight;
    Picture m_last;
};

} // namespace QvTest
