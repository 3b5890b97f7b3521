/*
 * Works out where the slide area sits in the player window or in an exported picture, and the
 * scales from design units to DIPs and from DIPs to pixels. FitSlideToRect does most of the work:
 * it takes off the toolbar band and fits the aspect ratio, using the slide's RATIO or else the
 * settings. It then centres the area, stores the pixel rectangle under the geometry lock, and
 * derives the per-axis and uniform scales from the design size. Fitting reads the DPI scale that
 * is current at that moment, so UpdateDpiScale must come first or the scales go stale.
 * InvalidateSlideRect turns DIPs back into pixels under the same lock, so the repaint thread can
 * call it.
 */
#include "Common/render/SlideWindowInfo.h"

#include "Lib/model/Slide.h"
#include "Platform/Win/Window.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

bool g_bRenderAll = false;

namespace QvCommon {

namespace {

constexpr double kDipsPerInch = 96.0;
constexpr int kToolbarDips = 44;
// The design size when a slide gives none, and always for the uniform scale.
constexpr double kDesignWidth = 6400.0;
constexpr double kDesignHeight = 4800.0;

int ClampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// value x numerator / denominator truncated toward zero, computed in 64 bits
// so that a large ratio part can neither wrap nor overflow.
int MulDivClamped(std::int64_t value, int numerator, int denominator)
{
    // The product is formed in 64 bits before dividing: 1920 x 9 / 16 gives 1080, and a result
    // beyond int saturates at its limits.
    return ClampToInt(value * numerator / denominator);
}

struct AspectRatio {
    int width = 0;
    int height = 0;
};

// The slide's RATIO, else the settings' aspect ratio; none when neither has
// both parts positive.
std::optional<AspectRatio> RatioOf(const QvLib::CSlide* slide, const QvUtils::PlayerSettingsManager* settings)
{
    // A slide ratio counts only with both parts positive; otherwise HasAspectRatio alone decides
    // whether the settings' parts are used.
    if (slide && slide->GetRatioWidth() > 0 && slide->GetRatioHeight() > 0)
        return AspectRatio{slide->GetRatioWidth(), slide->GetRatioHeight()};
    if (settings && settings->GetGeneralSettingsManager().HasAspectRatio()) {
        const auto& general = settings->GetGeneralSettingsManager();
        return AspectRatio{general.GetAspectRatioWidth(), general.GetAspectRatioHeight()};
    }
    return std::nullopt;
}

// The design size: the slide's view size where it gives one, taken as
// unsigned as the view size always was.
std::pair<double, double> DesignSizeOf(const QvLib::CSlide* slide)
{
    auto part = [](const std::shared_ptr<QvLib::INumber>& value, double fallback) {
        // The value goes through uint32 first, so a negative view size part such as -1 becomes
        // 4294967295 design units.
        return value ? static_cast<double>(static_cast<std::uint32_t>(value->GetValue())) : fallback;
    };
    // A null slide uses the default design size of 6400 x 4800.
    if (!slide) return {kDesignWidth, kDesignHeight};
    const QvLib::ViewSize& view = slide->GetViewSize();
    return {part(view.width, kDesignWidth), part(view.height, kDesignHeight)};
}

} // namespace

std::optional<double> ParseXftDpi(std::string_view resources)
{
    constexpr std::string_view kName = "Xft.dpi";
    while (!resources.empty()) {
        // A last line without a newline has find return npos; the min clamps it, so that line
        // takes the rest and the loop ends.
        const std::size_t end = std::min(resources.find('\n'), resources.size());
        std::string_view line = resources.substr(0, end);
        resources.remove_prefix(std::min(end + 1, resources.size()));
        if (!line.starts_with(kName)) continue;
        line.remove_prefix(kName.size());
        const std::size_t colon = line.find_first_not_of(" \t");
        // Only blanks may stand between the name and the colon, so a line such as "Xft.dpiX: 1" is
        // skipped and later lines are still tried.
        if (colon == std::string_view::npos || line[colon] != ':') continue;
        line.remove_prefix(colon + 1);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), dpi);
        // from_chars reads a leading number and ignores what follows, so "Xft.dpi: 144" gives 144
        // and "96x" gives 96; zero, negative and infinite values make the loop go on to the next
        // line.
        if (error == std::errc() && dpi > 0 && std::isfinite(dpi)) return dpi;
    }
    return std::nullopt;
}

double XResourcesDpiSource::GetScreenDpi()
{
    // Each call opens its own display connection; if no display is available the result is 96.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return kDipsPerInch;
    const char* resources = XResourceManagerString(display);
    // The resource string belongs to the display, so it is parsed before XCloseDisplay.
    const std::optional<double> dpi = resources ? ParseXftDpi(resources) : std::nullopt;
    XCloseDisplay(display);
    return dpi.value_or(kDipsPerInch);
}

