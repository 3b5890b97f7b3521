// Slide transitions: the pictures of the slide being left and of the slide
// coming on screen, composed frame by frame while one animation variable
// runs from 0 to 1 over the transition's duration. Kinds: a fade, a wipe
// with a soft edge, a push, a reveal that zooms the new slide in, and a
// circle that opens or closes.
//
// The window paints through Render while a transition runs; it is asked to
// repaint through the sink, paced to 60 frames a second, and told the end
// with QV_WIPE_ENDED.
#pragma once

#include "Platform/Gfx/Drawing.h"
#include "Platform/Gfx/RadialMask.h"
#include "Platform/Gfx/Storyboard.h"
#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>

namespace QvCommon {

class CSlideWindowInfo;
class Direct2DRenderer;

// The player window as the transitions see it.
class ITransitionSink {
public:
    // Asks for a repaint of the whole window, without erasing, in
    // delayMilliseconds (0: at once); false when that failed.
    virtual bool InvalidateWindow(DWORD delayMilliseconds) = 0;
    virtual void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~ITransitionSink() = default;
};

class WipeManager {
public:
    enum Kind : int { kFade = 1, kWipe = 2, kPush = 3, kReveal = 4, kShape = 5 };

    // renderer and windowInfo are not owned. With wholeTarget the new slide
    // covers the whole target, else the slide area of the window info.
    WipeManager(ITransitionSink* sink, Direct2DRenderer* renderer, CSlideWindowInfo* windowInfo, bool wholeTarget);
    ~WipeManager();
    WipeManager(const WipeManager&) = delete;
    WipeManager& operator=(const WipeManager&) = delete;

    // False without a renderer; the player then changes slides without
    // transitions.
    bool Initialize();
    // Kept for the next transition; released when it ends.
    bool SetSlideBitmap(std::shared_ptr<QvGfx::DeviceBitmap> bitmap, bool isOld);

    // Each schedules the animation and returns whether it did; durations are
    // in milliseconds, at most 10 s.
    bool StartTransition_Fade(int duration);
    bool StartTransition_Wipe(int duration, int width, int direction);
    bool StartTransition_Push(int duration, int acceleration, int deceleration, int direction);
    bool StartTransition_Zoom(int duration, int direction, int zoom);
    bool StartTransition_Shape(int duration, int width, int direction);

    // Draws one frame; true while the transition still runs.
    bool Render();
    // Ends a running transition at once; false when there is no animation
    // or abandoning failed.
    bool AbandonTransition();

    bool IsRunning() const noexcept { return m_running; }
    // Set when stepping backwards: directions are mirrored.
    void SetReverse(bool reverse) noexcept { m_reverse = reverse; }
    bool IsReverse() const noexcept { return m_reverse; }
    // Initialize found a renderer: transitions can run.
    bool IsAvailable() const noexcept { return m_available; }
    // Makes the animation steps fail, for tests; kept for objects made later.
    void SetAnimationFaultInjector(QvGfx::AnimationFaultInjector injector);

private:
    class ManagerEventHandler final : public QvGfx::IAnimationManagerEventHandler {
    public:
        explicit ManagerEventHandler(ITransitionSink* sink) : m_sink(sink) {}
        HRESULT OnManagerStatusChanged(QvGfx::AnimationStatus newStatus,
                                       QvGfx::AnimationStatus previousStatus) override;

    private:
        ITransitionSink* m_sink;
    };

    void InitializeAnimation();
    bool CreateAnimationVariables();
    // Schedules the variable's move to 1 with the transition the maker
    // returns; texts of failures start with scope.
    bool ScheduleTransition(const wchar_t* scope, const wchar_t* createStep,
                            const std::function<HRESULT(double seconds,
                                                        std::shared_ptr<const QvGfx::AnimationTransition>*)>& make);
    bool StartTransition();
    // The old slide's bitmap brush for the wipe and the shape.
    bool CreateOldSlideBrush(const wchar_t* text);
    // Logs the failed step and ends the transition.
    bool FailFrame(HRESULT hr, const wchar_t* text);
    void FinishTransition();
    void ReleaseTransitionResources();
    // The delay to the next frame of the 60 Hz grid that starts with the
    // transition.
    DWORD NextFrameDelay(double now) const;

    void DrawFrame(QvGfx::BitmapRenderTarget& target, double t);
    void DrawNewSlide(QvGfx::RenderTarget& target, float opacity);
    void RenderPush(QvGfx::RenderTarget& target, double t);
    void RenderWipe(QvGfx::RenderTarget& target, double t);
    void RenderZoom(QvGfx::RenderTarget& target, double t);
    void RenderShape(QvGfx::RenderTarget& target, double t);
    // Fills the target with the old slide through the mask.
    void DrawOldSlideMasked(QvGfx::RenderTarget& target, cairo_pattern_t* mask);
    // The direction with the reverse flag applied, and the progress d.
    int Direction() const;
    double Progress(double t) const;

    bool m_running = false;
    bool m_available = false;
    bool m_reverse = false;
    ITransitionSink* m_sink;
    Direct2DRenderer* m_renderer;
    std::shared_ptr<QvGfx::DeviceBitmap> m_newSlide;
    std::shared_ptr<QvGfx::DeviceBitmap> m_oldSlide;
    std::shared_ptr<QvGfx::RectangleGeometry> m_rectangle;
    std::shared_ptr<QvGfx::BitmapBrush> m_oldSlideBrush;
    std::unique_ptr<QvGfx::RadialMask> m_shapeMask;
    bool m_wholeTarget;
    ManagerEventHandler m_handler;
    std::unique_ptr<QvGfx::AnimationManager> m_manager;
    std::unique_ptr<QvGfx::AnimationTimer> m_timer;
    std::shared_ptr<QvGfx::AnimationVariable> m_variable;
    QvGfx::AnimationFaultInjector m_injector;
    int m_kind = 0;
    int m_direction = 0;
    int m_width = 0;
    bool m_aborted = false;
    int m_zoom = 0;
    double m_duration = 0; // seconds
    double m_startTime = 0;
    CSlideWindowInfo* m_windowInfo;
};

} // namespace QvCommon
