/*
 * Composes slide transitions frame by frame from two slide bitmaps. A StartTransition_ call stores
 * the kind and its parameters, makes a new animation variable bounded to 0..1 and schedules a
 * storyboard that moves it to 1 over the duration. Each Render advances the manager to the timer's
 * time, reads the variable as t and draws the kind's frame for t. It then either asks the sink for
 * a repaint on the 60 Hz grid or, once the manager is no longer busy, finishes. FinishTransition
 * posts QV_WIPE_ENDED and releases the bitmaps, brush, geometry and mask, so SetSlideBitmap is
 * needed again before each start.
 */
#include "Common/render/WipeManager.h"

#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Lib/model/SlideTransition.h"
#include "Utils/Log.h"
#include "Utils/PlayerState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace QvCommon {

namespace {

// Frames per second of the repaint grid that NextFrameDelay aims at.
constexpr double kFrameRate = 60;
constexpr double kLongestSeconds = 10;
// Opaque black clears each frame; in the wipe's gradient only the alpha of these two colours
// matters, as the mask through which the old slide shows.
constexpr QvGfx::ColorF kOpaque{0, 0, 0, 1};
constexpr QvGfx::ColorF kClear{1, 1, 1, 0};

// Clamps to 0..10000 ms before converting: 15000 gives 10.0 s, a negative value 0.0.
double Seconds(int milliseconds) { return std::clamp(milliseconds, 0, 10000) / 1000.0; }

void Report(HRESULT hr, const std::wstring& text) { QvUtils::ReportHResultFailure(hr, text.c_str()); }

} // namespace

HRESULT WipeManager::ManagerEventHandler::OnManagerStatusChanged(QvGfx::AnimationStatus newStatus,
                                                                 QvGfx::AnimationStatus)
{
    // Only a change to Busy asks for an immediate repaint, and that paint's Render call starts the
    // frame loop; a failed request goes back to the manager as E_FAIL.
    if (newStatus == QvGfx::AnimationStatus::Busy && !m_sink->InvalidateWindow(0)) return E_FAIL;
    return S_OK;
}

WipeManager::WipeManager(ITransitionSink* sink, Direct2DRenderer* renderer, CSlideWindowInfo* windowInfo,
                         bool wholeTarget)
    : m_sink(sink), m_renderer(renderer), m_wholeTarget(wholeTarget), m_handler(sink), m_windowInfo(windowInfo)
{
}

WipeManager::~WipeManager()
{
    // Detaches the handler so the manager cannot call it, and through it the sink, while this
    // object is destroyed.
    if (m_manager) m_manager->SetManagerEventHandler(nullptr);
}

bool WipeManager::Initialize()
{
    // Manager and timer exist only after this succeeded; without them ScheduleTransition refuses
    // every start, so Render never draws a frame.
    m_available = m_renderer != nullptr;
    if (m_available) InitializeAnimation();
    return m_available;
}

void WipeManager::SetAnimationFaultInjector(QvGfx::AnimationFaultInjector injector)
{
    // Kept so that InitializeAnimation hands it to a manager and timer made later; objects that
    // already exist get it at once.
    m_injector = std::move(injector);
    if (m_manager) m_manager->SetFaultInjector(m_injector);
    if (m_timer) m_timer->SetFaultInjector(m_injector);
}

void WipeManager::InitializeAnimation()
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_RENDERING, "WipeManager::InitializeAnimation");
    m_manager = std::make_unique<QvGfx::AnimationManager>();
    m_timer = std::make_unique<QvGfx::AnimationTimer>();
    m_manager->SetFaultInjector(m_injector);
    m_timer->SetFaultInjector(m_injector);
    m_manager->SetManagerEventHandler(&m_handler);
}

bool WipeManager::SetSlideBitmap(std::shared_ptr<QvGfx::DeviceBitmap> bitmap, bool isOld)
{
    (isOld ? m_oldSlide : m_newSlide) = std::move(bitmap);
    return true;
}