// ---- the player window ------------------------------------------------------------------------------

CSlideWindowInfo::CSlideWindowInfo(IWindowDamage* damage, IScreenDpiSource* dpiSource)
    : m_damage(damage), m_dpiSource(dpiSource)
{
}

bool CSlideWindowInfo::FitSlideToWindow(HWND window, const QvLib::CSlide* slide)
{
    // The window layer's client area is the whole window rectangle, seen
    // from the window's own origin.
    RECT client{};
    // When the lambda does not run, client keeps its all-zero value and the slide area comes out
    // empty.
    QvPlatform::WithLiveWindow(window, [&client](HWND__& live) {
        const RECT outer = live.GetScreenRect();
        client = {0, 0, outer.right - outer.left, outer.bottom - outer.top};
    });
    return FitSlideToRect(client, slide);
}

void CSlideWindowInfo::GetSlideOffset(int* x, int* y) const
{
    if (x) *x = m_slideRect.left;
    if (y) *y = m_slideRect.top;
}

void CSlideWindowInfo::UpdateDpiScale()
{
    XResourcesDpiSource xResources;
    IScreenDpiSource& source = m_dpiSource ? *m_dpiSource : xResources;
    // Single precision, as the scale always was.
    const float scale = static_cast<float>(source.GetScreenDpi()) / static_cast<float>(kDipsPerInch);
    std::lock_guard lock(m_geometryLock);
    m_dpiScaleX = m_dpiScaleY = scale;
}

bool CSlideWindowInfo::FitSlideToRect(const RECT& client, const QvLib::CSlide* slide)
{
    // The band is taken only from the height, and the area starts below it.
    const int band = GetToolbarBandHeight();
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    const int available = std::max(0, clientWidth);
    const int availableHeight = std::max(0, clientHeight - band);

    int width = available;
    int height = availableHeight;
    int left = client.left;
    int top = client.top + band;
    // Worked example: client 1600x1044 with a band of 44 gives availableHeight 1000; at 16:9,
    // fitted is 900, which is at most 1000, so height is 900 and top is 44 + (1044-900-44)/2 = 94.
    // At 4:3 with a 1920x1080 client and no band, fitted is 1440 > 1080, so width is 1440 and left
    // is 240.
    if (const std::optional<AspectRatio> ratio = RatioOf(slide, m_settings)) {
        const int fitted = MulDivClamped(available, ratio->height, ratio->width);
        if (fitted > availableHeight) { // the height limits: centred horizontally
            width = MulDivClamped(availableHeight, ratio->width, ratio->height);
            left = client.left + (clientWidth - width) / 2;
        } else { // the width limits: centred vertically
            height = fitted;
            top = client.top + band + (clientHeight - height - band) / 2;
        }
    }
    {
        // Only the rectangle write is locked, because the repaint thread reads it in
        // InvalidateSlideRect.
        std::lock_guard lock(m_geometryLock);
        m_slideRect = {left, top, left + width, top + height};
    }

    const auto [designWidth, designHeight] = DesignSizeOf(slide);
    // This gives DIPs per design unit: 1920 pixels over 6400 units at a DPI scale of 1.5 gives
    // 0.2. The uniform scale always uses 6400x4800 and takes the smaller axis.
    m_scaleX = width / designWidth / m_dpiScaleX;
    m_scaleY = height / designHeight / m_dpiScaleY;
    m_uniformScale = std::min(width / kDesignWidth / m_dpiScaleX, height / kDesignHeight / m_dpiScaleY);
    m_dipWidth = static_cast<float>(width / m_dpiScaleX);
    m_dipHeight = static_cast<float>(height / m_dpiScaleY);
    return true;
}

void CSlideWindowInfo::GetSlideOrigin(float* x, float* y) const
{
    if (x) *x = static_cast<float>(m_slideRect.left / m_dpiScaleX);
    if (y) *y = static_cast<float>(m_slideRect.top / m_dpiScaleY);
}

void CSlideWindowInfo::GetSlideSize(float* width, float* height) const
{
    if (width) *width = m_dipWidth;
    if (height) *height = m_dipHeight;
}

// Both pointers must be non-null. With a DPI scale of 1.5 and slide left 240, x = 390 becomes
// (390-240)/1.5 = 100.
void CSlideWindowInfo::WindowToSlidePoint(int* x, int* y) const
{
    *x = static_cast<int>((*x - m_slideRect.left) / m_dpiScaleX);
    *y = static_cast<int>((*y - m_slideRect.top) / m_dpiScaleY);
}

