/*
 * Plays each medium whose WMP flag is clear through its own media core player, in a hidden child
 * window of the slide window that the player's video widget fills. Play builds a CMmObject for
 * each medium it starts: Prepare opens the player, and Run shows and starts it once the preroll
 * (an Opened event) has come. Each player wakes the main window with QV_DIRECTSHOW_NOTIFICATION,
 * and IsFinished drains every player in list order, dropping the media that end, fail or error.
 * The m_left set of player and refusal ids decides which notices still count, and a slide change
 * clears it.
 */
#include "Common/media/PlayMultiMediaDirectShow.h"

#include "Common/media/MediaEngineRules.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/Runtime.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Utils/Log.h"

#include <algorithm>
#include <stdexcept>

using QvUtils::LOGFLAG_MCI;
using QvUtils::LOGFLAG_QV_MESSAGES;

namespace {

constexpr const wchar_t* kWindowClass = L"QvDsClass";
constexpr UINT kEraseBackground = 0x0014; // WM_ERASEBKGND
constexpr std::int64_t kTicksPerMillisecond = 10000;

// The module instance the media windows are registered with, and whether
// their class is registered now (process-wide, as the class is).
HINSTANCE g_instance = nullptr;
// Set once RegisterClassW succeeds and cleared only when the engine's destructor unregisters the
// class, so a later engine registers it again.
bool g_classRegistered = false;

// The range of mouse messages that DirectShowWndProc forwards to the parent.
constexpr UINT kFirstMouseMessage = 0x0200; // WM_MOUSEMOVE
constexpr UINT kLastMouseMessage = 0x020E;  // WM_MOUSEHWHEEL

// Mouse input goes to the parent window at the parent's coordinates; erasing the background is
// skipped; WM_CLOSE and WM_DESTROY are logged and then handled by the default procedure.
LRESULT DirectShowWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The main window drains the video's mouse input, at its own client
    // coordinates.
    if (message >= kFirstMouseMessage && message <= kLastMouseMessage) {
        if (const HWND parent = GetParent(window)) {
            // The low and high words of lParam are signed client coordinates, and casting through
            // short keeps a negative x or y negative. For a child at (100, 50) in its parent, the
            // point (10, 20) becomes (110, 70).
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            MapWindowPoints(window, parent, &point, 1);
            // SendMessageW is synchronous, so the parent's own answer to the mouse message is
            // returned for the child and the default procedure never sees it. Without a parent,
            // the message falls through to DefWindowProcW.
            return SendMessageW(parent, message, wParam, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y))));
        }
    }
    switch (message) {
    case kEraseBackground:
        return 1; // the video covers the window
    case WM_CLOSE:
        if (g_pLog) g_pLog->Printf(LOGFLAG_QV_MESSAGES, "WM_CLOSE in DirectShowWndProc, hWnd = %p", window);
        break;
    case WM_DESTROY:
        if (g_pLog) g_pLog->Printf(LOGFLAG_QV_MESSAGES, "WM_DESTROY in DirectShowWndProc, hWnd = %p", window);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterWindowClass()
{
    // One class serves every media window of the process. A failed registration leaves the flag
    // false, so the next medium tries again.
    if (g_classRegistered) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &DirectShowWndProc;
    windowClass.hInstance = g_instance;
    windowClass.lpszClassName = kWindowClass;
    g_classRegistered = RegisterClassW(&windowClass) != 0;
}

// Converts 100-nanosecond ticks to seconds: 150,000,000 ticks (15,000 ms) give 15.0.
double Seconds(std::int64_t ticks) { return static_cast<double>(ticks) / (1000.0 * kTicksPerMillisecond); }

} // namespace

// ---- CMmObject --------------------------------------------------------------

CMmObject::CMmObject(const QvCommon::ObjectBase& object, QvCommon::MediaSettings settings)
    : BaseMediaObject(object), m_settings(std::move(settings))
{
    // Each medium makes sure the class is registered before Prepare creates its window.
    RegisterWindowClass();
}

CMmObject::~CMmObject()
{
    // The player is closed first, and only then is the window its video was placed in destroyed.
    if (m_player) m_player->Close();
    if (m_window) DestroyWindow(m_window);
}

void CMmObject::LogFailure(const char* step, const char* detail) const
{
    if (!g_pLog) return;
    // The logged code is always E_FAIL; the player's own words go on the separate plain line
    // below.
    g_pLog->Printf(LOGFLAG_MCI, "%s Error: %x File: %ls\n", step, static_cast<unsigned>(E_FAIL), m_settings.LogName());
    // What GStreamer said, as a plain line: it may quote the file.
    if (g_pLog->IsEnabled(LOGFLAG_MCI)) g_pLog->Write(LOGFLAG_MCI, detail);
}

