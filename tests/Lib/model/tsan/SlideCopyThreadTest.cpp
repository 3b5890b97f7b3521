// A deep slide copy handed to another thread, as the picture exporter gets
// one, while the player goes on changing the values of the source slide.
#include "Lib/model/Design.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/Slide.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace QvLib;

namespace {

std::shared_ptr<NumberVariable> NumberValue(const wchar_t* name, int value)
{
    return std::make_shared<NumberVariable>(name, std::make_shared<Number>(value));
}

} // namespace

// The copy holds none of the source's values: the thread that writes the
// copy and reads its SECONDS never touches what the other thread changes, so
// ThreadSanitizer has no race to report, and the copy keeps its values.
TEST(SlideCopyThreads, DeepCopyIsUsedWhileTheSourceChanges)
{
    CSlide source;
    const auto seconds = NumberValue(L"time", 30);
    source.SetSeconds(seconds);
    const auto width = NumberValue(L"width", 1920);
    source.GetViewSize().width = width;
    const auto designSize = NumberValue(L"size", 40);
    auto design = std::make_shared<DesignObject>();
    design->GetStyle().size = designSize;
    source.AddDesign(design);
    const auto objectSize = NumberValue(L"objectSize", 20);
    const auto blur = NumberValue(L"blur", 3);
    auto object = std::make_shared<QvCommon::Object>();
    object->SetName(L"picture");
    object->GetOwnDesign()->GetStyle().size = objectSize;
    auto image = std::make_shared<ContentObjectImage>();
    image->GetImageLayout().SetBlurDeviation(blur);
    object->SetImagePart(std::make_unique<ImagePart>(image));
    source.AddObjectToBuildTree(object);

    const std::unique_ptr<CSlide> copy = source.CloneSlide(CopyMode::Deep);

    constexpr int kRounds = 500;
    std::latch started(2);
    int wrongSeconds = 0;
    std::thread exporter([&] {
        started.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            std::wostringstream out;
            copy->Write(out, 1, false, nullptr);
            if (copy->GetSeconds() != 30) ++wrongSeconds;
        }
    });
    started.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i)
        for (const auto& value : {seconds, width, designSize, objectSize, blur})
            value->SetValue(std::make_shared<Number>(i));
    exporter.join();

    EXPECT_EQ(wrongSeconds, 0);
    EXPECT_EQ(source.GetSeconds(), kRounds - 1);
}