bool WipeManager::CreateAnimationVariables()
{
    // Each transition gets a new variable starting at 0; the bounds keep t within 0..1, which the
    // drawing arithmetic relies on.
    m_variable.reset();
    HRESULT hr = m_manager->CreateAnimationVariable(0.0, &m_variable);
    if (FAILED(hr)) {
        Report(hr, L"WipeManager::CreateAnimationVariables::CreateAnimationVariable");
        return false;
    }
    hr = m_variable->SetLowerBound(0.0);
    if (FAILED(hr)) {
        Report(hr, L"WipeManager::CreateAnimationVariables::SetLowerBound");
        return false;
    }
    hr = m_variable->SetUpperBound(1.0);
    if (FAILED(hr)) {
        Report(hr, L"WipeManager::CreateAnimationVariables::SetUpperBound");
        return false;
    }
    return true;
}

bool WipeManager::ScheduleTransition(
    const wchar_t* scope, const wchar_t* createStep,
    const std::function<HRESULT(double, std::shared_ptr<const QvGfx::AnimationTransition>*)>& make)
{
    // Failure texts read scope, "::" and the step, e.g. "WipeManager::StartTransition::GetTime".
    const std::wstring prefix = std::wstring(scope) + L"::";
    if (!m_manager || !CreateAnimationVariables()) return false;
    std::shared_ptr<QvGfx::Storyboard> storyboard;
    HRESULT hr = m_manager->CreateStoryboard(&storyboard);
    if (FAILED(hr)) {
        Report(hr, prefix + L"CreateStoryboard");
        return false;
    }
    std::shared_ptr<const QvGfx::AnimationTransition> transition;
    // The maker gets 1.0, the value the variable moves to; the duration comes from m_duration,
    // which the caller sets first.
    hr = make(1.0, &transition);
    if (FAILED(hr)) {
        Report(hr, prefix + createStep);
        return false;
    }
    hr = storyboard->AddTransition(m_variable, transition);
    if (FAILED(hr)) {
        Report(hr, prefix + L"AddTransition");
        return false;
    }
    double now = 0;
    hr = m_timer->GetTime(&now);
    if (FAILED(hr)) {
        Report(hr, prefix + L"GetTime");
        return false;
    }
    // Recorded just before scheduling at the same time value, so the storyboard's start is the
    // origin of NextFrameDelay's frame grid.
    m_startTime = now;
    hr = storyboard->Schedule(now);
    if (FAILED(hr)) {
        Report(hr, prefix + L"Schedule");
        return false;
    }
    return true;
}

bool WipeManager::StartTransition()
{
    m_running = ScheduleTransition(
        L"WipeManager::StartTransition", L"CreateLinearTransition",
        [this](double to, std::shared_ptr<const QvGfx::AnimationTransition>* transition) {
            // Linear: t grows evenly with time; used by the fade, wipe, zoom and shape.
            return m_manager->CreateLinearTransition(m_duration, to, transition);
        });
    return m_running;
}

bool WipeManager::CreateOldSlideBrush(const wchar_t* text)
{
    const auto& target = m_renderer->GetRenderTarget();
    HRESULT hr = E_POINTER;
    // Without a target or an old slide, hr stays E_POINTER and the start counts as failed.
    if (target && m_oldSlide)
        hr = target->CreateBitmapBrush(*m_oldSlide, QvGfx::ExtendMode::Clamp, QvGfx::ExtendMode::Clamp,
                                       QvGfx::InterpolationMode::Linear, &m_oldSlideBrush);
    if (FAILED(hr)) {
        // The scheduled storyboard would keep the manager busy past the next start.
        m_manager->AbandonAllStoryboards();
        m_running = false;
        Report(hr, text);
    }
    return SUCCEEDED(hr);
}

bool WipeManager::StartTransition_Fade(int duration)
{
    m_kind = kFade;
    m_duration = Seconds(duration);
    return StartTransition();
}

bool WipeManager::StartTransition_Wipe(int duration, int width, int direction)
{
    m_kind = kWipe;
    m_duration = Seconds(duration);
    m_direction = direction;
    m_width = width;
    // The brush is made only once the storyboard is scheduled; if it fails, CreateOldSlideBrush
    // abandons the storyboard again and false is returned.
    return StartTransition() && CreateOldSlideBrush(L"WipeManager::StartTransition_Wipe::CreateBitmapBrush");
}

