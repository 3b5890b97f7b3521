/*
 * GoSlide puts a slide on screen. It selects the variable scope, rebuilds the slide and its
 * master, picks a transition and captures the previous slide as its starting picture, releases the
 * previous slide, fits and lays out the new one, prepares its objects and decides whether anything
 * on it changes by itself. It then counts the call and hands over to StartPreparedSlide. That
 * method closes media, advances text items and hides delayed objects, then either starts a
 * transition or paints the slide directly with its tickers, timers, notifications and sound.
 * ReplayDeferredState finally sets the player state to idle and posts the message that the old
 * state stood for. m_goSlideCallCount lets a nested start, begun while an outer one runs, take
 * over the objects.
 */
#include "Lumivue/SlideHelper.h"

#include "Common/media/MultimediaFactory.h"
#include "Common/render/D2DImageRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WicUtility.h"
#include "Common/render/WipeManager.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lumivue/BranchManager.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

#include <vector>

namespace {

// The call site that the slide start's state change passes to the log.
constexpr int kGoSlideCallSite = 3;

// Picks the next item of a separated text, when the object has text.
void SelectNextTextItem(const QvLib::CObj& object)
{
    const auto text = object.GetTextContent();
    if (text && !text->IsEmpty()) text->SelectNextItem();
}

// The show delay and the erase time of an object, in milliseconds (0: none).
struct ObjectTiming {
    std::int32_t delay = 0;
    std::int32_t erase = 0;
};

// Only the derived QvCommon::Object carries legacy timing; any other ObjectBase gets {0, 0}, so it
// is neither delayed nor erased.
ObjectTiming TimingOf(const QvCommon::ObjectBase& object)
{
    const auto* shaped = dynamic_cast<const QvCommon::Object*>(&object);
    return shaped ? ObjectTiming{shaped->GetLegacyDelay(), shaped->GetLegacyErase()} : ObjectTiming{};
}

// Something on the slide changes by itself, so the window must keep
// repainting: a ticker, a clock or time display, a widget, media, a web page,
// an animated picture, or an object that appears or disappears on a timer.
bool ChangesByItself(const QvCommon::ObjectBase& object)
{
    const ImagePart* image = object.GetImagePart();
    return object.HasTicker() || object.GetClock() || object.GetTimeDisplay() || object.GetXmlWidgetObject() ||
           object.HasMediaContent() || object.GetBrowserPart() || (image && image->IsAnimated()) ||
           TimingOf(object).delay != 0 || TimingOf(object).erase != 0;
}

// The slide's own object counts only through its ticker; display objects count through
// ChangesByItself, and null entries are skipped.
bool AnyObjectActive(const QvCommon::Slide& slide)
{
    const auto own = slide.GetSlideObject();
    if (own && own->HasTicker()) return true;
    const auto& objects = slide.GetDisplayObjects();
    return std::any_of(objects.begin(), objects.end(),
                       [](const auto& object) { return object && ChangesByItself(*object); });
}

// Origin plus size becomes left, top, right, bottom: origin (10, 20) with size 800x600 gives {10,
// 20, 810, 620}.
QvGfx::RectF SlideArea(const QvCommon::CSlideWindowInfo& windowInfo)
{
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    windowInfo.GetSlideOrigin(&x, &y);
    windowInfo.GetSlideSize(&width, &height);
    return {x, y, x + width, y + height};
}

} // namespace

const Transition* SlideHelper::DecideTransition(const SlideStartServices& services, const SlidePtr& slide,
                                                const SlidePtr& previous, bool noTransition) const
{
    // There is no transition when the caller asks for none, when there is no wipe manager or it is
    // unavailable, or when the player settings disable transitions.
    if (noTransition || !services.transitions || !services.transitions->IsAvailable()) return nullptr;
    if (m_settings && m_settings->GetPlayerSectionSettings().GetDisableTransitions()) return nullptr;
    // Stepping back runs the transition of the slide being left.
    const QvCommon::Slide* counts = services.transitions->IsReverse() ? previous.get() : slide.get();
    // Stepping back with no previous slide gives a null slide here, so no transition.
    return counts ? counts->GetTransition() : nullptr;
}