bool CMmObject::Prepare(HWND parent)
{
    // An empty source counts as no source and is refused before any window or player exists.
    if (m_settings.source.empty()) return false;
    const RECT rect = Rect();
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_MCI, L"Prepare(pszFile=\"%s\", x=%d, y=%d, w=%d, h=%d)", m_settings.LogName(), rect.left,
                       rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // The start and end become ticks from whole milliseconds. A start of 2.5 s gives 25,000,000
    // ticks, and an end of 0 gives an m_stop of 0, which Opened settles once the duration is
    // known.
    m_start = QvCommon::WholeMilliseconds(m_settings.start) * kTicksPerMillisecond;
    m_stop = QvCommon::WholeMilliseconds(m_settings.end) * kTicksPerMillisecond;
    m_loop = m_settings.Loops();

    // The media window exists (hidden) before the pipeline starts, since the
    // video widget must have its place by then; sound alone gives it up.
    CreateMediaWindow(parent);
    QvPlatform::Media::PlayerOptions options;
    options.keepAspectRatio = false;
    // Only end of stream and errors stay on the bus. The wake-up is QV_DIRECTSHOW_NOTIFICATION to
    // the slide window, which hands it back to IsFinished.
    options.endAndErrorOnly = true;
    options.wakeWindow = parent;
    options.wakeMessage = QvCommon::QV_DIRECTSHOW_NOTIFICATION;
    // Video goes into the media window only when that window holds widgets; otherwise the options
    // keep their own video setting.
    if (m_window && QvPlatform::HoldsWidgets(m_window)) {
        options.video = QvPlatform::Media::VideoOutput::Widget;
        options.placeVideo = [window = m_window](void* widget) { QvPlatform::PutWidget(window, widget); };
    }
    m_player = std::make_unique<QvPlatform::Media::Player>(options);
    // The video is sized to the object's rectangle before opening, and UpdatePosition keeps it at
    // that size.
    m_player->SetVideoBounds(rect.right - rect.left, rect.bottom - rect.top);
    // A medium that prerolls nothing never ends: it is refused rather than
    // kept playing nothing, here or once its preroll fails.
    const QvPlatform::Media::OpenResult opened = m_player->Open(m_settings.source);
    // A refused open drops the player at once. The caller then destroys the medium, window
    // included, and posts a refusal notice.
    if (!opened.ok) {
        LogFailure("CMmObject::Prepare:RenderFile:", opened.error.c_str());
        m_player.reset();
        return false;
    }
    // The file is remembered only after a successful open, so NoteEnd compares the file at its end
    // with the file as it opened.
    RememberFile(m_settings.source);
    if (m_settings.alwaysMuted) m_player->SetMuted(true);
    return true;
}

void CMmObject::Opened()
{
    m_opened = true;
    // Whether the medium has video is known only after the preroll. Until then audioOnly stays
    // false, so IsVideoIdle counts a prerolling medium as video.
    audioOnly = m_player->VideoStreams() == 0;
    if (audioOnly && m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }

    const double duration = m_player->Duration().value_or(0);
    if (g_pLog) g_pLog->Printf(LOGFLAG_MCI, "  Duration = %.2f secs", duration);
    // An end not after the start plays to the end of the medium. A start of 5 s, an end of 0 and a
    // 30 s duration give an m_stop of 300,000,000 ticks, and a start of 40 s would be cut to 30 s.
    // With an unknown duration m_stop stays 0, and any start above it becomes 0.
    if (m_start >= m_stop) {
        m_stop = QvCommon::WholeMilliseconds(duration) * kTicksPerMillisecond;
        if (m_start > m_stop) m_start = m_stop;
    }
    // A medium of unknown length (a live stream) plays on without a stop.
    const std::optional<double> stop = m_stop > 0 ? std::optional<double>(Seconds(m_stop)) : std::nullopt;
    // A seek is needed only to leave position 0 or to set a stop. A refused seek is logged and
    // does not stop the medium.
    if ((m_start > 0 || stop) && !m_player->Seek(Seconds(m_start), stop)) {
        if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "SetPositions (not supported for streaming video)");
        LogFailure("CMmObject::Prepare:SetPositions:", "seek refused");
    }
    // The loop returns to the same start and stop, so each turn plays the same segment, and every
    // Looped event marks the medium as looped.
    m_player->SetLoop(m_loop, Seconds(m_start), stop);
    // A Run that came during the preroll was held back, and it is carried out now.
    if (m_runWhenOpened) Run();
}

