// What the image renderer tests share: a target to draw into, pictures
// written to a temporary folder, image parts placed as a case says, and pixel
// probes.
#pragma once

#include "Common/render/D2DImageRenderer.h"
#include "Lib/model/ImagePart.h"
#include "Platform/Gfx/Drawing.h"
#include "PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace QvTest {

// BSIZE and BALIGN of an image content; none leaves a value unset.
struct Placement {
    Placement(std::optional<std::int32_t> mode = {}, std::optional<std::int32_t> horizontal = {},
              std::optional<std::int32_t> vertical = {}, std::int32_t blur = 0)
        : mode(mode), horizontal(horizontal), vertical(vertical), blur(blur)
    {
    }

    std::optional<std::int32_t> mode;
    std::optional<std::int32_t> horizontal; // 0 centre, 1 left, 2 right
    std::optional<std::int32_t> vertical;   // 0 centre, 1 top, 2 bottom
    std::int32_t blur;
};

inline ImagePart PartShowing(const std::filesystem::path& file, const Placement& placement = {})
{
    auto content = std::make_shared<QvLib::ContentObjectImage>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(file.string().c_str())));
    ImagePosition& position = content->GetImageLayout().GetPosition();
    if (placement.mode) position.SetSizeMode(*placement.mode, true);
    position.SetAlignment(placement.horizontal.value_or(0), placement.horizontal.has_value(),
                          placement.vertical.value_or(0), placement.vertical.has_value());
    if (placement.blur) content->GetImageLayout().SetBlurDeviation(std::make_shared<QvLib::Number>(placement.blur));
    return ImagePart(content);
}

// A renderer with its imaging utility, drawing into a transparent target.
class ImageRendererFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(factory->CreateRenderTarget({width, height}, dpi, &target), S_OK);
        renderer.SetWicUtility(&wic);
        renderer.SetScreenSize({1000, 500});
    }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) const
    {
        WriteFile(dir / name, bytes);
        return dir / name;
    }

    // Draws the part once into a cleared target and returns the pixels.
    QvGfx::Bitmap Draw(ImagePart& part, const QvGfx::RectF& dest, std::optional<QvGfx::RectF> reference = {},
                       QvGfx::BitmapRenderTarget* gifTarget = nullptr, const CStringW& key = L"object")
    {
        target->BeginDraw();
        target->Clear({0, 0, 0, 0});
        bool isStatic = true;
        const int pass = 0;
        renderer.RenderImage(&part, dest, reference.value_or(dest), 0, &pass, &isStatic, key, target.get(), gifTarget);
        EXPECT_EQ(target->EndDraw(), S_OK);
        return target->ReadPixels();
    }

    std::uint32_t width = 100;
    std::uint32_t height = 100;
    float dpi = 96;
    TempDir dir;
    WicUtility wic;
    std::shared_ptr<QvGfx::Factory> factory = QvGfx::Factory::Create();
    std::shared_ptr<QvGfx::BitmapRenderTarget> target;
    QvCommon::D2DImageRenderer renderer;
};

} // namespace QvTest