bool WipeManager::StartTransition_Push(int duration, int acceleration, int deceleration, int direction)
{
    m_kind = kPush;
    m_duration = Seconds(duration);
    m_direction = direction;
    double accelerationRatio = acceleration / 100.0;
    double decelerationRatio = deceleration / 100.0;
    // Ratios that together exceed the whole duration are replaced: acceleration 60 and
    // deceleration 50 give 0.5 and 0.4 instead of 0.6 and 0.5.
    if (acceleration + deceleration > 100) {
        accelerationRatio = 0.5;
        decelerationRatio = 0.4;
    }
    m_running = ScheduleTransition(
        L"WipeManager::StartTransition_Push", L"CreateAccelerateDecelerateTransition",
        [&](double to, std::shared_ptr<const QvGfx::AnimationTransition>* transition) {
            return m_manager->CreateAccelerateDecelerateTransition(m_duration, to, accelerationRatio,
                                                                   decelerationRatio, transition);
        });
    return m_running;
}

bool WipeManager::StartTransition_Zoom(int duration, int direction, int zoom)
{
    m_kind = kReveal;
    m_duration = Seconds(duration);
    m_direction = direction;
    // The starting scale in percent: 250 is clamped to 200, so the new slide starts at twice its
    // size and shrinks to 1.
    m_zoom = std::clamp(zoom, 100, 200);
    return StartTransition();
}

bool WipeManager::StartTransition_Shape(int duration, int width, int direction)
{
    m_kind = kShape;
    m_duration = Seconds(duration);
    m_direction = direction;
    m_width = width;
    return StartTransition() && CreateOldSlideBrush(L"WipeManager::StartTransition_Shape::CreateBitmapBrush");
}

bool WipeManager::Render()
{
    // Returns false at once when no transition runs, also after FinishTransition.
    if (!m_running) return false;
    double now = 0;
    HRESULT hr = m_timer->GetTime(&now);
    if (FAILED(hr)) return FailFrame(hr, L"WipeManager::Render::GetTime");
    // The manager is advanced before the value is read, so t belongs to now.
    hr = m_manager->Update(now);
    if (FAILED(hr)) return FailFrame(hr, L"WipeManager::Render::Update");
    double t = 0;
    hr = m_variable->GetValue(&t);
    if (FAILED(hr)) return FailFrame(hr, L"WipeManager::Render::GetValue");

    const auto& target = m_renderer->GetRenderTarget();
    // After an aborted frame or without a target, drawing is skipped but the animation still
    // advances and ends as usual.
    if (!m_aborted && target) {
        target->BeginDraw();
        // Reset each frame because the push and the zoom leave their own transforms on the target.
        target->SetTransform(QvGfx::Matrix3x2::Identity());
        target->Clear(kOpaque);
        DrawFrame(*target, t);
        hr = m_renderer->EndDraw();
        if (hr == QvGfx::D2DERR_RECREATE_TARGET) {
            // Frames are no longer drawn, but the animation runs to its end
            // so that the player hears of it as always.
            m_aborted = true;
            ReleaseTransitionResources();
        } else if (FAILED(hr)) {
            // Other EndDraw failures are only logged; the next frame draws again.
            Report(hr, L"WipeManager::Render::EndDraw");
        }
    }

    QvGfx::AnimationStatus status{};
    hr = m_manager->GetStatus(&status);
    if (FAILED(hr)) return FailFrame(hr, L"WipeManager::Render::GetStatus");
    if (status == QvGfx::AnimationStatus::Busy) {
        // The repaint is asked for at the next 60 Hz grid point rather than after a fixed delay,
        // so frames stay on the grid however long the paint took.
        m_sink->InvalidateWindow(NextFrameDelay(now));
        return true;
    }
    // Once the manager is no longer busy the transition ends: QV_WIPE_ENDED is posted and false
    // returned.
    FinishTransition();
    return false;
}

bool WipeManager::FailFrame(HRESULT hr, const wchar_t* text)
{
    // A step that failed once will fail again: ending here keeps the player
    // from waiting for an end that never comes.
    Report(hr, text);
    m_manager->AbandonAllStoryboards();
    FinishTransition();
    return false;
}

bool WipeManager::AbandonTransition()
{
    if (!m_manager) return false;
    // Abandons even when no transition runs; only a running one is finished, so QV_WIPE_ENDED is
    // posted once per transition.
    const HRESULT hr = m_manager->AbandonAllStoryboards();
    if (FAILED(hr)) {
        Report(hr, L"WipeManager::AbandonTransition::AbandonAllStoryboards");
        return false;
    }
    if (m_running) FinishTransition();
    return true;
}