void CMmObject::CreateMediaWindow(HWND parent)
{
    const RECT rect = Rect();
    // The window is created without WS_VISIBLE, so it stays hidden until Run shows it. The
    // medium's address goes along as the creation parameter.
    m_window = CreateWindowExW(0, kWindowClass, L"", WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, parent, nullptr, g_instance, this);
    if (!m_window && g_pLog)
        g_pLog->Printf(LOGFLAG_MCI, "CMmObject::Prepare: no media window for %ls", m_settings.LogName());
}

void CMmObject::Run()
{
    // Until its preroll is done the medium has neither its times nor a
    // picture: it starts then.
    if (!m_opened) {
        // Remembered so that Opened calls Run again; Pause clears this.
        m_runWhenOpened = true;
        return;
    }
    // A failed Play is only logged, and the window is still shown.
    if (m_player && !m_player->Play()) LogFailure("CMmObject::Run", "the pipeline does not play");
    if (m_window) {
        ShowWindow(m_window, SW_SHOW);
        UpdateWindow(m_window);
    }
}

CMmObject::Drained CMmObject::DrainEvents()
{
    // A medium without a player counts as finished.
    if (!m_player) return Drained::Finished;
    Drained drained = Drained::Nothing;
    // Events are handled in the order the player queued them. Returning on an end, an error or a
    // failed open discards every later event along with the medium.
    for (const QvPlatform::Media::PlayerEvent& event : m_player->Drain()) {
        switch (event.kind) {
        case QvPlatform::Media::PlayerEvent::Kind::Opened:
            Opened();
            drained = Drained::Opened;
            break;
        case QvPlatform::Media::PlayerEvent::Kind::OpenFailed:
            LogFailure("CMmObject::Prepare:RenderFile:", event.detail.c_str());
            // A failed preroll is reported as Failed rather than Finished, so the engine posts a
            // refusal notice and answers false to the notice that brought it.
            return Drained::Failed;
        case QvPlatform::Media::PlayerEvent::Kind::Looped:
            NoteEnd("CMmObject::IsFinished", m_settings);
            if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "  Looping");
            // The medium stays in the list; looped is what lets AllFinished answer true while it
            // keeps playing.
            looped = true;
            break;
        case QvPlatform::Media::PlayerEvent::Kind::Error:
            LogFailure("CMmObject::IsFinished", event.detail.c_str());
            [[fallthrough]];
        case QvPlatform::Media::PlayerEvent::Kind::End:
            // Only a true end of stream is checked by NoteEnd; an error otherwise ends the medium
            // in the same way.
            if (event.kind == QvPlatform::Media::PlayerEvent::Kind::End) NoteEnd("CMmObject::IsFinished", m_settings);
            // The medium is dropped now; its pipeline is closed with it.
            if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "  Finished");
            return Drained::Finished;
        default:
            break;
        }
    }
    return drained;
}

void CMmObject::Pause()
{
    // A pause during the preroll cancels the start held back for Opened.
    m_runWhenOpened = false;
    if (!m_player) {
        if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "No m_pIMediaControl");
        return;
    }
    if (!m_player->Pause()) LogFailure("Pause", "the pipeline does not pause");
}

void CMmObject::HideWindow(bool hide)
{
    const char* text = hide ? "CMmObject::HideWindow:Hide" : "CMmObject::HideWindow:Show";
    if (g_pLog) {
        g_pLog->Write(LOGFLAG_MCI, text);
        g_pLog->DebugPrintf("%s", text);
    }
    // An audio-only medium has no window left, so hiding and showing change nothing for it.
    if (m_window) ShowWindow(m_window, hide ? SW_HIDE : SW_SHOW);
}

void CMmObject::SetMuted(bool muted)
{
    if (m_player) m_player->SetMuted(muted);
}

void CMmObject::UpdatePosition()
{
    if (!m_window) return;
    const RECT rect = Rect();
    MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    // Both the child window and the video bounds follow the object's current rectangle.
    if (m_player) m_player->SetVideoBounds(rect.right - rect.left, rect.bottom - rect.top);
}

// ---- CPlayMultiMediaDirectShow ----------------------------------------------

