/*
 * Renders the marked slides of a channel to JPEG pictures in a desktop folder and a lock-screen
 * folder, and checks the results by decoding them and looking at their size and pixel colours. The
 * fixture writes settings into a temporary folder that enable both kinds of pictures and point
 * them at "desktop" and "lock" below it. FakeDesktop supplies the monitor sizes, and when gated it
 * holds an export inside its size query, so a test can start, drop or stop exports while one is
 * running. Further tests cover the ".exported-pictures" list and the cleanup it drives, file name
 * sanitizing, interrupted writes, wallpaper back ends, the lock-screen registry values and the
 * folder encoding.
 */
#include "Common/render/ImageExporter.h"

#include "../../support/TestEnvironment.h"
#include "Common/cloud/TemplateValues.h"
#include "Common/render/WicUtility.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"
#include "Platform/Profile/Registry.h"
#include "Platform/Time/Clock.h"
#include "SlideFixtures.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TextFonts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>

using namespace QvCommon;
namespace fs = std::filesystem;

namespace {

// Monitors of fixed sizes; with a gate, the export waits in the size query
// until the test opens it.
class FakeDesktop final : public IDesktop {
public:
    explicit FakeDesktop(std::vector<SIZE> sizes) : m_sizes(std::move(sizes)) {}
    // While a gate is set, the call first fulfils m_entered and then blocks on the gate. The test
    // can therefore be sure the export thread is inside this query before it opens the gate.
    std::vector<SIZE> GetMonitorSizes() override
    {
        if (m_gate) {
            m_entered.set_value();
            m_gate->wait();
        }
        return m_sizes;
    }
    // Makes the next export wait; the future is ready once it waits.
    std::future<void> Close(std::shared_future<void> gate)
    {
        m_gate = std::move(gate);
        // A promise hands out its future only once, so each Close needs a fresh promise before it
        // can return a new future.
        m_entered = {};
        return m_entered.get_future();
    }
    // Clears the gate, so later queries return at once; tests call it after the gated export has
    // ended.
    void Open() { m_gate.reset(); }
    void SetSizes(std::vector<SIZE> sizes) { m_sizes = std::move(sizes); }

private:
    std::vector<SIZE> m_sizes;
    // Empty means queries never wait.
    std::optional<std::shared_future<void>> m_gate;
    std::promise<void> m_entered;
};

// Fills the slide plainly with the colour (red, 0, 0), so red 0 gives black; tests use this to
// tell one export's picture from another's.
std::shared_ptr<Slide> MarkedSlide(const wchar_t* name, bool desktop, bool lockScreen, BYTE red = 255)
{
    auto slide = std::make_shared<Slide>();
    slide->SetName(name);
    slide->SetDesktopBackgroundImage(desktop);
    slide->SetLockedScreenImage(lockScreen);
    QvTest::SetFill(*slide->GetSlideObject(), FILL_PLAIN, {QvTest::Color(red, 0, 0)});
    return slide;
}

// Lists names only, not subfolders' contents, and includes dot files such as ".exported-pictures".
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class ImageExporterTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so root exists before settings opens Quorvan.ini
    // inside it. The edited record is written back before the exporter member is built around
    // &settings.
    ImageExporterTest() : settings((root / "Quorvan.ini").wstring())
    {
        QvUtils::PlayerSectionRecord record = settings.GetPlayerSectionSettings().GetBase();
        record.EnableDesktopBackgroundImages = true;
        record.EnableLockedScreenImages = true;
        record.DesktopBackgroundImagesLocation = desktopFolder().wstring();
        record.LockedScreenImagesLocation = lockFolder().wstring();
        settings.GetPlayerSectionSettings().SetBase(record);
    }

    fs::path desktopFolder() const { return root / "desktop"; }
    fs::path lockFolder() const { return root / "lock"; }

    // Wait blocks until the background export ends, so files can be checked right after.
    // ASSERT_TRUE here only leaves this helper.
    void Export(const ChannelModel& channel)
    {
        ASSERT_TRUE(exporter.Start(channel));
        exporter.Wait();
    }

