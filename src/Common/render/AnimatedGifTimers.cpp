/*
 * Drives the GIF frame clock together with the renderer's DrawImage through each GIF's state: once
 * drawing has advanced a frame and set state 2, StartTimers arms a one-shot timer for that frame's
 * delay and sets 3. OnTimer then sets 1 and invalidates every rectangle the GIF is drawn in, so
 * the next paint advances it again.
 */
#include "Common/render/D2DImageRenderer.h"

#include "Lib/logic/SlideWindowInfo.h"

namespace QvCommon {

void AnimatedGifTimers::StartTimers()
{
    for (const std::shared_ptr<QvLib::AnimatedGifInfo>& gif : m_wic.AnimatedGifs()) {
        if (gif->frameCount < 2 || gif->state != 2) continue;
        // The last loop ends on its last frame: the next one would start
        // the loop after the last.
        const bool lastLoopShown = gif->hasLoop && gif->frameIndex == 0 && gif->loopNumber == gif->loopCount + 1u;
        if (lastLoopShown) continue;
        m_sink.SetGifTimer(static_cast<UINT_PTR>(gif->timerNumber) + kFirstTimerId, gif->frameDelay);
        gif->state = 3;
    }
}

bool AnimatedGifTimers::OnTimer(HWND window, UINT_PTR id)
{
    if (id < kFirstTimerId) return false;
    // Killed at once so each delay fires only once; StartTimers arms the next one after the next
    // frame is drawn.
    m_sink.KillGifTimer(id);
    const std::shared_ptr<QvLib::AnimatedGifInfo> gif =
        m_wic.FindAnimatedGifByTimer(static_cast<int>(id - kFirstTimerId));
    if (!gif || gif->state != 3) return true;
    gif->state = 1;
    for (const auto& [key, rect] : gif->objectRects)
        m_window.InvalidateSlideRect(window, rect, false, false);
    return true;
}

} // namespace QvCommon