CPlayMultiMediaDirectShow::CPlayMultiMediaDirectShow(HINSTANCE instance) { g_instance = instance; }

CPlayMultiMediaDirectShow::~CPlayMultiMediaDirectShow()
{
    CloseAll();
    // CloseAll destroys every media window first. The flag is cleared only when UnregisterClassW
    // succeeds.
    if (g_classRegistered && UnregisterClassW(kWindowClass, g_instance)) g_classRegistered = false;
}

void CPlayMultiMediaDirectShow::CloseAll()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "CloseAll");
    // m_kept is cleared before the list, so it never points at a destroyed medium.
    m_kept = nullptr;
    m_objects.clear();
    ForgetNotices();
}

void CPlayMultiMediaDirectShow::CloseVideo()
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_MCI, "CloseVideo, containing %d files", static_cast<int>(m_objects.size()));
    // Every medium except the kept audio-only one is destroyed, together with its window and
    // player.
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (it->get() == m_kept)
            ++it;
        else
            it = m_objects.erase(it);
    }
    // From here on, notices of the left slide's media no longer count.
    ForgetNotices();
}

void CPlayMultiMediaDirectShow::Remove(std::list<std::unique_ptr<CMmObject>>::iterator it)
{
    // This keeps m_kept from naming a destroyed medium; a later audio-only medium may then become
    // the kept one.
    if (it->get() == m_kept) m_kept = nullptr;
    m_objects.erase(it);
}

bool CPlayMultiMediaDirectShow::AllFinished()
{
    // Finished media are removed, so each one that remains counts only once it has looped, and an
    // empty list answers true.
    for (const auto& object : m_objects)
        if (!object->looped) return false;
    return true;
}

bool CPlayMultiMediaDirectShow::IsFinished(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_MCI, "IsFinished(wParam=%d, lParam=%p)", static_cast<int>(wParam),
                       reinterpret_cast<void*>(lParam));
    // A notice of a medium dropped by a slide change or a stop answers false without draining
    // anything.
    if (!IsCurrent(wParam, lParam)) return false;
    if (m_objects.empty()) return true;
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        const CMmObject::Drained drained = (*it)->DrainEvents();
        // Only the first audio-only medium to preroll while none is kept becomes the background
        // sound.
        if (drained == CMmObject::Drained::Opened && (*it)->audioOnly && !m_kept) m_kept = it->get();
        if (drained == CMmObject::Drained::Failed) {
            // The id is read before Remove destroys the medium; the failure notice posted under it
            // is the one that answers for the slide.
            const std::uint64_t id = (*it)->GetPlayer()->Id();
            Remove(it);
            NoticeFailure(window, id);
            return false;
        }
        if (drained == CMmObject::Drained::Finished) {
            // The id is kept so that a wake-up of this player that is still queued counts as
            // current. The loop stops here because erasing invalidated the iterator, so the media
            // after it wait for the next notice.
            m_left.insert((*it)->GetPlayer()->Id());
            Remove(it);
            break;
        }
    }
    return AllFinished();
}

bool CPlayMultiMediaDirectShow::IsCurrent(WPARAM wParam, LPARAM lParam)
{
    const auto id = static_cast<std::uint64_t>(lParam);
    // The failure of a medium, by its id (0: a notice naming none).
    if (wParam == 1) return id == 0 || m_left.contains(id);
    // Above the failure's 1 (and the WMP notices' 0) every wParam is a
    // player's wake-up: of a medium that plays, or that IsFinished dropped
    // while another's notice drained it.
    if (wParam <= 2) return true;
    // A wParam of 0 or 2 answers true with no lookup. Any higher wParam must be the id of a player
    // that is still listed or recorded in m_left.
    const auto player = static_cast<std::uint64_t>(wParam);
    return m_left.contains(player) ||
           std::any_of(m_objects.begin(), m_objects.end(), [player](const auto& object) {
               return object->GetPlayer() && object->GetPlayer()->Id() == player;
           });
}

void CPlayMultiMediaDirectShow::NoticeFailure(HWND window, std::uint64_t id)
{
    // The id is recorded first, so the notice counts when it comes back through IsCurrent.
    m_left.insert(id);
    PostMessageW(window, QvCommon::QV_DIRECTSHOW_NOTIFICATION, 1, static_cast<LPARAM>(id));
}

void CPlayMultiMediaDirectShow::ForgetNotices()
{
    m_left.clear();
}

bool CPlayMultiMediaDirectShow::IsVideoIdle()
{
    // A medium counts as video until its preroll shows it has no video stream.
    for (const auto& object : m_objects)
        if (!object->audioOnly) return false;
    return true;
}

