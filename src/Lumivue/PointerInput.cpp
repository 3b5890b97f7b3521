/*
 * Handles the pointer over a playing slide: it finds the object under a point, dispatches clicks
 * to branches, chooses the cursor, moves a hidden pointer into the window's corner and filters
 * small screensaver mouse moves. Hit tests and presses go to the slide first and then to the
 * channel's master slide when there is one. The hand cursor shows when either slide reports an
 * object under the pointer. m_cursor remembers the last cursor set, and m_pointer.hidden blocks
 * cursor changes and enables parking. The jitter filter keeps its last position in caller-owned
 * variables, passed by reference at each call.
 */
#include "Lumivue/SlideHelper.h"

#include "Common/render/SlideWindowInfo.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lumivue/BranchManager.h"
#include "Platform/Ui/Cursors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Window.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

#include <cstdlib>

namespace {

// FILETIME units (100 ns) of the jitter filter.
constexpr ULONGLONG kStartGrace = 30'000'000ULL; // 3 s
// Moves whose interval is above this, one tenth of kStartGrace, are ignored.
constexpr ULONGLONG kMoveInterval = 1'000'000ULL; // 0.1 s
// Pixels a move must exceed in one direction to count.
constexpr int kJitterPixels = 5;

} // namespace

std::shared_ptr<QvCommon::ObjectBase> SlideHelper::FindObjectAtPoint(const QvCommon::Slide& slide, int x, int y,
                                                                     bool& found, const ChannelModel* channel)
{
    // Reset first, so the caller never keeps a stale true. The slide's ObjectAtPoint, then the
    // master's, may set it.
    found = false;
    if (auto object = slide.ObjectAtPoint(x, y, &found)) return object;
    if (const QvCommon::Slide* master = channel ? channel->GetMasterSlide(slide) : nullptr)
        if (auto object = master->ObjectAtPoint(x, y, &found)) return object;
    // Without a hit on either slide, the slide object itself is returned, so a present slide
    // always yields an object to branch on.
    return slide.GetSlideObject();
}

bool SlideHelper::HandleClick(HWND window, const SlidePtr& slide, int x, int y, bool screensaver,
                              QvLib::IBranchManager* branches, const ChannelModel* channel)
{
    if (g_pLog) g_pLog->Printf("HandleClick(%d, %d)", x, y);
    // A screensaver click is refused (false) unless the interactive screensaver setting is on.
    // Without a settings manager it counts as off.
    if (screensaver && !(m_settings && m_settings->GetInteractiveScreensaver())) return false;
    // Without a slide there is nothing to hit.
    if (slide) ClickOnObject(window, *slide, x, y, screensaver, branches, channel);
    // True means the click was taken, even when there was no slide.
    return true;
}

void SlideHelper::ClickOnObject(HWND window, QvCommon::Slide& slide, int x, int y, bool screensaver,
                                QvLib::IBranchManager* branches, const ChannelModel* channel)
{
    bool found = false;
    const auto object = FindObjectAtPoint(slide, x, y, found, channel);
    if (object && branches) {
        branches->BranchByChannelId(window, screensaver, *object, channel);
        branches->HandlePostBranch(window, object);
        // The launch option is 1 when GetBranchFlag400 is set, else 0. Both link branches below
        // get the same option and close flag.
        const int launchOption = object->GetBranchFlag400() ? 1 : 0;
        const bool closeAfter = object->GetBranchFlag10();
        // The link and the ticker link at the click point are each passed to Branch, after the
        // channel branch and HandlePostBranch.
        branches->Branch(window, screensaver, object->GetLinkAt(x, y), launchOption, closeAfter);
        branches->Branch(window, screensaver, object->GetTickerLinkAt(x, y), launchOption, closeAfter);
    }
    // The press reaches the slides even when nothing was hit or there is no branch manager.
    PressOnSlide(window, &slide, x, y, channel);
}

void SlideHelper::PressOnSlide(HWND window, QvCommon::Slide* slide, int x, int y, const ChannelModel* channel)
{
    // A null slide is ignored, so the master is not pressed either.
    if (!slide) return;
    slide->OnMouseDown(window, x, y);
    if (QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr)
        master->OnMouseDown(window, x, y);
}

