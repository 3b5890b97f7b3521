// What exporting one slide as a desktop picture costs: the export thread
// copies the channel, lays the slide out, draws it at 1920 x 1080, encodes
// the JPEG and replaces the picture. The slide shows a gradient, three
// bordered shapes and a text, and no photo, so no picture is decoded.
// Reported as a multiple of one plain Cairo fill of the same size
// ("per_fill"); goal: at most 500.

#include "BenchGoal.h"
#include "FillBaseline.h"
#include "SlideBenchSupport.h"

#include "Common/render/ImageExporter.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/TextObject.h"
#include "Utils/PlayerSettingsManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

BENCHMARK(QvBench::PlainFill)->Unit(benchmark::kMillisecond);

std::shared_ptr<QvCommon::Slide> DesktopSlide()
{
    auto slide = QvBench::SlideWithShapes();
    slide->SetName(L"Welcome");
    slide->SetDesktopBackgroundImage(true);
    auto title = QvBench::Shape(L"title", 100, 80, 1220, 400);
    title->GetDesignManager()->EnsureOwnDesign().GetStyle().face = L"Liberation Sans";
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetText(L"Welcome to the spring fair");
    title->SetTextObject(std::move(text));
    title->LinkParts();
    slide->GetDisplayObjects().push_back(title);
    return slide;
}

void ExportOneSlide(benchmark::State& state)
{
    const std::filesystem::path root = QvBench::Files().Folder() / "export";
    std::filesystem::create_directories(root);
    QvUtils::PlayerSettingsManager settings((root / "Quorvan.ini").wstring());
    QvUtils::PlayerSectionRecord record = settings.GetPlayerSectionSettings().GetBase();
    record.EnableDesktopBackgroundImages = true;
    record.DesktopBackgroundImagesLocation = (root / "desktop").wstring();
    settings.GetPlayerSectionSettings().SetBase(record);
    QvCommon::HeadlessDesktop desktop(SIZE{QvBench::kWidth, QvBench::kHeight});
    QvCommon::NullWallpaper wallpaper;
    QvCommon::ImageExporter exporter(&settings, &desktop, &wallpaper);
    ChannelModel channel;
    channel.AddSlide(DesktopSlide());

    const auto exportOnce = [&] {
        if (!exporter.Start(channel)) throw std::runtime_error("export");
        exporter.Wait();
    };
    exportOnce();
    if (!std::filesystem::exists(root / "desktop" / "Welcome.jpg")) throw std::runtime_error("no picture");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        exportOnce();
    QvBench::Report(state, QvBench::NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()));
    if (QvBench::g_fillNs > 0) QvBench::ReportGoal(state, "per_fill", state.counters["per_fill"], 500);
}
BENCHMARK(ExportOneSlide)->Unit(benchmark::kMillisecond);

} // namespace