// 44 DIPs at a scale of 1.5 gives 66 pixels, truncated.
int CSlideWindowInfo::GetToolbarHeight() const { return static_cast<int>(kToolbarDips * m_dpiScaleY); }

int CSlideWindowInfo::GetToolbarBandHeight() const
{
    return g_Globals.IsToolbarVisible() ? GetToolbarHeight() : 0;
}

void CSlideWindowInfo::ApplyAspectRatio(int* width, int* height, bool fromHeight) const
{
    // Without settings or a configured ratio, both sizes stay as given.
    if (!m_settings || !m_settings->GetGeneralSettingsManager().HasAspectRatio()) return;
    const auto& general = m_settings->GetGeneralSettingsManager();
    const int ratioWidth = general.GetAspectRatioWidth();
    const int ratioHeight = general.GetAspectRatioHeight();
    const int band = GetToolbarBandHeight();
    // At 16:9 with a band of 44, width 1920 gives height 1080 + 44 = 1124; the 64-bit sum cannot
    // wrap.
    if (fromHeight)
        *width = MulDivClamped(std::int64_t{*height} - band, ratioWidth, ratioHeight);
    else
        *height = ClampToInt(std::int64_t{MulDivClamped(*width, ratioHeight, ratioWidth)} + band);
}

void CSlideWindowInfo::InvalidateSlideRect(HWND window, const QvLib::RectF& rect, bool renderAll, bool addOffset)
{
    RECT pixels{};
    {
        std::lock_guard lock(m_geometryLock);
        // Flooring the near edges and ceiling the far ones covers every pixel the rectangle
        // touches: 10.2 to 20.1 at 1.5 becomes 15 to 31.
        pixels = {static_cast<LONG>(std::floor(rect.left * m_dpiScaleX)), static_cast<LONG>(std::floor(rect.top * m_dpiScaleY)),
                  static_cast<LONG>(std::ceil(rect.right * m_dpiScaleX)), static_cast<LONG>(std::ceil(rect.bottom * m_dpiScaleY))};
        // Without addOffset, the rectangle is already relative to the window.
        if (addOffset) {
            pixels.left += m_slideRect.left;
            pixels.right += m_slideRect.left;
            pixels.top += m_slideRect.top;
            pixels.bottom += m_slideRect.top;
        }
    }
    // The flag is only set here, never cleared.
    if (renderAll) g_bRenderAll = true;
    if (m_damage) m_damage->InvalidateWindowRect(window, pixels);
}

QvLib::RectF* CSlideWindowInfo::GetBottomBandRect(QvLib::RectF* rect) const
{
    float x = 0;
    float y = 0;
    GetSlideOrigin(&x, &y);
    const float barHeight = m_settings ? static_cast<float>(m_settings->GetGeneralSettingsManager().GetProgressBarHeight()) : 0.0f;
    // From the pixel height, not the DIP height, as the band always was.
    const float bandHeight = static_cast<float>(GetPixelHeight()) / 4800.0f * barHeight;
    rect->left = x;
    rect->right = x + m_dipWidth;
    rect->bottom = y + m_dipHeight;
    rect->top = rect->bottom - bandHeight;
    return rect;
}

void CSlideWindowInfo::InvalidateBottomBand(HWND window)
{
    QvLib::RectF band;
    // The band rectangle already includes the slide origin, so no offset is added again.
    InvalidateSlideRect(window, *GetBottomBandRect(&band), false, false);
}

// ---- the picture export -----------------------------------------------------------------------------

void SlideWindowInfo::GetSlideOffset(int* x, int* y) const
{
    if (x) *x = m_slideRect.left;
    if (y) *y = m_slideRect.top;
}

QvLib::RectF* SlideWindowInfo::GetBottomBandRect(QvLib::RectF* rect) const
{
    *rect = {};
    return rect;
}

// There is no band, ratio or DPI here: 1280x720 at the default design size gives scaleX 0.2,
// scaleY 0.15 and uniform 0.15.
bool SlideWindowInfo::FitSlideToRect(const RECT& picture, const QvLib::CSlide* slide)
{
    const int width = std::max(0, picture.right - picture.left);
    const int height = std::max(0, picture.bottom - picture.top);
    m_slideRect = {picture.left, picture.top, picture.left + width, picture.top + height};
    const auto [designWidth, designHeight] = DesignSizeOf(slide);
    m_scaleX = width / designWidth;
    m_scaleY = height / designHeight;
    m_uniformScale = std::min(width / kDesignWidth, height / kDesignHeight);
    return true;
}

} // namespace QvCommon