void SlideHelper::GoSlide(const SlideStartServices& services, const SlidePtr& slide, const SlidePtr& previous,
                          ChannelModel* channel, bool noTransition)
{
    // A null slide returns before any logging, counting or cursor update.
    if (!slide) return;
    const HWND window = services.window;
    int thisCall = 0;
    try {
        if (g_pLog && g_pLog->IsEnabled(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW)) {
            CStringW line = L"SlideHelper::GoSlide: Slide: " + slide->GetName();
            if (previous) line += L"; Previous Slide: " + previous->GetName();
            g_pLog->Write(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW, line.GetString());
        }
        if (channel) channel->SelectVariableScope(slide.get());
        slide->ReloadObjectTexts();
        // A master slide is looked up only when there is a channel.
        QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr;
        if (services.functions) {
            slide->Build(*services.functions);
            if (master) master->Build(*services.functions);
        }
        // StartPreparedSlide sets this again when a started transition has timed objects.
        m_objectsStayHidden = false;
        g_bRenderAll = true;

        const Transition* transition = DecideTransition(services, slide, previous, noTransition);
        // The previous slide is drawn as the transition's starting picture (flag true) before its
        // resources are released below. If it cannot be drawn (no previous slide, no window info,
        // or an empty result), the transition is dropped and the slide starts without one.
        if (transition && services.renderer) {
            auto from = previous && services.windowInfo
                            ? services.renderer->RenderSlideToBitmap(previous, channel, SlideArea(*services.windowInfo),
                                                                     services.windowInfo)
                            : nullptr;
            if (from)
                services.transitions->SetSlideBitmap(std::move(from), true);
            else
                transition = nullptr;
        }
        if (previous) previous->ReleaseObjectResources();

        // The fit comes first, so the coordinates below are worked out for the fitted slide.
        if (services.windowInfo) services.windowInfo->FitSlideToWindow(window, slide.get());
        if (services.coordinates) {
            // Under the slides' locks: a slide started again may still be
            // stepped by the repaint thread, which reads its coordinates.
            if (master) master->CalculateObjectCoordinates(*services.coordinates, services.renderer);
            slide->CalculateObjectCoordinates(*services.coordinates, services.renderer);
        }
        const auto cache = channel ? channel->GetMediaCache().get() : nullptr;
        // The master is prepared before the slide, each with the channel's media cache (null
        // without a channel); the second argument is true when there is no renderer.
        for (QvCommon::Slide* prepared : {master, slide.get()}) {
            if (!prepared) continue;
            prepared->PrepareObjects(cache, services.renderer == nullptr);
            if (services.branches) services.branches->HandleHiddenBranches(*prepared);
        }
        // The slide is static only when neither the slide nor its master has anything that changes
        // by itself; a single animated picture on either makes it false.
        m_staticSlide = !AnyObjectActive(*slide) && !(master && AnyObjectActive(*master));
        if (m_pointer.hidden) ParkCursor(window);

        // A nested GoSlide run during StartPreparedSlide raises the count again. For example, the
        // outer call has thisCall 1 and the nested one makes it 2; the nested call ends with the
        // count at 2 and resets it to 0. The outer call then sees 0, not 1, so it stops touching
        // objects and leaves the count alone.
        thisCall = ++m_goSlideCallCount;
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_REENTRANCE, "<GoSlide: nThisCall = %d, nCalls = %d>", thisCall,
                           m_goSlideCallCount);
        StartPreparedSlide(services, slide, master, previous, channel, transition, thisCall);
        ReplayDeferredState(window);
    } catch (...) {
        if (g_pLog) g_pLog->Printf("exception GoSlide");
    }
    // thisCall is 0 when an exception came before counting; the count is reset only by the start
    // that is still current.
    if (thisCall != 0 && m_goSlideCallCount == thisCall) m_goSlideCallCount = 0;
    UpdateCursorAtPointer(window, slide.get(), services.windowInfo, channel);
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_REENTRANCE, "</GoSlide: nThisCall = %d, nCalls = %d>", thisCall,
                       m_goSlideCallCount);
}