void WipeManager::FinishTransition()
{
    // Cleared before the repaint is asked for, so the Render of that paint draws nothing more of
    // the transition.
    m_running = false;
    m_sink->InvalidateWindow(0);
    m_sink->PostWindowMessage(QvUtils::QV_WIPE_ENDED, 0, 0);
    ReleaseTransitionResources();
}

void WipeManager::ReleaseTransitionResources()
{
    m_newSlide.reset();
    m_oldSlide.reset();
    m_oldSlideBrush.reset();
    m_rectangle.reset();
    m_shapeMask.reset();
}

DWORD WipeManager::NextFrameDelay(double now) const
{
    // Frames count from m_startTime: with the start at 2.0 s and now 2.025 s, elapsed times 60 is
    // 1.5, the next grid point is 2.0 + 2/60 = 2.0333 s and the delay ceil(8.33) = 9 ms; at the
    // start itself it is ceil(16.67) = 17 ms. The 1e-9 keeps a whole number of milliseconds from
    // rounding up through float noise.
    const double elapsed = std::max(0.0, now - m_startTime);
    const double next = m_startTime + (std::floor(elapsed * kFrameRate) + 1) / kFrameRate;
    return static_cast<DWORD>(std::ceil((next - now) * 1000 - 1e-9));
}

int WipeManager::Direction() const
{
    // Stepping backwards swaps left with right and top with bottom; any other direction is
    // returned unchanged.
    if (!m_reverse) return m_direction;
    switch (m_direction) {
    case DIRECTION_FROM_LEFT: return DIRECTION_FROM_RIGHT;
    case DIRECTION_FROM_RIGHT: return DIRECTION_FROM_LEFT;
    case DIRECTION_FROM_TOP: return DIRECTION_FROM_BOTTOM;
    case DIRECTION_FROM_BOTTOM: return DIRECTION_FROM_TOP;
    default: return m_direction;
    }
}

double WipeManager::Progress(double t) const
{
    const int direction = Direction();
    // Right and bottom run the geometry backwards: t 0.25 gives d 0.75.
    return direction == DIRECTION_FROM_RIGHT || direction == DIRECTION_FROM_BOTTOM ? 1 - t : t;
}

void WipeManager::DrawFrame(QvGfx::BitmapRenderTarget& target, double t)
{
    switch (m_kind) {
    case kPush: RenderPush(target, t); return;
    case kWipe: RenderWipe(target, t); return;
    case kReveal: RenderZoom(target, t); return;
    case kShape: RenderShape(target, t); return;
    default: break;
    }
    // The fade, and any kind not listed, cross-fades over black: at t 0.3 the old slide is drawn
    // at opacity 0.7 and the new one over it at 0.3.
    const QvGfx::SizeF size = target.GetSize();
    const QvGfx::RectF whole{0, 0, size.width, size.height};
    if (m_oldSlide) target.DrawBitmap(*m_oldSlide, &whole, static_cast<float>(1 - t));
    DrawNewSlide(target, static_cast<float>(t));
}

void WipeManager::DrawNewSlide(QvGfx::RenderTarget& target, float opacity)
{
    if (!m_newSlide) return;
    const QvGfx::SizeF size = target.GetSize();
    QvGfx::RectF dest{0, 0, size.width, size.height};
    // With window info and without wholeTarget, the new slide fills only the slide area; the
    // target's current transform still applies, which the push and zoom use to move it.
    if (!m_wholeTarget && m_windowInfo) {
        m_windowInfo->GetSlideOrigin(&dest.left, &dest.top);
        float width = 0;
        float height = 0;
        m_windowInfo->GetSlideSize(&width, &height);
        dest.right = dest.left + width;
        dest.bottom = dest.top + height;
    }
    target.DrawBitmap(*m_newSlide, &dest, opacity, QvGfx::InterpolationMode::Linear);
}

