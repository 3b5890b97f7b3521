// What starting a slide costs against drawing one frame of it, on a
// 1920 x 1080 slide with a headline, a clock, an RSS ticker fed by a local
// file of 20 items, an XML widget showing a headline of a local feed and an
// 800 x 600 picture. Both report milliseconds ("ms"); the start also reports
// its multiple of the frame ("per_frame") and what it read: the ticker's
// items ("ticker_items") and the widget's text ("widget_chars"). Goal: a
// start within 100 ms.
//
// The start is cold: every round reads the channel anew (not timed), then
// times the play list's preparation (the parts linked, the feed and the
// widget's data read), SlideHelper::GoSlide without a transition (the
// display build, the coordinate layout with text measuring, the object
// preparation, the tickers' first step, the renderer's cache reset and the
// image preload) and the slide's first frame.

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WicUtility.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/SlideHelper.h"
#include "Platform/Win/Messages.h"
#include "Utils/PlayerSettingsManager.h"

#include "FillBaseline.h"
#include "Common/render/fixtures/ImageFixtures.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/XmlWidgetObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double g_frameNs = 0;
using QvBench::NsPerIteration;

// The channel, its feed and settings in a folder of their own, removed at
// exit, with the slide laid out for a full-HD window.
class Scene {
public:
    Scene()
    {
        char pattern[] = "/tmp/qvbench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        m_folder = pattern;
        std::string items;
        for (int i = 0; i < 20; ++i)
            items += "<item><title>Headline number " + std::to_string(i) + " of the day</title></item>";
        Write("feed.rss", "<rss><channel>" + items + "</channel></rss>");
        Write("widget.xml", "<rss><channel><item><title>Lunch is served in the east wing</title></item>"
                            "<item><title>The car park closes at nine</title></item></channel></rss>");
        Write("photo.png", QvTest::MakePng(800, 600, std::vector<std::uint32_t>(800 * 600, 0xFF3070B0u)));
        // Font sizes count tenths of the slide's design scale: 30 is 90
        // pixels high on this 1920-pixel slide.
        Write("main.chn", "CHNL 1002\r\n"
                          "SLIDE \"news\" "
                          "WIDGET_XML_BEGIN WIDGET_NAME \"notices\" XML_FEED \"widget.xml\" "
                          "XML_ROOT_ELEMENT \"/rss/channel/item\" "
                          "XML_MAPPING \"title\" \"headline\" SHOWED_ELEMENTS 1 DURATION 10 MAX_ELEMENTS 20 "
                          "WIDGET_XML_END "
                          "OBJECT_BEGIN \"headline\" TEXT \"Welcome to the lobby: today's programme\" "
                          "FONT \"Liberation Sans\" 30 APEN 255 255 255 "
                          "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END "
                          "OBJECT_BEGIN \"clock\" CLOCK_FORMAT \"HH:mm:ss\" FONT \"Liberation Sans\" 20 "
                          "APEN 255 255 0 RECTANGLE \"clock\" 4400 1600 6200 2400 OBJECT_END "
                          "OBJECT_BEGIN \"notice\" USE_WIDGET \"notices\" XML_OFFSET 0 "
                          "XML_ELEMENT_EXTTEXT \"headline\" FONT \"Liberation Sans\" 15 APEN 255 255 255 "
                          "RECTANGLE \"notice\" 200 1600 4200 2400 OBJECT_END "
                          "OBJECT_BEGIN \"photo\" BIMAGE \"photo.png\" RECTANGLE \"photo\" 4400 2600 6200 4000 "
                          "OBJECT_END "
                          "OBJECT_BEGIN \"ticker\" TICKER \"feed.rss\" "
                          "TICKER_DIRECTION \"RightLeft\" FONT \"Liberation Sans\" 15 APEN 255 255 255 "
                          "COLOR 0 0 128 TYPE 0 RECTANGLE \"ticker\" 0 4200 6400 4800 OBJECT_END "
                          "COLOR 20 20 20 TYPE 0 END");

        m_helper.SetServices(nullptr, &m_settings);
        m_channelPath = (m_folder / "main.chn").string();
        ReadChannel();
        PrepareSlide();

        m_renderer.SetWicUtility(&m_wic);
        if (FAILED(m_renderer.Initialize())) throw std::runtime_error("renderer");
        m_coordinates.SetContext(&m_window, nullptr);

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = L"QvBenchSlideStart";
        RegisterClassW(&windowClass);
        m_services.window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            nullptr, nullptr);
        m_services.functions = &m_functions;
        m_services.coordinates = &m_coordinates;
        m_services.renderer = &m_renderer;
        m_services.imaging = &m_wic;
    }
    ~Scene()
    {
        DestroyWindow(m_services.window);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // Reads the channel anew: a slide that was never prepared nor laid out.
    void ReadChannel()
    {
        m_channel = m_helper.MakeChannelModel();
        ChannelReadSet read;
        m_helper.ReadSlides(*m_channel, m_channelPath.c_str(), read, false);
        m_helper.CheckForSlideAndInsertSubchannels(0, *m_channel, read, false);
    }

    // The play list's preparation: the parts linked, the feeds read.
    void PrepareSlide()
    {
        m_helper.PreparePlayList(m_channel.get(), false, 0, &m_functions);
        m_functions.SetChannel(m_channel.get());
        m_slide = m_channel->GetPlayList().at(0);
        m_window.FitSlideToRect({0, 0, kWidth, kHeight}, m_slide.get());
        m_channel->SetObjectsRepaintTarget(&m_window, nullptr);
    }

    void Start()
    {
        m_helper.GoSlide(m_services, m_slide, nullptr, m_channel.get(), true);
    }

    void DrawFrame()
    {
        benchmark::DoNotOptimize(
            m_renderer.RenderSlideToWicBitmap(m_slide, m_channel.get(), {0, 0, kWidth, kHeight}, &m_window));
    }

    // The feed items the slide's tickers hold and the length of the widget
    // texts it shows.
    std::size_t TickerItems() const
    {
        std::size_t items = 0;
        for (const auto& object : m_slide->GetDisplayObjects())
            if (object && object->GetTickerInstance()) items += object->GetTickerInstance()->GetItems().size();
        return items;
    }
    std::size_t WidgetChars() const
    {
        std::size_t chars = 0;
        for (const auto& object : m_slide->GetDisplayObjects())
            if (object && object->GetXmlWidgetObject())
                chars += static_cast<std::size_t>(object->GetXmlWidgetObject()->GetTextValue().GetLength());
        return chars;
    }

    // Drops the posted repaints, so that the queue does not grow.
    static void DrainMessages()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

private:
    void Write(const char* name, const std::string& text) { std::ofstream(m_folder / name) << text; }

    std::filesystem::path m_folder;
    std::string m_channelPath;
    QvUtils::PlayerSettingsManager m_settings{(std::filesystem::temp_directory_path() / "qvbench.ini").wstring()};
    SlideHelper m_helper;
    std::unique_ptr<ChannelModel> m_channel;
    std::shared_ptr<QvCommon::Slide> m_slide;
    QvLib::FunctionProcessor m_functions;
    WicUtility m_wic;
    QvCommon::Direct2DRenderer m_renderer{kWidth, kHeight, 96.0F, std::make_unique<QvCommon::D2DImageRenderer>(),
                                          std::make_unique<QvCommon::D2DTextRenderer>()};
    QvCommon::CSlideWindowInfo m_window;
    QvLib::DynamicCoordinateManager m_coordinates;
    SlideStartServices m_services;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void FrameOfTheSlide(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.Start();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.DrawFrame();
    g_frameNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    state.counters["ms"] = g_frameNs / 1e6;
}

void ColdStartOfTheSlide(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state) {
        state.PauseTiming();
        scene.ReadChannel();
        Scene::DrainMessages();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        scene.PrepareSlide();
        scene.Start();
        scene.DrawFrame();
        timed += std::chrono::steady_clock::now() - start;
    }
    Scene::DrainMessages();
    const double ns = NsPerIteration(timed, state.iterations());
    state.counters["ms"] = ns / 1e6;
    if (g_frameNs > 0) state.counters["per_frame"] = ns / g_frameNs;
    state.counters["ticker_items"] = static_cast<double>(scene.TickerItems());
    state.counters["widget_chars"] = static_cast<double>(scene.WidgetChars());
}

} // namespace

BENCHMARK(FrameOfTheSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(ColdStartOfTheSlide)->Unit(benchmark::kMillisecond);
