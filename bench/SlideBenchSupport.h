// What the slide benchmarks share: a folder of generated pictures, slide
// objects placed and filled in a line, and a presenter of a 1920 x 1080
// screen that shows nothing.
#pragma once

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Lib/model/Design.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/ShapedObject.h"
#include "Platform/Gfx/JpegWriter.h"

#include "Common/render/fixtures/ImageFixtures.h"
#include "Lib/model/ObjectTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace QvBench {

// The screen size every default here assumes: ScreenPresenter and ScreenRenderer take it unless
// given another, and the slide builders' places fit it when f is 1.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A folder of its own for the pictures, removed at exit.
class Pictures {
public:
    Pictures()
    {
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array;
        // it creates the folder with a unique name, and failure throws.
        char pattern[] = "/tmp/qvbench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        m_folder = pattern;
    }
    ~Pictures()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    const std::filesystem::path& Folder() const { return m_folder; }

    // A photo-like picture: smooth gradients with some texture.
    std::filesystem::path Photo(int width, int height)
    {
        QvGfx::Bitmap pixels(width, height);
        // Red rises with x and green with y, while the low byte of x ^ y adds the texture; for
        // example, on a 4000-pixel width, x = 2000 gives red 2000 * 255 / 4000 = 127.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.At(x, y) = QvGfx::PremultipliedPixel(static_cast<std::uint8_t>(x * 255 / width),
                                                            static_cast<std::uint8_t>(y * 255 / height),
                                                            static_cast<std::uint8_t>((x ^ y) & 0xFF), 255);
        // The name depends only on the width, so two photos of the same width share one path, and
        // the later call writes over the earlier file.
        const auto path = m_folder / ("photo" + std::to_string(width) + ".jpg");
        if (FAILED(QvGfx::WriteJpegFile(path.string(), pixels, 0.9f))) throw std::runtime_error("photo");
        return path;
    }

    // A 200 x 150 GIF of four frames, each redrawing its middle; with
    // disposal 3 each frame is taken back before the next.
    std::filesystem::path Gif(const std::string& name, int disposal)
    {
        QvTest::GifPicture picture;
        picture.width = 200;
        picture.height = 150;
        for (int i = 0; i < 4; ++i) {
            QvTest::GifFrameSpec frame;
            // Each frame starts 10 pixels further right: left edges 20, 30, 40 and 50. At 140
            // wide, the last frame ends at 190, inside the 200-pixel picture, and 20 + 110 = 130
            // stays inside its 150-pixel height.
            frame.left = 20 + 10 * i;
            frame.top = 20;
            frame.width = 140;
            frame.height = 110;
            frame.delay = 10;
            frame.disposal = disposal;
            // Every pixel of a frame gets one palette index, 1 + i % 3, so the four frames use 1,
            // 2, 3 and 1; the count 140 * 110 = 15400 is multiplied as size_t.
            frame.indexes.assign(static_cast<std::size_t>(frame.width) * frame.height,
                                 static_cast<std::uint8_t>(1 + i % 3));
            picture.frames.push_back(frame);
        }
        const auto path = m_folder / name;
        // Binary mode writes the GIF bytes unchanged.
        std::ofstream(path, std::ios::binary) << QvTest::MakeGif(picture);
        return path;
    }

private:
    std::filesystem::path m_folder;
};

inline Pictures& Files()
{
    // The pictures live in one folder, made on the first call; it is removed with all its files
    // when this static is destroyed at program exit.
    static Pictures pictures;
    return pictures;
}

inline std::shared_ptr<QvLib::ColorWithAlpha> Color(BYTE r, BYTE g, BYTE b)
{
    return std::make_shared<QvLib::ColorWithAlpha>(r, g, b, 255);
}

// Replaces the object's image part with a new one showing the file in the given size mode. A blur
// of 0 sets no blur deviation. The returned pointer is owned by the object and stays valid while
// the object keeps this part.
inline ImagePart* ShowPicture(QvCommon::ObjectBase& object, const std::filesystem::path& file, std::int32_t mode,
                       std::int32_t blur = 0)
{
    auto content = std::make_shared<QvLib::ContentObjectImage>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(file.string().c_str())));
    content->GetImageLayout().GetPosition().SetSizeMode(mode, true);
    if (blur) content->GetImageLayout().SetBlurDeviation(std::make_shared<QvLib::Number>(blur));
    object.SetImagePart(std::make_unique<ImagePart>(content));
    return object.GetImagePart();
}

inline std::shared_ptr<QvCommon::Object> Shape(const wchar_t* name, int left, int top, int right, int bottom)
{
    auto object = std::make_shared<QvCommon::Object>();
    object->SetName(name);
    object->SetShape(QvCommon::SHAPE_ROUNDRECT);
    QvTest::Place(*object, left, top, right, bottom);
    return object;
}

class ScreenPresenter final : public QvCommon::IFramePresenter {
public:
    ScreenPresenter(int width = kWidth, int height = kHeight) : m_size{width, height} {}
    SIZE GetClientSize() const override { return m_size; }
    float GetDpi() const override { return 96; }
    // Frames are accepted and dropped without copying, so a benchmark times the drawing alone.
    HRESULT Present(const QvGfx::DeviceBitmap&, const RECT*) override { return S_OK; }
    void InvalidateAll() override {}

private:
    SIZE m_size;
};