void WipeManager::RenderPush(QvGfx::RenderTarget& target, double t)
{
    const QvGfx::SizeF size = target.GetSize();
    const float w = size.width;
    const float h = size.height;
    // The toolbar band's height converted from pixels to DIPs: 48 px at 144 dpi give 32. The old
    // slide is drawn only below the band, and vertical pushes travel h - band.
    const float band = m_windowInfo ? m_windowInfo->GetToolbarBandHeight() * 96.0F / target.GetDpi() : 0.0F;
    const auto d = static_cast<float>(Progress(t));
    QvGfx::Matrix3x2 oldShift = target.GetTransform();
    QvGfx::Matrix3x2 newShift = oldShift;
    switch (Direction()) {
    case DIRECTION_FROM_LEFT:
        // From the left with w 800 and t 0.25: the old slide moves 200 right and the new one sits
        // at -600, entering from the left.
        oldShift = QvGfx::Matrix3x2::Translation(w * d, 0);
        newShift = QvGfx::Matrix3x2::Translation(w * d - w, 0);
        break;
    case DIRECTION_FROM_RIGHT:
        // From the right d is 1 - t: at t 0.25, d 0.75 puts the old slide at -200 and the new one
        // at 600.
        oldShift = QvGfx::Matrix3x2::Translation(w * d - w, 0);
        newShift = QvGfx::Matrix3x2::Translation(w * d, 0);
        break;
    case DIRECTION_FROM_TOP:
        oldShift = QvGfx::Matrix3x2::Translation(0, (h - band) * d);
        newShift = QvGfx::Matrix3x2::Translation(0, (h - band) * d - h + band);
        break;
    case DIRECTION_FROM_BOTTOM:
        oldShift = QvGfx::Matrix3x2::Translation(0, (h - band) * d - h + band);
        newShift = QvGfx::Matrix3x2::Translation(0, (h - band) * d);
        break;
    default: break;
    }
    if (m_oldSlide) {
        const QvGfx::SizeF bitmap = m_oldSlide->GetSize();
        // Source and destination both start at the band, so the band's strip of the old slide is
        // left out.
        const QvGfx::RectF source{0, band, bitmap.width, bitmap.height};
        const QvGfx::RectF dest{0, band, w, h};
        target.SetTransform(oldShift);
        target.DrawBitmap(*m_oldSlide, &dest, 1, QvGfx::InterpolationMode::Linear, &source);
    }
    // This transform stays set after the frame; Render resets it before the next.
    target.SetTransform(newShift);
    DrawNewSlide(target, 1);
}

void WipeManager::DrawOldSlideMasked(QvGfx::RenderTarget& target, cairo_pattern_t* mask)
{
    if (!m_oldSlideBrush || !m_oldSlide || !mask) return;
    const QvGfx::SizeF size = target.GetSize();
    // The clip rectangle is made once per transition and released with the other resources, so a
    // later transition builds it for its own target size.
    if (!m_rectangle) {
        const HRESULT hr =
            target.GetFactory()->CreateRectangleGeometry({0, 0, size.width, size.height}, &m_rectangle);
        if (FAILED(hr)) {
            Report(hr, m_kind == kWipe ? L"WipeManager::RenderWipe::CreateRectangleGeometry"
                                       : L"WipeManager::RenderShape::CreateRectangleGeometry");
            return;
        }
    }
    const QvGfx::SizeF bitmap = m_oldSlide->GetSize();
    // Scales the brush from bitmap pixels to the target size, so the old slide fills the target
    // whatever its resolution.
    m_oldSlideBrush->SetTransform(QvGfx::Matrix3x2::Scale(size.width / bitmap.width, size.height / bitmap.height));
    cairo_t* cr = target.GetCairo();
    // Save and restore keep the clip and the source from reaching later drawing; cairo_mask paints
    // the old slide with the mask's alpha, so it shows where the mask is opaque.
    cairo_save(cr);
    m_rectangle->AppendPath(cr);
    cairo_clip(cr);
    cairo_set_source(cr, m_oldSlideBrush->GetPattern());
    cairo_mask(cr, mask);
    cairo_restore(cr);
}