    // Reads a written picture back as frame 0, ignoring its orientation. On a load failure it
    // returns an empty Bitmap, so the caller's size assertions fail instead of reading pixels.
    QvGfx::Bitmap Decode(const fs::path& file)
    {
        WicUtility wic;
        const auto image = wic.LoadImageFromFile(CStringW(file.wstring().c_str()));
        EXPECT_TRUE(image) << file;
        if (!image) return {};
        unsigned orientation = 0;
        return wic.GetFrameConverter(0, 10000, *image, &orientation).value_or(QvGfx::Bitmap());
    }

    // The exporter keeps the addresses of settings, desktop and wallpaper, so they must be
    // declared, and built, before it.
    QvTest::TempDir root;
    QvUtils::PlayerSettingsManager settings;
    // 1920 x 1080 is larger than 1280 x 1024 in both width and height, so the expected 1920 x 1080
    // pictures cannot tell those two measures apart.
    FakeDesktop desktop{{{1920, 1080}, {1280, 1024}}};
    NullWallpaper wallpaper;
    ImageExporter exporter{&settings, &desktop, &wallpaper};
    ChannelModel channel;
};

TEST_F(ImageExporterTest, PicturesAreAsLargeAsTheLargestMonitorAndDecodeBack)
{
    channel.AddSlide(MarkedSlide(L"Both", true, true));
    channel.AddSlide(MarkedSlide(L"Plain", false, false));
    Export(channel);
    // The same slide lands in both folders at full size. The thresholds (red above 240, blue below
    // 16) leave room for JPEG loss.
    for (const fs::path& file : {desktopFolder() / "Both.jpg", lockFolder() / "Both.jpg"}) {
        QvGfx::Bitmap picture = Decode(file);
        ASSERT_EQ(picture.width, 1920);
        ASSERT_EQ(picture.height, 1080);
        const std::uint32_t pixel = picture.At(960, 540);
        EXPECT_GT((pixel >> 16) & 0xFF, 240U) << std::hex << pixel;
        EXPECT_LT(pixel & 0xFF, 16U) << std::hex << pixel;
    }
    // A slide marked for neither folder produces no picture.
    EXPECT_FALSE(fs::exists(desktopFolder() / "Plain.jpg"));
    // A single export that wrote a desktop picture advances the wallpaper exactly once.
    EXPECT_EQ(wallpaper.AdvanceCount(), 1);
}

// The exporter keeps its renderer from one export to the next: what the
// next export draws is its own channel's slide, at the monitors' size then.
TEST_F(ImageExporterTest, EachExportDrawsItsOwnChannelAtTheMonitorSizeOfThatExport)
{
    struct Step {
        BYTE red;
        SIZE monitor;
    };
    // Steps alternate red and black and change the monitor size in between. A picture drawn from
    // the previous channel or at the previous size fails either the size check or the colour
    // check.
    for (const Step& step : {Step{255, {1920, 1080}}, Step{0, {1920, 1080}}, Step{255, {800, 600}},
                             Step{0, {1920, 1080}}}) {
        SCOPED_TRACE(static_cast<int>(step.red));
        desktop.SetSizes({step.monitor});
        ChannelModel next;
        next.AddSlide(MarkedSlide(L"Both", true, false, step.red));
        Export(next);
        QvGfx::Bitmap picture = Decode(desktopFolder() / "Both.jpg");
        ASSERT_EQ(picture.width, step.monitor.cx);
        ASSERT_EQ(picture.height, step.monitor.cy);
        // Corners and centre are checked, so a picture scaled from an earlier size would show at
        // its edges.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{picture.width / 2, picture.height / 2},
                                   std::pair{picture.width - 1, picture.height - 1}}) {
            const std::uint32_t red = (picture.At(x, y) >> 16) & 0xFF;
            if (step.red == 255)
                EXPECT_GT(red, 240U) << x << "," << y;
            else
                EXPECT_LT(red, 16U) << x << "," << y;
        }
    }
}