void SlideHelper::StartPreparedSlide(const SlideStartServices& services, const SlidePtr& slide,
                                     QvCommon::Slide* master, const SlidePtr& previous, ChannelModel* channel,
                                     const Transition* transition, int thisCall)
{
    if (services.media) {
        services.media->HideUnusedBrowsers(slide.get());
        if (previous) {
            // Media are closed only when a slide is being left: all of them after a channel
            // change, which clears the flag once used, and otherwise only the video.
            if (m_channelChanged) {
                services.media->CloseAll();
                m_channelChanged = false;
            } else {
                services.media->CloseVideo();
            }
        }
    }
    if (!previous && g_pLog) g_pLog->Printf("No previous slide");

    // The slide comes before its master, and each one's own object advances its text item first.
    const QvCommon::Slide* const owners[] = {slide.get(), master};
    for (const QvCommon::Slide* owner : owners) {
        if (owner)
            if (const auto own = owner->GetSlideObject()) SelectNextTextItem(*own);
    }
    // A nested start (a message handled while this one runs) has taken over
    // when the count moved: this start leaves the objects to it.
    std::vector<std::shared_ptr<QvCommon::ObjectBase>> timed;
    for (const QvCommon::Slide* owner : owners) {
        if (!owner) continue;
        const auto& objects = owner->GetDisplayObjects();
        // Display objects are walked from last to first; the walk stops as soon as the count shows
        // a nested start.
        for (auto it = objects.rbegin(); it != objects.rend() && m_goSlideCallCount == thisCall; ++it) {
            const auto& object = *it;
            if (!object) continue;
            SelectNextTextItem(*object);
            const ObjectTiming timing = TimingOf(*object);
            // Delayed objects start hidden; objects with only an erase time stay visible but are
            // still collected.
            object->SetHidden(timing.delay != 0);
            if (timing.delay != 0 || timing.erase != 0) timed.push_back(object);
        }
    }

    // started is false when there is no transition or the wipe manager did not start one; the
    // slide is then painted directly.
    const bool started = transition && StartTransition(services, slide, channel, *transition);
    // After a started transition, timed objects stay hidden; otherwise they are shown again below.
    if (started && !timed.empty()) m_objectsStayHidden = true;
    if (!started) StartSlideWithoutTransition(services, slide, master);

    if (!m_objectsStayHidden) {
        if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_SCALING, "GoSlide: Unhide all objects (for subsequent WM_PAINTS?)");
        for (const auto& object : timed)
            object->SetHidden(false);
    }
}

bool SlideHelper::StartTransition(const SlideStartServices& services, const SlidePtr& slide, ChannelModel* channel,
                                  const Transition& values)
{
    QvCommon::WipeManager& wipes = *services.transitions;
    if (services.renderer && services.windowInfo)
        wipes.SetSlideBitmap(services.renderer->RenderSlideToBitmap(slide, channel, SlideArea(*services.windowInfo),
                                                                    services.windowInfo),
                             false);
    std::int32_t type = 0;
    std::int32_t duration = 0;
    std::int32_t acceleration = 0;
    std::int32_t deceleration = 0;
    std::int32_t width = 0;
    std::int32_t zoom = 0;
    std::int32_t direction = 0;
    values.GetTransitionValues(&type, &duration, &acceleration, &deceleration, &width, &zoom, &direction);
    // Width is used only by wipe and shape, acceleration and deceleration only by push, and zoom
    // only by reveal.
    switch (type) {
    case TRANSITION_WIPE: return wipes.StartTransition_Wipe(duration, width, direction);
    case TRANSITION_SHAPE: return wipes.StartTransition_Shape(duration, width, direction);
    case TRANSITION_PUSH: return wipes.StartTransition_Push(duration, acceleration, deceleration, direction);
    case TRANSITION_REVEAL: return wipes.StartTransition_Zoom(duration, direction, zoom);
    default: return wipes.StartTransition_Fade(duration);
    }
}

