// The engines' video in child windows over the main window: a DirectShow
// medium fills the object's rectangle (no bars for a 4:3 clip in a wide
// rectangle), the slide shows around it, and the window follows
// UpdatePositions; a WMP host shows its status in white on black until its
// video plays.
#include "Common/media/PlayMultiMediaDirectShow.h"
#include "Common/media/WmpManager.h"

#include "EngineNoticeFixture.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "../../../Platform/Ui/gui/GtkTest.h"
#include "support/SolidBackBuffer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>

namespace {

using QvTest::MediaFields;

constexpr unsigned kSlide = 0x0000FFu;

// GTK's start and loop as the window layer's tests run them.
struct Gtk : QvTest::GtkTest {
    using GtkTest::PumpUntil;
    using GtkTest::SetUpTestSuite;
};

class MediaVideo : public QvTest::MediaEngineTest {
protected:
    static void SetUpTestSuite()
    {
        Gtk::SetUpTestSuite();
        s_display = gtk_init_check(nullptr, nullptr);
        MediaEngineTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_display) << "no display";
        QvTest::MessageRecorder::Register();
        QvTest::MessageRecorder::Instance().Reset();
        ASSERT_TRUE(s_media->Ready());
        QvPlatform::UseGtkWindows();
        m_window = QvTest::CreateRecordingWindow(RECT{0, 0, 800, 400}, WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE);
        m_windows.push_back(m_window);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(m_window))); }));
        ASSERT_TRUE(QvTest::PresentSolidBackBuffer(m_window, 800, 400, kSlide));
    }
    void TearDown() override
    {
        m_engine.reset();
        m_objects.clear();
        for (HWND w : m_windows)
            if (IsWindow(w)) DestroyWindow(w);
        QvPlatform::SetWindowFactory({});
        PumpUntil([] { return !g_main_context_iteration(nullptr, FALSE); });
        QvTest::PumpWaiting();
        QvTest::MessageRecorder::Instance().Reset();
    }

    static bool PumpUntil(const std::function<bool()>& done) { return Gtk::PumpUntil(done); }

    unsigned Pixel(int x, int y) const
    {
        return QvTest::WindowPixel(gtk_widget_get_window(GTK_WIDGET(QvPlatform::GtkWindowOf(m_window))), x, y);
    }
    static bool IsRed(unsigned rgb) { return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60; }
    bool ShowsRed(std::initializer_list<std::pair<int, int>> points)
    {
        return PumpUntil([&] {
            QvTest::PumpWaiting(); // the main window's messages, the engine's notices among them
            for (const auto& [x, y] : points)
                if (!IsRed(Pixel(x, y))) return false;
            return true;
        });
    }

    static inline bool s_display = false;
};

TEST_F(MediaVideo, ADirectShowClipFillsAWideRectangleWithoutBarsAndFollowsItsObject)
{
    m_engine = std::make_unique<CPlayMultiMediaDirectShow>(nullptr);
    // The main window hands its notices to the engine, which starts the
    // medium once it has prerolled.
    QvTest::MessageRecorder::Instance().React(QvCommon::QV_DIRECTSHOW_NOTIFICATION, [this](HWND w, WPARAM wParam, LPARAM lParam) {
        m_engine->IsFinished(w, wParam, lParam);
        return LRESULT{0};
    });
    // The red clip is 320 x 240; the rectangle is 600 x 200.
    QvCommon::Object& object = Medium({Clip().wstring(), QvCommon::kMediaLoop});
    QvTest::Place(object, 100, 50, 700, 250);
    m_engine->Play(m_window, &object);
    auto* ds = static_cast<CPlayMultiMediaDirectShow*>(m_engine.get());
    ASSERT_EQ(ds->Objects().size(), 1u);
    ASSERT_NE(ds->Objects().front()->Window(), nullptr);
    EXPECT_TRUE(ShowsRed({{400, 150}, {104, 150}, {696, 150}, {400, 53}, {400, 247}}))
        << std::hex << Pixel(400, 150) << " " << Pixel(104, 150) << " " << Pixel(696, 150) << " " << Pixel(400, 53);
    EXPECT_EQ(Pixel(96, 150), kSlide);
    EXPECT_EQ(Pixel(704, 150), kSlide);

    QvTest::Place(object, 200, 100, 500, 300);
    m_engine->UpdatePositions();
    EXPECT_TRUE(ShowsRed({{204, 104}, {496, 296}}));
    EXPECT_TRUE(PumpUntil([&] { return Pixel(150, 150) == kSlide && Pixel(600, 150) == kSlide; }));
}

TEST_F(MediaVideo, AWmpHostShowsItsStatusInWhiteOnBlackUntilItsVideoPlays)
{
    m_engine = std::make_unique<QvCommon::CWmpManager>();
    auto* wmp = static_cast<QvCommon::CWmpManager*>(m_engine.get());
    QvCommon::Object& missing = Medium({Missing().wstring(), QvCommon::kMediaPlayOnce, true});
    QvTest::Place(missing, 100, 50, 420, 290);
    m_engine->Play(m_window, &missing);
    ASSERT_EQ(wmp->Hosts().size(), 1u);
    EXPECT_EQ(wmp->Hosts().front()->StatusText(), L"Error");
    // The text stands at the left edge, its foot 20 pixels above the bottom.
    const auto whiteInTextLine = [&] {
        for (int y = 290 - 20 - 20; y < 290 - 20; ++y)
            for (int x = 100; x < 140; ++x)
                if (Pixel(x, y) == 0xFFFFFFu) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil([&] { return Pixel(300, 100) == 0 && whiteInTextLine(); }))
        << std::hex << Pixel(300, 100);
    EXPECT_EQ(Pixel(96, 150), kSlide);
    m_engine->CloseAll();

    QvCommon::Object& clip = Medium({Clip().wstring(), QvCommon::kMediaLoop, true});
    QvTest::Place(clip, 100, 50, 420, 290);
    m_engine->Play(m_window, &clip);
    EXPECT_TRUE(PumpUntil([&] {
        QvTest::PumpWaiting(); // the host drains its player on the window messages
        return IsRed(Pixel(260, 170));
    })) << std::hex << Pixel(260, 170);
}

} // namespace