TEST_F(ImageExporterTest, WithoutAMonitorSizeNothingIsExported)
{
    // With no size at all, Start still accepts the channel, but no picture appears.
    HeadlessDesktop headless(std::nullopt);
    ImageExporter headlessExporter(&settings, &headless, &wallpaper);
    channel.AddSlide(MarkedSlide(L"A", true, true));
    ASSERT_TRUE(headlessExporter.Start(channel));
    headlessExporter.Wait();
    EXPECT_FALSE(fs::exists(desktopFolder() / "A.jpg"));
    // A headless desktop that is given a size reports exactly one monitor.
    EXPECT_EQ(HeadlessDesktop(SIZE{800, 600}).GetMonitorSizes().size(), 1U);
}

TEST_F(ImageExporterTest, ARenamedSlidesOldPictureIsDeletedAndForeignFilesSurvive)
{
    auto slide = MarkedSlide(L"A", true, false);
    channel.AddSlide(slide);
    Export(channel);
    ASSERT_TRUE(fs::exists(desktopFolder() / "A.jpg"));
    // These files are written after the first export, so they are not in the export's list and
    // must survive every later cleanup.
    QvTest::WriteFile(desktopFolder() / "holiday.jpg", "not ours");
    QvTest::WriteFile(desktopFolder() / "notes.txt", "not ours");

    // A renamed slide gets a new file, and the listed A.jpg is deleted.
    slide->SetName(L"B");
    Export(channel);
    EXPECT_EQ(FilesIn(desktopFolder()),
              (std::set<std::string>{"B.jpg", "holiday.jpg", "notes.txt", ".exported-pictures"}));

    // Unmarked: the folder keeps only what was never ours.
    slide->SetDesktopBackgroundImage(false);
    Export(channel);
    EXPECT_EQ(FilesIn(desktopFolder()), (std::set<std::string>{"holiday.jpg", "notes.txt", ".exported-pictures"}));
}

// The list names a relative path that climbs out of the folder and an absolute path. Even an
// export of an empty channel, whose cleanup would drop every listed picture, must delete neither.
TEST_F(ImageExporterTest, AListedNameLeadingOutOfTheFolderIsNeverDeleted)
{
    fs::create_directories(desktopFolder());
    QvTest::WriteFile(root / "outside.jpg", "x");
    QvTest::WriteFile(desktopFolder() / ".exported-pictures", "../outside.jpg\n/etc/hostname\n");
    Export(channel);
    EXPECT_TRUE(fs::exists(root / "outside.jpg"));
}