void SlideHelper::ReplayDeferredState(HWND window)
{
    // The state is read before being reset to idle. A state set while the slide started becomes a
    // posted message handled after GoSlide returns, e.g. STATE_SIZE becomes WM_SIZE, and
    // STATE_INIT posts QV_INITCHANNEL with wParam 2. Any other state just becomes idle.
    const QvUtils::PlayerState state = g_Globals.CurrentState;
    QvUtils::SetPlayerState(QvUtils::STATE_IDLE, kGoSlideCallSite);
    switch (state) {
    case QvUtils::STATE_SIZE: PostMessageW(window, WM_SIZE, 0, 0); break;
    case QvUtils::STATE_INIT: PostMessageW(window, QvUtils::QV_INITCHANNEL, 2, 0); break;
    case QvUtils::STATE_UPDATE: PostMessageW(window, QvUtils::QV_UPDATE, 0, 0); break;
    case QvUtils::STATE_CONFIGURE: PostMessageW(window, QvUtils::QV_CONFIGURE, 0, 0); break;
    case QvUtils::STATE_DESTROY:
        if (g_pLog) g_pLog->Printf("GoSlide, posting QV_DESTROY");
        PostMessageW(window, QvUtils::QV_DESTROY, 0, 0);
        break;
    default: break;
    }
}

void SlideHelper::StartSlideWithoutTransition(const SlideStartServices& services, const SlidePtr& slide,
                                              QvCommon::Slide* master)
{
    // Tickers advance, with separators when there is no renderer.
    StepSlideTickers(*slide, master, true, services.renderer == nullptr);
    if (services.renderer) {
        // The timer id is timerNumber plus kFirstTimerId, e.g. timer 2 gives kFirstTimerId + 2.
        if (services.imaging)
            for (const auto& gif : services.imaging->AnimatedGifs())
                if (gif->state == 3)
                    KillTimer(services.window,
                              static_cast<UINT_PTR>(gif->timerNumber) + QvCommon::AnimatedGifTimers::kFirstTimerId);
        services.renderer->ClearResourceCaches();
        services.renderer->PreloadSlideImages(slide);
        // The whole window is invalidated without erasing the background.
        InvalidateRect(services.window, nullptr, FALSE);
    }
    NotifySlideObjects(services.window, *slide, master);
    // With sound switched off in the settings the file is still set, just not played.
    const bool soundOff = m_settings && m_settings->GetPlayerSectionSettings().GetBase().SoundOff;
    StartSlideSound(*slide, services.sound, soundOff);
}

// With no sound interface nothing happens. With no sound entry, or with mute-by-media on a slide
// that has a media object, the file is cleared; otherwise it is set and played unless sound is
// off.
void SlideHelper::StartSlideSound(const QvCommon::Slide& slide, QvCommon::IBackgroundSound* sound, bool soundOff)
{
    if (!sound) return;
    const SlideSound* slideSound = slide.GetSound();
    if (!slideSound || !slideSound->HasEntry()) {
        sound->ClearFile();
        return;
    }
    CStringW stream;
    bool muteByMedia = false;
    slideSound->GetSlideSound(&stream, &muteByMedia);
    if (muteByMedia && slide.HasMediaObject()) {
        sound->ClearFile();
        return;
    }
    sound->SetFile(stream);
    if (!soundOff) sound->Play();
}

void SlideHelper::StepSlideTickers(QvCommon::Slide& slide, QvCommon::Slide* master, bool advance, bool withSeparator)
{
    // The master's tickers step before the slide's.
    if (master) master->UpdateTickers(advance, withSeparator, false);
    slide.UpdateTickers(advance, withSeparator, false);
}

void SlideHelper::NotifySlideObjects(HWND window, QvCommon::Slide& slide, QvCommon::Slide* master)
{
    if (master) master->NotifyObjects(window);
    slide.NotifyObjects(window);
}
