// Where the slide area lies in its target and how its units scale: the
// player window's geometry (aspect ratio, toolbar band, centring, screen DPI,
// repaint of window pixels) and the picture export's (the whole picture at
// one pixel per DIP, nothing to repaint).
//
// Three units occur: window pixels (integers), DIPs (pixels divided by the
// DPI scale) and design units (the slide's view size spans the slide area).
#pragma once

#include "Lib/logic/SlideWindowInfo.h"
#include "Lib/model/ImagePart.h"
#include "Platform/Win/WinTypes.h"

#include <mutex>
#include <optional>
#include <string_view>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvLib {
class CSlide;
}

// Asks the player window to draw its static layer anew. Set by a repaint
// with renderAll, a slide start, a resize and a toolbar change; the player
// window's paint hands it to the renderer, which clears it after a full
// render. GUI thread only.
extern bool g_bRenderAll;

namespace QvCommon {

// Takes window pixels that need painting again; the window presenter
// gathers them into the region of its next paint.
class IWindowDamage {
public:
    virtual void InvalidateWindowRect(HWND window, const RECT& rect) = 0;

protected:
    ~IWindowDamage() = default;
};

// The screen's resolution in dots per inch as the desktop announces it.
class IScreenDpiSource {
public:
    virtual double GetScreenDpi() = 0;

protected:
    ~IScreenDpiSource() = default;
};

// The Xft.dpi value of the X resources; 96 without a display or a value.
class XResourcesDpiSource final : public IScreenDpiSource {
public:
    double GetScreenDpi() override;
};

// Xft.dpi from the text of an X resource database; none when absent or not
// a positive number.
std::optional<double> ParseXftDpi(std::string_view resources);

// The player or screensaver window's slide area. GUI thread only, but for
// InvalidateSlideRect, which the repaint thread calls for the tickers it
// moves: the geometry it reads (slide rectangle, DPI scale) is changed under
// a lock of its own.
class CSlideWindowInfo final : public QvLib::ISlideWindowInfo {
public:
    // Neither is owned; without a damage sink nothing is repainted, without
    // a DPI source the X resources are read.
    explicit CSlideWindowInfo(IWindowDamage* damage = nullptr, IScreenDpiSource* dpiSource = nullptr);

    void GetSlideOffset(int* x, int* y) const override;
    double GetScaleX() const override { return m_scaleX; }
    double GetScaleY() const override { return m_scaleY; }
    double GetUniformScale() const override { return m_uniformScale; }
    void InvalidateSlideRect(HWND window, const QvLib::RectF& rect, bool renderAll, bool addOffset) override;
    double GetDpiScaleX() const override { return m_dpiScaleX; }
    double GetDpiScaleY() const override { return m_dpiScaleY; }
    QvLib::RectF* GetBottomBandRect(QvLib::RectF* rect) const override;

    // Source of the aspect ratio and the progress bar height; not owned,
    // may be null.
    void SetSettings(const QvUtils::PlayerSettingsManager* settings) { m_settings = settings; }
    // Reads the screen's DPI (one value for the whole screen here).
    void UpdateDpiScale();
    // Fits the slide (or an empty one) into the client rectangle below the
    // toolbar band; always true.
    bool FitSlideToRect(const RECT& client, const QvLib::CSlide* slide);
    // The same with the window's client area; a window that is gone counts
    // as empty. Always true.
    bool FitSlideToWindow(HWND window, const QvLib::CSlide* slide);
    // The slide origin in DIPs; either output may be null.
    void GetSlideOrigin(float* x, float* y) const;
    // The slide area's size in DIPs; either output may be null.
    void GetSlideSize(float* width, float* height) const;
    // A client point becomes DIPs relative to the slide origin, in place.
    void WindowToSlidePoint(int* x, int* y) const;
    int GetToolbarHeight() const;
    // The toolbar height while the toolbar shows, else 0.
    int GetToolbarBandHeight() const;
    // Fits a client size to the configured aspect ratio: the width follows
    // the height below the band, or the height follows the width.
    void ApplyAspectRatio(int* width, int* height, bool fromHeight) const;
    // Repaints the progress bar band.
    void InvalidateBottomBand(HWND window);

    const RECT& GetSlideRect() const { return m_slideRect; }
    int GetPixelWidth() const { return m_slideRect.right - m_slideRect.left; }
    int GetPixelHeight() const { return m_slideRect.bottom - m_slideRect.top; }

private:
    IWindowDamage* m_damage;
    IScreenDpiSource* m_dpiSource;
    const QvUtils::PlayerSettingsManager* m_settings = nullptr;
    // Guards the writes of m_slideRect and the DPI scales, and their reads
    // on other threads than the GUI thread.
    mutable std::mutex m_geometryLock;
    RECT m_slideRect{};
    float m_dipWidth = 0;
    float m_dipHeight = 0;
    double m_dpiScaleX = 1.0;
    double m_dpiScaleY = 1.0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    double m_uniformScale = 1.0;
};

// The picture export's slide area: the whole picture, one pixel per DIP.
class SlideWindowInfo final : public QvLib::ISlideWindowInfo {
public:
    void GetSlideOffset(int* x, int* y) const override;
    double GetScaleX() const override { return m_scaleX; }
    double GetScaleY() const override { return m_scaleY; }
    double GetUniformScale() const override { return m_uniformScale; }
    // A picture is drawn once: nothing to repaint.
    void InvalidateSlideRect(HWND, const QvLib::RectF&, bool, bool) override {}
    double GetDpiScaleX() const override { return 1.0; }
    double GetDpiScaleY() const override { return 1.0; }
    // Empty: pictures carry no progress bar.
    QvLib::RectF* GetBottomBandRect(QvLib::RectF* rect) const override;

    // The picture's rectangle (a negative size counts as 0); always true.
    bool FitSlideToRect(const RECT& picture, const QvLib::CSlide* slide);

    const RECT& GetSlideRect() const { return m_slideRect; }

private:
    RECT m_slideRect{};
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    double m_uniformScale = 1.0;
};

} // namespace QvCommon