TEST_F(ImageExporterTest, HostileSlideNamesStayInsideTheFolder)
{
    struct Case {
        const wchar_t* name;
        const char* file;
    };
    // Separators and the drive colon each become '_', and "" and ".." both become "_". This gives
    // "c:\d" → "c__d" and "/abs" → "_abs", while "../x" keeps its dots as ".._x", which no longer
    // climbs. Two slides thus share "_.jpg", and the expected set holds it once.
    const Case cases[] = {
        {L"../x", ".._x.jpg"}, {L"a/b", "a_b.jpg"},     {L"/abs", "_abs.jpg"},
        {L"", "_.jpg"},        {L"..", "_.jpg"},         {L"c:\\d", "c__d.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFileName(c.name), QvPlatform::Utf8ToWide(c.file)) << c.file;
        channel.AddSlide(MarkedSlide(c.name, true, false));
    }
    Export(channel);
    std::set<std::string> expected{".exported-pictures"};
    for (const Case& c : cases)
        expected.insert(c.file);
    EXPECT_EQ(FilesIn(desktopFolder()), expected);
    // Nothing is written into the root next to the two folders.
    EXPECT_EQ(FilesIn(root.path()), (std::set<std::string>{"desktop", "lock"}));
}

TEST_F(ImageExporterTest, AnInterruptedWriteKeepsTheOldPicture)
{
    auto slide = MarkedSlide(L"A", true, false, 255);
    channel.AddSlide(slide);
    Export(channel);
    const std::string before = QvTest::ReadFile(desktopFolder() / "A.jpg");

    // The export thread inherits a file size limit too small for a picture.
    QvTest::SetFill(*slide->GetSlideObject(), FILL_PLAIN, {QvTest::Color(0, 0, 255)});
    // RLIMIT_FSIZE applies to the whole process, so the export thread is limited too. 512 bytes is
    // too small for a 1920 x 1080 picture.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write beyond the limit raises SIGXFSZ, which would end the test process; ignored, the
    // write fails instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    Export(channel);
    // The limit and the signal are restored before any assertion, so a failure cannot leave later
    // tests limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    // The earlier picture is byte for byte unchanged, and the folder listing shows no partial file
    // left behind.
    EXPECT_EQ(QvTest::ReadFile(desktopFolder() / "A.jpg"), before);
    EXPECT_EQ(FilesIn(desktopFolder()), (std::set<std::string>{"A.jpg", ".exported-pictures"}));
}

TEST_F(ImageExporterTest, AStartWhileRunningIsDroppedAndStopEndsForGood)
{
    channel.AddSlide(MarkedSlide(L"First", true, false));
    std::promise<void> gate;
    std::future<void> entered = desktop.Close(gate.get_future().share());
    ASSERT_TRUE(exporter.Start(channel));
    // Waiting on entered guarantees the first export is running, held in the size query, when the
    // second Start comes.
    entered.wait();

    ChannelModel newer;
    newer.AddSlide(MarkedSlide(L"Second", true, false));
    // A Start during a running export returns false and is dropped, not queued: Second.jpg is
    // still missing after Wait.
    EXPECT_FALSE(exporter.Start(newer));
    gate.set_value();
    exporter.Wait();
    // The gate is cleared before the next export.
    desktop.Open();
    EXPECT_TRUE(fs::exists(desktopFolder() / "First.jpg"));
    EXPECT_FALSE(fs::exists(desktopFolder() / "Second.jpg"));

    Export(newer);
    EXPECT_TRUE(fs::exists(desktopFolder() / "Second.jpg"));

    // After Stop, Start is refused and nothing is written.
    exporter.Stop();
    ChannelModel third;
    third.AddSlide(MarkedSlide(L"Third", true, false));
    EXPECT_FALSE(exporter.Start(third));
    EXPECT_FALSE(fs::exists(desktopFolder() / "Third.jpg"));
}

TEST_F(ImageExporterTest, StopWaitsForARunningExport)
{
    channel.AddSlide(MarkedSlide(L"A", true, false));
    std::promise<void> gate;
    std::future<void> entered = desktop.Close(gate.get_future().share());
    ASSERT_TRUE(exporter.Start(channel));
    entered.wait();
    // Stop runs on another thread because it blocks until the running export ends, which cannot
    // happen before the gate opens. The picture existing afterwards shows Stop waited rather than
    // cutting the export off.
    std::future<void> stopped = std::async(std::launch::async, [this] { exporter.Stop(); });
    gate.set_value();
    stopped.get();
    EXPECT_TRUE(fs::exists(desktopFolder() / "A.jpg"));
}

TEST_F(ImageExporterTest, ConfigureDesktopSetsTheSlideshowOnce)
{
    // The second call does not set the folder again; the recorded list holds the desktop folder
    // once, and the folder is created.
    exporter.ConfigureDesktop();
    exporter.ConfigureDesktop();
    exporter.Wait(); // the back-end runs on a thread of its own
    EXPECT_EQ(wallpaper.FoldersSet(), std::vector<std::wstring>{desktopFolder().wstring()});
    EXPECT_TRUE(fs::is_directory(desktopFolder()));
}

// A wallpaper program that never ends (here cat, waiting for a writer of a
// FIFO that never comes) neither holds the caller, which is the window's
// thread, nor the exporter: it is ended after its time limit, and logged.
TEST_F(ImageExporterTest, AHangingWallpaperProgramHoldsNoCallerAndIsEndedAfterItsLimit)
{
    // With the manual clock installed, the program's time limit passes only when the test advances
    // it.
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    QvTest::CapturingLog log;
    const fs::path fifo = root / "never-written";
    // cat opening a FIFO for reading blocks until some writer opens it, and none does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CommandWallpaper hanging("cat", {fifo.string()});
    ImageExporter configuring(&settings, &desktop, &hanging);

    std::future<void> configured = std::async(std::launch::async, [&] { configuring.ConfigureDesktop(); });
    // The 20 seconds of real time only bound the check that ConfigureDesktop returns to its
    // caller; the program's own limit runs on the manual clock.
    const bool returned = configured.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the caller waited for the program";
    if (!returned) {
        // Lets cat end, so that the caller can return.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
        configured.get();
        return;
    }
    // One waiter on the clock is the wait on the program; without it, advancing the clock would
    // reach nobody.
    ASSERT_TRUE(clock.AwaitWaiters(1)) << "nobody waits for the program";
    // Advancing by exactly the limit is enough to end the program; the expected log text gives
    // that limit as 15 seconds.
    clock.Advance(std::chrono::milliseconds(kWallpaperProgramLimitMs));
    configuring.Wait();
    const auto texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Wallpaper: cat did not end within 15 seconds and was ended"),
              texts.end());
}