void WipeManager::RenderWipe(QvGfx::RenderTarget& target, double t)
{
    // The new slide is drawn whole first; the old slide covers it through the moving gradient.
    DrawNewSlide(target, 1);
    const QvGfx::SizeF size = target.GetSize();
    const int direction = Direction();
    const double f = m_width / 100.0;
    // f is the soft edge's width as a fraction of the target, and g moves from 0 to 1 + f, so the
    // edge starts and ends wholly outside: with width 20 at t 0.5 from the left, the old slide is
    // hidden up to 0.4, ramps in up to 0.6 and covers the rest.
    const double g = (f + 1) * Progress(t);
    // From the far side d runs down from 1 and the colours swap, so the uncovered part grows from
    // the right or bottom.
    const bool fromFar = direction == DIRECTION_FROM_RIGHT || direction == DIRECTION_FROM_BOTTOM;
    const QvGfx::GradientStop stops[] = {{static_cast<float>(g - f), fromFar ? kOpaque : kClear},
                                         {static_cast<float>(g), fromFar ? kClear : kOpaque}};
    std::shared_ptr<QvGfx::GradientStopCollection> collection;
    HRESULT hr = target.CreateGradientStopCollection(stops, QvGfx::ExtendMode::Clamp, &collection);
    if (FAILED(hr)) {
        Report(hr, L"WipeManager::RenderWipe::CreateGradientStopCollection");
        return;
    }
    const bool across = direction == DIRECTION_FROM_TOP || direction == DIRECTION_FROM_BOTTOM;
    // The gradient line runs down the right edge for vertical wipes and along the bottom edge
    // otherwise; only its direction matters, since the stops clamp beyond its ends.
    const QvGfx::PointF start = across ? QvGfx::PointF{size.width, 0} : QvGfx::PointF{0, size.height};
    const QvGfx::PointF end{size.width, size.height};
    std::shared_ptr<QvGfx::LinearGradientBrush> mask;
    // The stop collection and the brush are made anew each frame because the stops move with t.
    hr = target.CreateLinearGradientBrush(start, end, *collection, &mask);
    if (FAILED(hr)) {
        Report(hr, L"WipeManager::RenderWipe::CreateLinearGradientBrush");
        return;
    }
    DrawOldSlideMasked(target, mask->GetPattern());
}

void WipeManager::RenderZoom(QvGfx::RenderTarget& target, double t)
{
    const QvGfx::SizeF size = target.GetSize();
    const float w = size.width;
    const float h = size.height;
    int direction = m_direction;
    // Only left and right are mirrored here; every other direction anchors like the right.
    if (m_reverse && direction == DIRECTION_FROM_LEFT)
        direction = DIRECTION_FROM_RIGHT;
    else if (m_reverse && direction == DIRECTION_FROM_RIGHT)
        direction = DIRECTION_FROM_LEFT;
    // The scale falls linearly from m_zoom/100 to 1: with zoom 150 at t 0.5 it is 1.25.
    const auto s = static_cast<float>((m_zoom - (m_zoom - 100) * t) / 100);
    // From the left the left edge stays put, otherwise the right edge does; the vertical offset
    // keeps the middle row in place.
    const float x = direction == DIRECTION_FROM_LEFT ? 0 : w - w * s;
    target.SetTransform({s, 0, 0, s, x, h / 2 - h / 2 * s});
    DrawNewSlide(target, static_cast<float>(t));
    target.SetTransform(QvGfx::Matrix3x2::Identity());
    const QvGfx::RectF whole{0, 0, w, h};
    // The old slide is drawn on top, fading out as the enlarged new slide fades in beneath it.
    if (m_oldSlide) target.DrawBitmap(*m_oldSlide, &whole, static_cast<float>(1 - t));
}

void WipeManager::RenderShape(QvGfx::RenderTarget& target, double t)
{
    DrawNewSlide(target, 1);
    // Outward when the direction is DIRECTION_OUT, inverted when stepping backwards.
    const bool outward = (m_direction == DIRECTION_OUT) != m_reverse;
    const double p = outward ? t : 1 - t;
    const double f = m_width / 100.0;
    // e runs from 0 to 1 + f as in the wipe: width 10 at t 0.5 outward passes 0.45 and 0.55 to
    // Ramp, with its two end values swapped for the inward direction.
    const double e = (f + 1) * p;
    // The distances are the same for every frame of the transition.
    if (!m_shapeMask) m_shapeMask = std::make_unique<QvGfx::RadialMask>(target.GetPixelSize(), target.GetDpi());
    cairo_surface_t* surface = m_shapeMask->Ramp(e - f, e, outward ? 0 : 1, outward ? 1 : 0);
    // Without a surface the old slide is not drawn, leaving only the new slide in this frame.
    if (!surface) return;
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(surface);
    DrawOldSlideMasked(target, mask);
    // The pattern made around the surface is destroyed after each frame.
    cairo_pattern_destroy(mask);
}

} // namespace QvCommon