void SlideHelper::UpdateCursorAt(HWND window, QvCommon::Slide* slide, int x, int y, const ChannelModel* channel)
{
    if (!slide) return;
    bool onObject = slide->OnMouseMove(window, x, y);
    if (QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr)
        onObject = master->OnMouseMove(window, x, y) || onObject;
    const HCURSOR cursor = LoadCursorW(nullptr, onObject ? IDC_HAND : IDC_ARROW);
    // SetCursor runs only when the cursor changes and the pointer is shown. While hidden, m_cursor
    // stays as it was, so the first move after showing sets the cursor again.
    if (cursor != m_cursor && !m_pointer.hidden) {
        SetCursor(cursor);
        m_cursor = cursor;
    }
}

void SlideHelper::UpdateCursorAtPointer(HWND window, QvCommon::Slide* slide,
                                        const QvCommon::CSlideWindowInfo* windowInfo, const ChannelModel* channel)
{
    // Only for an interactive screensaver with a slide and geometry. The point goes screen →
    // client → slide coordinates.
    if (!slide || !windowInfo || !(m_settings && m_settings->GetInteractiveScreensaver())) return;
    POINT point{};
    if (!GetCursorPos(&point) || !ScreenToClient(window, &point)) return;
    int x = point.x;
    int y = point.y;
    windowInfo->WindowToSlidePoint(&x, &y);
    UpdateCursorAt(window, slide, x, y, channel);
}

void SlideHelper::ParkCursor(HWND window)
{
    // Parking applies only while the pointer is hidden.
    if (!m_pointer.hidden) return;
    RECT rect{};
    POINT point{};
    if (!GetWindowRect(window, &rect) || !GetCursorPos(&point)) return;
    // The last pixel inside the window rectangle. For a window at 0,0,1920,1080 this is 1919,1079.
    const POINT corner{rect.right - 1, rect.bottom - 1};
    // The pointer is left alone when it is already on that column or that row.
    if (point.x == corner.x || point.y == corner.y) return;
    if (g_pLog) g_pLog->Printf("Mouse Cursor Before = %d %d\n", point.x, point.y);
    if (!SetCursorPos(corner.x, corner.y)) {
        if (g_pLog) g_pLog->Printf("Failed To Set Mouse Cursor Position\n");
    }
    // Read back after the attempt, so the log shows where the pointer really is, even after a
    // failure.
    GetCursorPos(&point);
    if (g_pLog) g_pLog->Printf("Mouse Cursor After = %d %d\n", point.x, point.y);
}

bool SlideHelper::IsInsignificantMouseMove(ULONGLONG sinceStart, int x, int y, int& lastX, int& lastY,
                                           ULONGLONG interval)
{
    if (g_pLog) g_pLog->Printf("Mouse move detected (x=%4d, y=%4d)", x, y);
    // True means the move is ignored. In the first 3 s every move is ignored, but its position is
    // recorded as the reference.
    if (sinceStart < kStartGrace) {
        if (g_pLog) g_pLog->Printf("  eat it (too soon after start screensaver)");
        lastX = x;
        lastY = y;
        return true;
    }
    // A long interval ignores the move without recording it, so the reference stays where it was.
    if (interval > kMoveInterval) {
        if (g_pLog) g_pLog->Printf("  eat it (Time is too long %d)", static_cast<int>(interval));
        return true;
    }
    if (g_pLog) g_pLog->Printf("  significant move (Time is short %d)", static_cast<int>(interval));
    // The unset last position lies at the largest int: the distance to it
    // is taken in 64 bits.
    const long long deltaX = std::llabs(static_cast<long long>(x) - lastX);
    const long long deltaY = std::llabs(static_cast<long long>(y) - lastY);
    // Only a step of more than 5 px on an axis counts and moves the reference. Small steps add up:
    // from (100,100), moves to (103,100) and (106,100) give deltas of 3 and then 6, and the second
    // one counts.
    if (deltaX > kJitterPixels || deltaY > kJitterPixels) {
        if (g_pLog)
            g_pLog->Printf("  significant move (deltaX = %4d, deltaY = %4d))", static_cast<int>(deltaX),
                           static_cast<int>(deltaY));
        lastX = x;
        lastY = y;
        return false;
    }
    if (g_pLog)
        g_pLog->Printf("  eat it (coordinates did not change much (deltaX = %4d, deltaY = %4d))",
                       static_cast<int>(deltaX), static_cast<int>(deltaY));
    return true;
}