TEST_F(ImageExporterTest, CommandWallpaperRunsTheProgramWithTheFolder)
{
    const fs::path marker = root / "marker";
    CommandWallpaper command("touch", {marker.string()});
    // The call reports success, and afterwards both the marker and the folder path exist.
    EXPECT_TRUE(command.SetSlideshowFolder((root / "made").wstring()));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(root / "made"));
    CommandWallpaper missing("/nonexistent/program", {});
    // A program that cannot be run makes the call report failure.
    EXPECT_FALSE(missing.SetSlideshowFolder(root.path().wstring()));
}

TEST_F(ImageExporterTest, GnomeWallpaperListsTheFoldersPicturesOutsideIt)
{
    const fs::path pictures = root / "pictures";
    fs::create_directories(pictures);
    // Names are written out of order, with an '&' and one file that is not a picture.
    for (const char* name : {"b&c.jpg", "a.jpg", "notes.txt"})
        QvTest::WriteFile(pictures / name, "x");
    const fs::path xml = root / "slideshow.xml";
    GnomeWallpaper gnome(xml.string(), "true");
    EXPECT_TRUE(gnome.SetSlideshowFolder(pictures.wstring()));
    const std::string text = QvTest::ReadFile(xml);
    const std::size_t a = text.find("<file>" + (pictures / "a.jpg").string() + "</file>");
    const std::size_t b = text.find("<file>" + (pictures / "b&amp;c.jpg").string() + "</file>");
    EXPECT_NE(a, std::string::npos) << text;
    EXPECT_NE(b, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_EQ(text.find("notes.txt"), std::string::npos) << text;
    // The XML is written outside the pictures folder, which keeps exactly its three files.
    EXPECT_EQ(FilesIn(pictures), (std::set<std::string>{"a.jpg", "b&c.jpg", "notes.txt"}));

    // With "false" in place of "true", the same call reports failure.
    GnomeWallpaper refused(xml.string(), "false");
    EXPECT_FALSE(refused.SetSlideshowFolder(pictures.wstring()));
}

// A picture slide drawn on a master slide, read as a channel: the master's
// clock shows in the master's design (white, large, right-aligned) on the
// master's black background.
class ImageExporterMasterSlide : public ImageExporterTest {
protected:
    void SetUp() override
    {
        // Text drawing depends on these fonts, so without them the test is skipped rather than
        // failed.
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    }

    // Points fontconfig at the test's configuration for as long as the fixture lives.
    QvTest::ScopedEnv fonts{"FONTCONFIG_FILE", QvTest::LiberationFontConfig().string()};
};

// The box around the light pixels (all channels above 200) of the picture;
// empty (right < left) when there are none.
RECT LightBox(const QvGfx::Bitmap& picture)
{
    // The box starts inverted (left = width, top = height, right = bottom = -1), so the first
    // light pixel sets all four sides; with none, right stays below left.
    RECT box{picture.width, picture.height, -1, -1};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t pixel = picture.At(x, y);
            // A pixel counts only when red, green and blue all exceed 200.
            if (((pixel >> 16) & 0xFF) <= 200 || ((pixel >> 8) & 0xFF) <= 200 || (pixel & 0xFF) <= 200) continue;
            box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                   std::max<LONG>(box.bottom, y)};
        }
    return box;
}