bool CPlayMultiMediaDirectShow::IsAlreadyPlaying(const std::wstring& source) const
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_MCI, L"IsAlreadyPlaying('%ls')", source);
    for (const auto& object : m_objects) {
        const std::wstring& playing = object->Settings().source;
        if (playing.empty()) continue;
        if (g_pLog) g_pLog->Printf(LOGFLAG_MCI, L" playing %ls (%p)", playing, static_cast<const void*>(object.get()));
        // Whether two sources match is decided by SameSource.
        if (QvCommon::SameSource(playing, source)) return true;
    }
    return false;
}

void CPlayMultiMediaDirectShow::Play(HWND window, QvCommon::ObjectBase* object)
{
    if (!object) return;
    std::optional<QvCommon::MediaSettings> settings = QvCommon::MediaSettings::Of(*object);
    if (!settings) return;
    // A close-all event acts before the WMP flag is read, so it closes this engine's media
    // whichever engine the object belongs to.
    if (settings->event == QvCommon::kMediaCloseAll) {
        CloseAll();
        return;
    }
    if (settings->wmp || settings->event == QvCommon::kMediaNone) return;
    if (settings->event == QvCommon::kMediaStop) {
        if (settings->source.empty()) return;
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            const std::wstring& playing = (*it)->Settings().source;
            // The next iterator is taken before Remove erases the current one.
            auto next = std::next(it);
            if (!playing.empty() && QvCommon::SameSource(playing, settings->source)) Remove(it);
            it = next;
        }
        return;
    }
    // A source already playing in this engine is not started a second time.
    if (settings->source.empty() || IsAlreadyPlaying(settings->source)) return;
    auto medium = std::make_unique<CMmObject>(*object, std::move(*settings));
    if (!medium->Prepare(window)) {
        medium.reset();
        // A refused medium gets a fresh refusal id, which IsCurrent accepts because NoticeFailure
        // records it in m_left.
        NoticeFailure(window, QvCommon::NewRefusalId());
        return;
    }
    CMmObject* started = medium.get();
    m_objects.push_back(std::move(medium));
    // Run is called once the medium is listed, since the player's wake-ups drain through the list;
    // Run itself waits for the preroll.
    started->Run();
}

void CPlayMultiMediaDirectShow::UpdatePositions()
{
    for (const auto& object : m_objects) object->UpdatePosition();
}

void CPlayMultiMediaDirectShow::StopAll()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "CPlayMultiMediaDirectShow::StopAll");
    CloseAll();
}

void CPlayMultiMediaDirectShow::PauseAll()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "PauseAll");
    for (const auto& object : m_objects) {
        object->Pause();
        // Paused media are hidden, and ResumeAll shows them again.
        object->HideWindow(true);
    }
}

void CPlayMultiMediaDirectShow::ResumeAll()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "ResumeAll");
    for (const auto& object : m_objects) {
        // Before the preroll, Run only holds the start, while HideWindow(false) shows the window
        // at once.
        object->Run();
        object->HideWindow(false);
    }
}

void CPlayMultiMediaDirectShow::HideVideo()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "HideVideo");
    for (const auto& object : m_objects) object->HideWindow(true);
}

void CPlayMultiMediaDirectShow::ToggleSound(bool mute)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "ToggleSound");
    // Always-muted media stay muted through a global mute toggle.
    for (const auto& object : m_objects)
        if (!object->Settings().alwaysMuted) object->SetMuted(mute);
}

void CPlayMultiMediaDirectShow::MuteFlaggedObjects()
{
    // This only mutes; ToggleSound(false) is what brings their sound back.
    for (const auto& object : m_objects)
        if (object->Settings().event == QvCommon::kMediaLoopMutable) object->SetMuted(true);
}

std::unique_ptr<CPlayMultiMediaDirectShow> Create_CPlayMultiMediaDirectShow(HINSTANCE instance)
{
    // Without the media runtime no engine is made. The message is logged without a log flag, and
    // the caller gets the exception.
    if (!QvPlatform::Media::IsRuntimeAvailable()) {
        if (g_pLog)
            g_pLog->Printf("Create_CPlayMultiMediaDirectShow::DirectX not installed Error: %x\n",
                           static_cast<unsigned>(E_FAIL));
        throw std::runtime_error("DirectX not installed");
    }
    return std::make_unique<CPlayMultiMediaDirectShow>(instance);
}
