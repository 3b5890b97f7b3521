// What the text renderer's tests share: a renderer over the Liberation fonts
// with a brush source, documents built from runs, and targets whose ink is
// probed by colour.
#pragma once

#include "Common/render/D2DTextRenderer.h"
#include "Lib/model/TextDocument.h"
#include "Platform/Gfx/Drawing.h"

#include "Lib/model/ObjectTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TextFonts.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace QvTest {

// Opaque solid brushes of the colours asked for.
class BrushSource : public QvCommon::IDirect2DRenderer {
public:
    std::shared_ptr<QvGfx::SolidColorBrush> GetBrush(COLORREF color, QvGfx::RenderTarget*) override
    {
        const auto channel = [color](int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; };
        return std::make_shared<QvGfx::SolidColorBrush>(QvGfx::ColorF{channel(0), channel(8), channel(16), 1});
    }
};

// A run of the face at the size (LOGFONT height, tenths of the unit the
// scale converts).
inline std::unique_ptr<QvLib::TextRun> TextRunOf(const std::wstring& text, int size = 24,
                                           const wchar_t* face = L"Liberation Sans")
{
    auto run = std::make_unique<QvLib::TextRun>();
    run->SetText(text.c_str());
    run->font.lfHeight = size;
    run->SetFaceName(face);
    return run;
}

inline std::shared_ptr<QvLib::TextParagraph> Paragraph(std::unique_ptr<QvLib::TextRun> run)
{
    auto paragraph = std::make_shared<QvLib::TextParagraph>();
    paragraph->AddRun(std::move(run));
    return paragraph;
}

// The box of the pixels that pass the test; empty (right < left) without any.
struct InkBox {
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;
    int pixels = 0;
    bool Empty() const { return pixels == 0; }
};

inline InkBox FindInk(const QvGfx::Bitmap& bitmap, const std::function<bool(std::uint32_t)>& test)
{
    InkBox box;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            if (!test(bitmap.At(x, y))) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
            ++box.pixels;
        }
    return box;
}

// Mostly of one channel: red, green or blue ink (premultiplied BGRA).
inline std::function<bool(std::uint32_t)> Mostly(int shift)
{
    return [shift](std::uint32_t pixel) {
        const int alpha = static_cast<int>(pixel >> 24);
        const int value = static_cast<int>((pixel >> shift) & 0xFF);
        int others = 0;
        for (int s : {0, 8, 16})
            if (s != shift) others = std::max(others, static_cast<int>((pixel >> s) & 0xFF));
        return alpha > 128 && value > 128 && others < 64;
    };
}
constexpr int kRed = 16;
constexpr int kGreen = 8;
constexpr int kBlue = 0;
// Dark and opaque: black ink.
inline bool Black(std::uint32_t pixel)
{
    return (pixel >> 24) > 128 && (pixel & 0xFF) < 64 && ((pixel >> 8) & 0xFF) < 64 && ((pixel >> 16) & 0xFF) < 64;
}

class TextRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
        ScopedEnv fonts("FONTCONFIG_FILE", LiberationFontConfig().string());
        ASSERT_EQ(renderer.CreateDeviceIndependentResources(), S_OK);
        renderer.SetRenderer(&brushes);
    }

    std::shared_ptr<QvGfx::BitmapRenderTarget> Target(unsigned width, unsigned height, float dpi = 96)
    {
        std::shared_ptr<QvGfx::BitmapRenderTarget> target;
        EXPECT_EQ(drawing->CreateRenderTarget(QvGfx::SizeU{width, height}, dpi, &target), S_OK);
        return target;
    }
    // Draws the document at the origin and answers the pixels.
    QvGfx::Bitmap Draw(QvLib::TextDocument& document, POINT origin, unsigned width = 400, unsigned height = 200,
                       const CStringW* key = nullptr)
    {
        const auto target = Target(width, height);
        target->BeginDraw();
        renderer.DrawDocument(&document, &origin, target.get(), key);
        EXPECT_EQ(target->EndDraw(), S_OK);
        return target->ReadPixels();
    }

    BrushSource brushes;
    QvCommon::D2DTextRenderer renderer;
    std::shared_ptr<QvGfx::Factory> drawing = QvGfx::Factory::Create();
};

// A slide window whose uniform scale is the given one.
inline FakeSlideWindow WindowAt(double scale)
{
    FakeSlideWindow window;
    window.scaleX = scale;
    window.scaleY = scale;
    return window;
}

// Liberation Sans: a line is 1.149 times the size high.
constexpr float kLineFactor = 1.149f;
// The scale at which a run of size 24 is 20 DIPs.
constexpr double kScale20 = 1.0 / 9;

} // namespace QvTest