TEST_F(ImageExporterMasterSlide, TheMastersClockIsDrawnInTheMastersDesign)
{
    QvLib::SlideList slides;
    QvLib::CParser parser;
    // Slide "Show" uses master 20. The master's design gives the clock font size 80, right
    // justification and a white pen, its rectangle spans the slide's top area, and its background
    // is black.
    parser.ParseChannelText(&channel, slides,
                            L"CHNL 1003\n"
                            L"SLIDE \"Show\"\nRATIO 16:9\nBEGIN\n  MASTERID 20\n  LOCKEDSCREENIMAGE 1\nEND\n"
                            L"SLIDE \"Frame\"\nBEGIN\n  MASTER\n  ID 20\n"
                            L"  DESIGN_BEGIN\n"
                            L"    DESIGN_NAME \"Clock\"\n"
                            L"    FONT \"Liberation Sans\" 80\n"
                            L"    JUSTIFY RIGHT VCENTER\n"
                            L"    APEN 255 255 255\n"
                            L"  DESIGN_END\n"
                            L"  OBJECT_BEGIN\n    USE_DESIGN \"Clock\"\n    CLOCK_FORMAT \"HH:mm\"\n"
                            L"    RECTANGLE \"clock\" 0 0 6400 1200\n  OBJECT_END\n"
                            L"  COLOR 0 0 0 TYPE 0\n"
                            L"END\n");
    for (auto& slide : slides)
        channel.AddSlide(slide);
    Export(channel);

    const QvGfx::Bitmap picture = Decode(lockFolder() / "Show.jpg");
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1080);
    // The clock's box is the top quarter of the picture: the time stands in
    // white at its right end, as high as the design's font makes it (the
    // digits of size 80 stand about 95 pixels high here, those of the
    // default size 50 about 60).
    const RECT ink = LightBox(picture);
    ASSERT_GT(ink.right, ink.left) << "nothing white is drawn";
    // At 1920 x 1080 the bounds are: left beyond 1440, right beyond 1880 and bottom above 270. A
    // height of more than 80 separates size 80 (about 95) from the default 50 (about 60).
    EXPECT_GT(ink.left, picture.width * 3 / 4);
    EXPECT_GT(ink.right, picture.width - 40);
    EXPECT_LT(ink.bottom, picture.height / 4);
    EXPECT_GT(ink.bottom - ink.top, 80);
}

// A cloud template slide is drawn with the values it was filled with: the
// background colour variable of the template gets the thingie's colour, and
// the picture shows that colour, not the template's.
TEST_F(ImageExporterTest, ATemplateSlideFilledWithCloudValuesShowsThem)
{
    QvLib::SlideList slides;
    QvLib::CParser parser;
    // The template's accent defaults to blue (0, 0, 255) and is used as the slide background.
    parser.ParseChannelText(&channel, slides,
                            L"CHNL 1003\n"
                            L"SLIDE \"Cloud\"\nRATIO 16:9\nBEGIN\n  LOCKEDSCREENIMAGE 1\n"
                            L"  VAR_BEGIN\n    COLOR $accent {0 0 255}\n  VAR_END\n"
                            L"  COLOR $accent TYPE 0\n"
                            L"END\n");
    ASSERT_EQ(slides.size(), 1u);
    auto accent = std::make_unique<Orvex::OrvexVariable>();
    accent->key = L"accent";
    accent->type = Orvex::kVariableColor;
    // "#FF8000" is (255, 128, 0), so the checks below expect red high, green near 128 and blue
    // low. The template's blue would fail all three.
    accent->value = L"#FF8000";
    std::vector<std::unique_ptr<Orvex::OrvexVariable>> values;
    values.push_back(std::move(accent));
    Orvex::ApplyTemplateVariables(slides.front(), values);
    channel.AddSlide(slides.front());
    Export(channel);

    const QvGfx::Bitmap picture = Decode(lockFolder() / "Cloud.jpg");
    ASSERT_EQ(picture.width, 1920);
    const std::uint32_t pixel = picture.At(960, 540);
    // JPEG keeps a plain colour within a few steps.
    EXPECT_GT((pixel >> 16) & 0xFF, 245U) << std::hex << pixel;
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 128, 6) << std::hex << pixel;
    EXPECT_LT(pixel & 0xFF, 10U) << std::hex << pixel;
}

