/*
 * Measures screen grabs (colour counts, ink extents, picture differences) and maps the channel's
 * 6400 by 4800 design units onto the screen. CorpusPlayer runs the real player on a corpus
 * channel. Its constructor writes the home, starts an http or ftp server when asked, pins the
 * fonts through the environment, and then launches the program. Started must come before Slide or
 * ToScreen, because it creates the slide area. Every poll in ShowsSoon and ChangesSoon keeps its
 * grab in m_last, which Failed saves as a PNG together with the slide names from the log and the
 * program's output.
 */
#include "ChannelCorpus.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace QvTest {
namespace {

// Takes one byte of a 0xRRGGBB value: shift 16 gives red, 8 green and 0 blue. For example,
// 0x2E8B57 at shift 8 gives 0x8B.
int Channel(unsigned long rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// The box cut to the picture.
Box Clip(const Box& box, const Picture& picture)
{
    const int left = std::max(0, box.x), top = std::max(0, box.y);
    const int right = std::min(picture.width, box.x + box.width);
    const int bottom = std::min(picture.height, box.y + box.height);
    // This is the intersection with the picture. Box x=-5 with width 10 becomes x=0 with width 5,
    // and a box wholly outside gets a size of 0, so the loops over it do nothing.
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The fonts of every run: Liberation Sans, regular and bold, alone.
const std::filesystem::path& FontConfig()
{
    static const TempDir folder;
    // The lambda runs once per process. A second copy_file onto an existing file would throw by
    // default.
    static const std::filesystem::path file = [] {
        const std::filesystem::path system = "/usr/share/fonts/truetype/liberation2";
        for (const char* face : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
            std::filesystem::copy_file(system / face, folder / face);
        // The only font folder listed is the temporary one, with its cache inside it, so no system
        // fonts are found.
        WriteFile(folder / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + folder.path().string() +
                                             "</dir><cachedir>" + (folder / "cache").string() +
                                             "</cachedir></fontconfig>\n");
        return folder / "fonts.conf";
    }();
    return file;
}

bool SavePng(const Picture& picture, const std::filesystem::path& path)
{
    // An empty picture is never saved, and Failed then reports "no picture".
    if (picture.pixels.empty()) return false;
    std::vector<guchar> bytes;
    bytes.reserve(picture.pixels.size() * 3);
    for (const unsigned long pixel : picture.pixels) {
        bytes.push_back(static_cast<guchar>(Channel(pixel, 16)));
        bytes.push_back(static_cast<guchar>(Channel(pixel, 8)));
        bytes.push_back(static_cast<guchar>(Channel(pixel, 0)));
    }
    // Three bytes per pixel in R, G, B order, a row stride of width*3 and no alpha. The pixbuf
    // borrows the bytes (no destroy function is given), so the vector must outlive it until the
    // unref.
    GdkPixbuf* image = gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, FALSE, 8, picture.width,
                                                picture.height, picture.width * 3, nullptr, nullptr);
    const gboolean saved = gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
    return saved;
}

} // namespace

Box Inset(const Box& box, int pixels)
{
    // For example, a 100 by 50 box inset by 3 becomes 94 by 44 at x+3, y+3, and the size never
    // goes below 0.
    return {box.x + pixels, box.y + pixels, std::max(0, box.width - 2 * pixels), std::max(0, box.height - 2 * pixels)};
}

std::vector<Box> Surroundings(const Box& box, int pixels)
{
    // The top and bottom bands are widened by the pixels on both sides, so they cover the corners.
    // The side bands have only the box's height, so no corner is counted twice.
    return {{box.x - pixels, box.y - pixels, box.width + 2 * pixels, pixels},
            {box.x - pixels, box.y + box.height, box.width + 2 * pixels, pixels},
            {box.x - pixels, box.y, pixels, box.height},
            {box.x + box.width, box.y, pixels, box.height}};
}

SlideArea::SlideArea(const Screen::Area& window, int ratioWidth, int ratioHeight)
    : m_box{window.x, window.y, window.width, window.height}
{
    // As the player fits a slide with a RATIO: the width limits unless the
    // height it asks for is more than the window has.
    if (ratioWidth > 0 && ratioHeight > 0) {
        // For a 1920 by 1080 window at 4:3: 1920*3/4=1440 is more than 1080, so the width is
        // 1080*4/3=1440 and x moves by (1920-1440)/2=240. At 16:9 the height is exactly 1080 and
        // the whole window is kept. A ratio of 0 also keeps the window.
        const int height = window.width * ratioHeight / ratioWidth;
        if (height > window.height) {
            const int width = window.height * ratioWidth / ratioHeight;
            m_box = {window.x + (window.width - width) / 2, window.y, width, window.height};
        } else {
            m_box = {window.x, window.y + (window.height - height) / 2, window.width, height};
        }
    }
}

Box SlideArea::ToScreen(int left, int top, int right, int bottom) const
{
    // The product is taken in long long so units times width cannot overflow. Each edge is
    // converted separately and the size is their difference, so boxes that meet in units also meet
    // on screen. For example, 3200 units on a 1920-pixel width land at x+960.
    const auto x = [&](int units) { return m_box.x + static_cast<int>(static_cast<long long>(units) * m_box.width / 6400); };
    const auto y = [&](int units) { return m_box.y + static_cast<int>(static_cast<long long>(units) * m_box.height / 4800); };
    return {x(left), y(top), x(right) - x(left), y(bottom) - y(top)};
}

bool Near(unsigned long pixel, unsigned long rgb, int tolerance)
{
    // Each channel must be within the tolerance on its own; a tolerance of 0 asks for an exact
    // match.
    for (const int shift : {16, 8, 0})
        if (std::abs(Channel(pixel, shift) - Channel(rgb, shift)) > tolerance) return false;
    return true;
}

std::string Hex(unsigned long rgb)
{
    char text[16];
    // Only the low 24 bits are kept, as six uppercase digits: 0x14285A gives "#14285A".
    std::snprintf(text, sizeof text, "#%06lX", rgb & 0xFFFFFF);
    return text;
}

int CountNear(const Picture& picture, const Box& box, unsigned long rgb, int tolerance)
{
    const Box in = Clip(box, picture);
    int count = 0;
    for (int y = in.y; y < in.y + in.height; ++y)
        for (int x = in.x; x < in.x + in.width; ++x)
            count += Near(picture.At(x, y), rgb, tolerance);
    return count;
}

int CountDiffering(const Picture& a, const Picture& b, const Box& box)
{
    // Pictures of different sizes count every pixel of the unclipped box as differing.
    if (a.width != b.width || a.height != b.height) return box.width * box.height;
    const Box in = Clip(box, a);
    int count = 0;
    for (int y = in.y; y < in.y + in.height; ++y)
        for (int x = in.x; x < in.x + in.width; ++x)
            count += a.At(x, y) != b.At(x, y);
    return count;
}

Ink InkOf(const Picture& picture, const Box& box, unsigned long background, int tolerance)
{
    const Box in = Clip(box, picture);
    Ink ink;
    long long columns = 0;
    for (int y = in.y; y < in.y + in.height; ++y)
        for (int x = in.x; x < in.x + in.width; ++x) {
            if (Near(picture.At(x, y), background, tolerance)) continue;
            // The left edge is taken from the first ink pixel found, then narrowed. The right edge
            // can start at 0 because clipped x is never negative.
            ink.left = ink.count == 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ++ink.count;
            columns += x;
        }
    // The mean is taken over every ink pixel, so a column with more ink weighs more. With no ink,
    // centreX stays 0.
    if (ink.count > 0) ink.centreX = static_cast<double>(columns) / ink.count;
    return ink;
}

int InkDifference(const Picture& picture, const Box& a, const Box& b, unsigned long background)
{
    const Box first = Clip(a, picture), second = Clip(b, picture);
    // The boxes are compared at the same offsets over their common size, with the ink tolerance
    // fixed at 80.
    const int width = std::min(first.width, second.width), height = std::min(first.height, second.height);
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += Near(picture.At(first.x + x, first.y + y), background, 80) !=
                     Near(picture.At(second.x + x, second.y + y), background, 80);
    return count;
}

std::string NameOf(Source source)
{
    switch (source) {
    case Source::Folder: return "FromAFolder";
    case Source::Http: return "OverHttp";
    case Source::Ftp: return "OverFtp";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

CorpusPlayer::CorpusPlayer(const std::string& channel, Source source, int ratioWidth, int ratioHeight)
    : m_home({}), m_ratioWidth(ratioWidth), m_ratioHeight(ratioHeight)
{
    // Full screen, without the toolbar.
    m_home.WriteIni("[Player]\nStyle=2\nPlayOptions=32\n");
    const std::filesystem::path corpus = DataPath("channels");
    std::string location = (corpus / channel).string();
    if (source != Source::Folder) {
        const bool http = source == Source::Http;
        // The server serves the whole corpus folder, and the channel path is put after its port.
        m_server = std::make_unique<LocalServer>(http ? "http_server.py" : "ftp_server.py",
                                                 std::vector<std::string>{"--root", corpus.string()});
        location = (http ? "http://127.0.0.1:" : "ftp://127.0.0.1:") + std::to_string(m_server->Port()) + "/" + channel;
    }
    // Set before PlayerRun starts, so that the program sees this font configuration.
    m_fonts = std::make_unique<ScopedEnv>("FONTCONFIG_FILE", FontConfig().string());
    m_run = std::make_unique<PlayerRun>(m_home, false, std::vector<std::string>{location});
}

// Members are destroyed in reverse order: the run ends first, then the font variable, then the
// server.
CorpusPlayer::~CorpusPlayer() = default;

::testing::AssertionResult CorpusPlayer::Started()
{
    const int width = m_screen.Width(), height = m_screen.Height();
    std::optional<Screen::Area> window;
    const bool covered = WaitUntil([&] {
        window = m_screen.WindowOf(m_run->Pid());
        // The wait passes only once the player's window sits at 0,0 with exactly the screen's
        // size.
        return window && window->x == 0 && window->y == 0 && window->width == width && window->height == height;
    });
    if (!covered) return Failed("the window covering the screen");
    // The slide area exists only from here on.
    m_area = std::make_unique<SlideArea>(*window, m_ratioWidth, m_ratioHeight);
    // Out of the way of what the tests look at; without a window manager
    // the keyboard follows the pointer.
    m_screen.MovePointer(width - 1, height - 1);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CorpusPlayer::ShowsSoon(const std::string& what,
                                                   const std::function<bool(const Picture&)>& check)
{
    if (WaitUntil([&] {
            // Every attempt replaces m_last, so after a failure it holds the last picture tried.
            m_last = m_screen.Grab();
            return check(m_last);
        }))
        return ::testing::AssertionSuccess();
    return Failed(what);
}

::testing::AssertionResult CorpusPlayer::ChangesSoon(const std::string& what, const Box& box, int pixels,
                                                     const std::function<bool(const Picture&)>& check)
{
    Picture first;
    if (WaitUntil([&] {
            m_last = m_screen.Grab();
            if (!check(m_last)) return false;
            // The first picture that passes becomes the reference, and the poll goes on. Pictures
            // that fail the check are never compared.
            if (first.pixels.empty()) {
                first = m_last;
                return false;
            }
            // Only pixels inside the box count. Pictures of a different size count the whole box.
            return CountDiffering(first, m_last, box) >= pixels;
        }))
        return ::testing::AssertionSuccess();
    return Failed(what);
}

void CorpusPlayer::Next() const { m_screen.Tap(XK_Right); }

void CorpusPlayer::PointAt(const Box& box) const { m_screen.MovePointer(box.x + box.width / 2, box.y + box.height / 2); }

std::vector<std::string> CorpusPlayer::SlidesShown() const
{
    std::vector<std::string> names;
    for (std::string line : m_home.LogLinesAfter("SlideHelper::GoSlide: Slide: "))
        names.push_back(line.substr(0, line.find("; Previous Slide: ")));
    return names;
}

::testing::AssertionResult CorpusPlayer::Failed(const std::string& what) const
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised suites such as "FromAFolder/ChannelCorpusServed" contain '/', which would make
    // a folder out of the file name, so it becomes '-'.
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path shot = std::filesystem::path(::testing::TempDir()) / ("corpus-" + name + ".png");
    auto failure = ::testing::AssertionFailure() << "the screen did not show " << what;
    failure << (SavePng(m_last, shot) ? "; the last picture is " + shot.string() : "; no picture");
    failure << "\nslides:";
    for (const std::string& slide : SlidesShown())
        failure << " [" << slide << "]";
    // The program's captured output comes last, after the slide list.
    failure << "\n" << m_run->Output();
    return failure;
}

} // namespace QvTest