// The renderer of a window of the size (1920 x 1080 unless given) with real
// pictures and text.
struct ScreenRenderer {
    // The renderer is declared after wic, presenter and window, so it is built after them and
    // destroyed before them, and never outlives the objects it is handed.
    explicit ScreenRenderer(int width = kWidth, int height = kHeight) : width(width), height(height), presenter(width, height)
    {
        auto images = std::make_unique<QvCommon::D2DImageRenderer>();
        // The image renderer learns the screen size before it is moved into the Direct2DRenderer.
        images->SetScreenSize({width, height});
        renderer = std::make_unique<QvCommon::Direct2DRenderer>(&presenter, std::move(images),
                                                                std::make_unique<QvCommon::D2DTextRenderer>());
        renderer->SetWicUtility(&wic);
        if (FAILED(renderer->Initialize())) throw std::runtime_error("renderer");
    }

    // DrawFrame needs Prepare first, since target stays null until Prepare sets it.
    void Prepare(const std::shared_ptr<QvCommon::Slide>& slide)
    {
        renderer->PreloadSlideImages(slide);
        if (FAILED(renderer->CreateDeviceResources())) throw std::runtime_error("device resources");
        // target is a raw pointer; the renderer owns the render target it points at.
        target = renderer->GetRenderTarget().get();
    }

    // One whole frame; the GIF is due, so it composes its next frame.
    void DrawFrame(const std::shared_ptr<QvCommon::Slide>& slide, const std::filesystem::path& gif,
                   int pass = QvCommon::kPassAll, const QvGfx::RectF* clip = nullptr)
    {
        // When wic does not yet know this GIF, the lookup returns empty, and the frame is drawn
        // without marking it.
        if (const auto animated = wic.FindAnimatedGif(CStringW(gif.string().c_str()))) animated->state = 1;
        target->BeginDraw();
        // A null clip and the full width-by-height bounds draw the whole screen; pass selects what
        // is drawn.
        renderer->RenderSlide(slide, nullptr, clip,
                              {0, 0, static_cast<float>(width), static_cast<float>(height)}, &window, pass, target);
        if (FAILED(target->EndDraw())) throw std::runtime_error("frame");
    }

    int width;
    int height;
    WicUtility wic;
    ScreenPresenter presenter;
    QvTest::FakeSlideWindow window;
    std::unique_ptr<QvCommon::Direct2DRenderer> renderer;
    QvGfx::BitmapRenderTarget* target = nullptr;
};

// A gradient background and three bordered shapes on the right; f times
// the places of a 1920 x 1080 screen.
inline std::shared_ptr<QvCommon::Slide> SlideWithShapes(int f = 1)
{
    auto slide = std::make_shared<QvCommon::Slide>();
    FillSpec& background =
        slide->GetSlideObject()->GetDesignManager()->EnsureOwnDesign().EnsureFill(QvLib::OBJECT_STATE_NORMAL);
    background.SetType(1); // top to bottom
    background.GetColors() = {Color(20, 40, 120), Color(200, 220, 255)};
    for (int i = 0; i < 3; ++i) {
        // At f = 1 the three shapes span 1320..1860 across and 60..340, 380..660 and 700..980
        // down; at f = 2 every value doubles, e.g. 2640..3720, for a 3840 x 2160 screen.
        auto shape = Shape(L"shape", 1320 * f, (60 + 320 * i) * f, 1860 * f, (340 + 320 * i) * f);
        QvLib::DesignObject& design = shape->GetDesignManager()->EnsureOwnDesign();
        FillSpec& fill = design.EnsureFill(QvLib::OBJECT_STATE_NORMAL);
        fill.SetType(FILL_PLAIN);
        fill.GetColors() = {Color(250, 250, 240)};
        design.GetBorder().kind = 1;
        // The border thickness scales with f, like the places.
        design.GetBorder().thickness = 6 * f;
        design.GetBorder().pen = MakeSharedColor(40, 40, 40);
        slide->GetDisplayObjects().push_back(shape);
    }
    return slide;
}

// The slide with shapes, a 4000 x 3000 photo fitted into the left two
// thirds and an animated GIF; f times the places of a 1920 x 1080 screen.
inline std::shared_ptr<QvCommon::Slide> TypicalSlide(const std::filesystem::path& gif, int f = 1)
{
    auto slide = SlideWithShapes(f);
    // At f = 1 the photo's box is 1200 x 960, and the 4000 x 3000 picture must be fitted into it.
    auto photo = Shape(L"photo", 60 * f, 60 * f, 1260 * f, 1020 * f);
    // Each call writes a new 4000 x 3000 JPEG, so every TypicalSlide pays for encoding it.
    ShowPicture(*photo, Files().Photo(4000, 3000), IMAGE_FIT);
    slide->GetDisplayObjects().push_back(photo);
    // The box is 200 x 150 at f = 1, the size of the GIF that Gif makes, and it lies within the
    // third shape's area of 1320..1860 by 700..980.
    auto animation = Shape(L"gif", 1320 * f, 700 * f, 1520 * f, 850 * f);
    ShowPicture(*animation, gif, IMAGE_STRETCH);
    slide->GetDisplayObjects().push_back(animation);
    return slide;
}

} // namespace QvBench