class LockScreenRegistry : public ImageExporterTest {
protected:
    // A key under the current user that these tests create when missing and then read and write
    // directly.
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Lock Screen";

    HKEY Open()
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    void SetDword(const wchar_t* name, DWORD value)
    {
        HKEY key = Open();
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
    }
    void SetText(const wchar_t* name, const std::wstring& value)
    {
        HKEY key = Open();
        // The size passed includes the terminating null character.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Returns the value's type and its bytes trimmed to the stored size, or nullopt on any
    // failure, including a missing value. Values longer than 4000 bytes also fail.
    std::optional<std::pair<DWORD, std::vector<BYTE>>> Read(const wchar_t* name)
    {
        HKEY key = Open();
        std::vector<BYTE> data(4000);
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return std::nullopt;
        data.resize(size);
        return std::pair{type, data};
    }
    void Delete(const wchar_t* name)
    {
        HKEY key = Open();
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
};

TEST_F(LockScreenRegistry, SlideshowEnabledBecomesOneAndAMissingFolderValueStaysMissing)
{
    // The folder value is removed and the switch is set to 0 before configuring.
    Delete(L"SlideshowDirectoryPath1");
    SetDword(L"SlideshowEnabled", 0);
    exporter.ConfigureLockScreen();
    const auto enabled = Read(L"SlideshowEnabled");
    ASSERT_TRUE(enabled);
    EXPECT_EQ(enabled->first, REG_DWORD);
    DWORD value = 0;
    // Copied out with memcpy because the byte vector gives no DWORD alignment.
    std::memcpy(&value, enabled->second.data(), sizeof(value));
    EXPECT_EQ(value, 1U);
    // Configuring does not create a folder value that was absent.
    EXPECT_FALSE(Read(L"SlideshowDirectoryPath1"));
    EXPECT_TRUE(fs::is_directory(lockFolder()));
}

TEST_F(LockScreenRegistry, AnExistingFolderValuePointsAtTheLockScreenFolder)
{
    // Any existing folder value, whatever its content, is replaced with the encoded lock folder as
    // REG_SZ.
    SetText(L"SlideshowDirectoryPath1", L"c29tZXdoZXJlIGVsc2U=");
    exporter.ConfigureLockScreen();
    const auto folder = Read(L"SlideshowDirectoryPath1");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->first, REG_SZ);
    const std::wstring text(reinterpret_cast<const wchar_t*>(folder->second.data()));
    EXPECT_EQ(text, QvPlatform::Utf8ToWide(ImageExporter::EncodeSlideshowFolder(lockFolder().wstring())));
}

TEST(ImageExporterEncoding, FolderEncodingIsBase64)
{
    // The lengths 0 to 3 cover every padding case. "f" is 0x66 = 011001|10, padded to 100000,
    // which gives indexes 25 and 32, "Zg", followed by "==".
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"", ""}, {L"f", "Zg=="}, {L"fo", "Zm8="}, {L"foo", "Zm9v"}, {L"/tmp/a", "L3RtcC9h"}};
    for (const auto& [folder, encoded] : cases)
        EXPECT_EQ(ImageExporter::EncodeSlideshowFolder(folder), encoded);
}

} // namespace
