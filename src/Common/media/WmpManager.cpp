/*
 * Plays each medium whose WMP flag is set through a CWMPHost: a child host window over the slide
 * holding a media core player and, where the window takes widgets, a status view. The player wakes
 * the host window with kPlayerWake, and HostProc, which finds the host through a map of host
 * windows, drains the player's events into play states. An end, a stop or a reached end time
 * either rewinds a looping medium or posts QV_DIRECTSHOW_NOTIFICATION with wParam 0 and the host's
 * id. A monitor timer watches for stalls, low frame rates and lasting errors and requests a reset,
 * which the host carries out when CWmpManager::IsFinished hands that notice back.
 */
#include "Common/media/WmpManager.h"

#include "Common/media/MediaEngineRules.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/StatusView.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Utils/Log.h"

#include <atomic>
#include <cmath>
#include <map>

using QvUtils::LOGFLAG_MCI;

namespace QvCommon {

namespace {

constexpr const wchar_t* kHostClass = L"WMP Host Container";
// The player's wake-up, to the host window; wParam is the player's id.
constexpr UINT kPlayerWake = WM_APP + 0x31;
// The one timer of a host window; it drives Check.
constexpr UINT_PTR kMonitorTimer = 1;

// Host ids start at 1 and only grow, so an lParam of 0 never names a host, and the manager reads
// such a notice as one from the other engine.
std::atomic<std::uint64_t> g_nextHostId{1};

// The host of each host window (UI thread only).
std::map<HWND, CWMPHost*>& HostsByWindow()
{
    // Entries are added in Prepare and removed in the destructor before the window is destroyed.
    static std::map<HWND, CWMPHost*> hosts;
    return hosts;
}

void RegisterHostClass(LRESULT (*procedure)(HWND, UINT, WPARAM, LPARAM))
{
    // The class is registered once per process, with no module instance; after a failed
    // registration, the next host tries again.
    static bool registered = false;
    if (registered) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = kHostClass;
    registered = RegisterClassW(&windowClass) != 0;
}

} // namespace

CWMPHost::CWMPHost(const ObjectBase& object, MediaSettings settings)
    : BaseMediaObject(object), m_id(g_nextHostId++), m_settings(std::move(settings))
{
}

CWMPHost::~CWMPHost()
{
    // Guards against a second teardown of the same host.
    if (m_destroyed) return;
    m_destroyed = true;
    if (m_window) {
        // The timer is killed first, so no Check runs against a closing player.
        KillTimer(m_window, kMonitorTimer);
        ClosePlayer();
        // The host is removed from the map before DestroyWindow, so the WM_DESTROY that call sends
        // reaches DefWindowProcW with no host.
        HostsByWindow().erase(m_window);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    ClosePlayer();
    m_view.reset();
    m_parent = nullptr;
}

void CWMPHost::LogFailure(const char* step, const std::string& reason) const
{
    if (!g_pLog) return;
    // Failures are logged under LOGFLAG_ALWAYS, with the reason appended when there is one.
    if (reason.empty())
        g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, "%s Error: %x File: %ls\n", step, static_cast<unsigned>(E_FAIL),
                       m_settings.LogName());
    else
        g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, "%s Error: %x File: %ls: %s\n", step, static_cast<unsigned>(E_FAIL),
                       m_settings.LogName(), reason);
}

LRESULT CWMPHost::HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it = HostsByWindow().find(window);
    CWMPHost* host = it == HostsByWindow().end() ? nullptr : it->second;
    if (host) {
        switch (message) {
        case kPlayerWake:
            // A wake-up of a player the host has closed since names an id
            // the host's player does not have.
            if (host->m_player && wParam == static_cast<WPARAM>(host->m_player->Id())) host->DrainPlayer();
            return 0;
        case WM_TIMER:
            // Every WM_TIMER is answered here, and only kMonitorTimer runs Check.
            if (wParam == kMonitorTimer) host->Check();
            return 0;
        case WM_DESTROY:
            // A host window destroyed other than by the host's destructor closes its player while
            // the host still exists.
            host->ClosePlayer();
            break;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CWMPHost::Prepare(HWND parent)
{
    m_start = m_settings.start;
    m_end = m_settings.end;
    m_parent = parent;
    // The host class is registered on first use, with HostProc as the procedure for every host
    // window.
    RegisterHostClass(&CWMPHost::HostProc);
    const RECT rect = Rect();
    m_window = CreateWindowExW(0, kHostClass, L"", WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    // Without a window the host has no map entry, no timer and no view, and InitializePlayer
    // fails.
    if (m_window) HostsByWindow()[m_window] = this;
    // The status view fills the window and carries the video once the player places it there.
    if (m_window && QvPlatform::HoldsWidgets(m_window)) {
        m_view = std::make_unique<QvPlatform::Media::StatusView>();
        QvPlatform::PutWidget(m_window, m_view->Widget());
    }
    m_loop = m_settings.Loops();
    // Prepare reports nothing: a host whose player could not be made is kept and marked in error.
    if (!InitializePlayer()) m_error = true;
    if (m_window) ShowWindow(m_window, SW_SHOW);
}

bool CWMPHost::InitializePlayer()
{
    // Counters and flags return to their start on every call, the reset path included, even when
    // the player already exists.
    m_lastReceivedPackets = 0;
    m_error = false;
    m_notified = false;
    m_resetCount = 0;
    m_errorCount = 0;
    m_stalledCount = 0;
    m_lowFrameRateCount = 0;
    if (m_player) return true;
    if (!m_window) {
        LogFailure("CWMPHost::InitializePlayer:CreateControl");
        return false;
    }
    QvPlatform::Media::PlayerOptions options;
    // This engine keeps the video's aspect ratio inside the rectangle.
    options.keepAspectRatio = true;
    options.wakeWindow = m_window;
    options.wakeMessage = kPlayerWake;
    if (m_view) {
        options.video = QvPlatform::Media::VideoOutput::Widget;
        options.placeVideo = [view = m_view.get()](void* widget) { view->SetVideo(widget); };
    }
    m_player = std::make_unique<QvPlatform::Media::Player>(options);
    const RECT rect = Rect();
    m_player->SetVideoBounds(rect.right - rect.left, rect.bottom - rect.top);
    m_opened = false;
    m_wantPlaying = false;
    m_bufferingPercent = 100;
    m_duration = 0;
    m_lastRenderedFrames = 0;
    // The monitor measures frame rates from this moment.
    m_lastCheckNanoseconds = QvPlatform::CurrentClock().MonotonicNanoseconds();
    // The control opens its URL without starting (auto-start off); what it
    // cannot open is its error, which the monitor answers with a reset.
    if (!m_settings.source.empty()) {
        const QvPlatform::Media::OpenResult opened = m_player->Open(m_settings.source);
        if (!opened.ok) {
            LogFailure("CWMPHost::InitializePlayer:put_URL", opened.error);
            // A refused URL is not final: the m_error set here lets Check request a reset after
            // kErrorLimit checks.
            HandleError(opened.error);
        } else {
            RememberFile(m_settings.source);
        }
    }
    // Applied to every new player, so a reset keeps an always-muted medium muted.
    if (m_settings.alwaysMuted) m_player->SetMuted(true);
    // The start position is set once the medium has opened (DrainPlayer).
    if (m_start >= m_end) m_end = 0;
    // Ready is one of the states IsFinished counts as finished, until the player reports Playing.
    m_playState = kWmpReady;
    StatusChange();
    return true;
}

void CWMPHost::ClosePlayer()
{
    if (!m_player) return;
    m_player->Close();
    m_player.reset();
    m_playState = kWmpUndefined;
}

void CWMPHost::Play()
{
    // Any Play cancels a stop that was made in place of a pause.
    m_stoppedInsteadOfPaused = false;
    if (m_player) {
        m_wantPlaying = true;
        if (!m_player->Play()) LogFailure("CWMPHost::Play:play");
    }
    // The monitor runs from the first Play until the host is destroyed.
    if (m_player && m_window) SetTimer(m_window, kMonitorTimer, kCheckMilliseconds, nullptr);
}

void CWMPHost::Pause()
{
    if (!m_player) return;
    // A pause that works keeps the pipeline, and m_wantPlaying set to false makes buffering events
    // leave the player paused.
    if (m_player->Pause()) {
        m_wantPlaying = false;
        m_playState = kWmpPaused;
        StatusChange();
        return;
    }
    LogFailure("CWMPHost::Pause:pause");
    // A refused pause becomes a stop. This flag keeps PlayStateChange from treating that stop as
    // an end, so the medium neither loops nor notifies.
    m_stoppedInsteadOfPaused = true;
    StopControls();
}

void CWMPHost::Resume()
{
    m_stoppedInsteadOfPaused = false;
    if (!m_player) return;
    // A stopped control has no pipeline left: it opens its URL again.
    if (!m_player->IsOpen()) {
        // After the stop fallback the pipeline is gone, so StartPlayer reopens the source and
        // plays it, seeking to the start once it is open.
        StartPlayer(false);
        return;
    }
    m_wantPlaying = true;
    if (!m_player->Play()) LogFailure("CWMPHost::Resume:play");
}

void CWMPHost::StopControls()
{
    m_wantPlaying = false;
    // Stopping a pipeline waits for its streaming threads, and a stopped
    // control opens its URL again to play: the pipeline goes as a closed
    // one does.
    m_player->Close();
    // The stop is reported at once; PlayStateChange then loops or notifies, unless the stop was
    // made in place of a pause.
    m_playState = kWmpStopped;
    PlayStateChange(kWmpStopped);
}

void CWMPHost::StartPlayer(bool stopFirst)
{
    if (!m_player) return;
    // A stopped control has no pipeline: it opens its URL again, as it
    // does after stop, and goes to the start once it has opened.
    if (stopFirst || m_playState == kWmpStopped || !m_player->IsOpen()) {
        // A reopened player raises Opened again, which reruns OpenStateChange and seeks to
        // m_start.
        m_opened = false;
        const QvPlatform::Media::OpenResult opened = m_player->Open(m_settings.source);
        if (!opened.ok) {
            LogFailure("CWMPHost::StartPlayer:play", opened.error);
            HandleError(opened.error);
            return;
        }
    } else if (!m_player->Seek(m_start)) {
        // While the pipeline is still open, the host only seeks back to the start before playing.
        LogFailure("CWMPHost::StartPlayer:put_currentPosition");
    }
    m_wantPlaying = true;
    if (!m_player->Play()) LogFailure("CWMPHost::StartPlayer:play");
}

void CWMPHost::Rewind()
{
    StartPlayer(false);
    // looped lets AllFinished answer true for this host, and m_loops counts the turns.
    looped = true;
    ++m_loops;
}

void CWMPHost::CheckPlaybackTime()
{
    // An end time is enforced only while it is positive, no reset is pending and the pipeline is
    // open. The check runs once per monitor tick, so the stop comes within one tick after m_end.
    if (!(m_end > 0) || m_resetRequested || !m_player || !m_player->IsOpen()) return;
    if (m_playState == kWmpStopped) return;
    const auto position = m_player->Position();
    // The stop goes through PlayStateChange, so a looping host rewinds and any other notifies.
    if (position && *position >= m_end) StopControls();
}

// Without a player the state is undefined, whatever m_playState holds.
int CWMPHost::GetWMPCorePlayState() const { return m_player ? m_playState : kWmpUndefined; }

void CWMPHost::NotifyFinished()
{
    // At most one notice is posted until IsFinished finds the host still playing or
    // InitializePlayer runs again.
    if (m_notified) return;
    m_notified = true;
    PostMessageW(m_parent, QV_DIRECTSHOW_NOTIFICATION, 0, static_cast<LPARAM>(m_id));
}

void CWMPHost::RequestReset()
{
    // The reset waits for the notice: IsFinished closes and rebuilds the player when the main
    // window hands the notice back. If a notice is already outstanding, no new one is posted.
    m_resetRequested = true;
    NotifyFinished();
}

bool CWMPHost::IsFinished()
{
    if (m_resetRequested) {
        ClosePlayer();
        if (!InitializePlayer()) m_error = true;
        m_resetRequested = false;
    }
    if (!m_player) return true;
    const int state = GetWMPCorePlayState();
    // After a reset the new player is Ready, so a host that does not loop answers finished and the
    // manager drops it, while a looping host is rewound.
    if (state == kWmpStopped || state == kWmpMediaEnded || state == kWmpReady) {
        // A looping host restarts and answers false, however many turns it has made.
        if (m_loop) {
            // Setting the position of a control that is not playing starts it.
            Rewind();
            return false;
        }
        return true;
    }
    // The host is still playing, so its next end may notify again.
    m_notified = false;
    return false;
}

void CWMPHost::DrainPlayer()
{
    using Kind = QvPlatform::Media::PlayerEvent::Kind;
    // Each drained event may change the play state and, through PlayStateChange, post the finish
    // notice.
    for (const QvPlatform::Media::PlayerEvent& event : m_player->Drain()) {
        if (!m_player) return; // closed by what an event did
        switch (event.kind) {
        case Kind::Opened:
            // OpenStateChange runs once per open, because a reopen through StartPlayer clears
            // m_opened first.
            if (!m_opened) {
                m_opened = true;
                OpenStateChange(13);
            }
            // Every Opened event goes to m_start, whether it comes from the first open or a
            // reopen.
            if (m_start > 0 && !m_player->Seek(m_start)) LogFailure("CWMPHost::InitializePlayer:put_currentPosition");
            break;
        case Kind::OpenFailed:
            LogFailure("CWMPHost::InitializePlayer:put_URL", event.detail);
            HandleError(event.detail);
            break;
        case Kind::Playing:
            // Playing is reported only when the buffer is full; while the player is buffering, the
            // Buffering case owns the state.
            if (m_bufferingPercent >= 100) {
                m_playState = kWmpPlaying;
                PlayStateChange(kWmpPlaying);
            }
            break;
        case Kind::Buffering:
            m_bufferingPercent = event.percent;
            // A host that was not asked to play, because it is paused or stopped, only records the
            // percent.
            if (!m_wantPlaying) break;
            if (event.percent < 100 && m_playState != kWmpBuffering) {
                // The player waits paused until its buffer is full again.
                m_player->Pause();
                // At 40% the player pauses and the state becomes Buffering. At 100% Play resumes
                // it, and the Playing event that follows, with m_bufferingPercent at 100, sets
                // Playing.
                m_playState = kWmpBuffering;
                PlayStateChange(kWmpBuffering);
            } else if (event.percent >= 100 && m_playState == kWmpBuffering) {
                m_player->Play();
            }
            StatusChange();
            break;
        case Kind::End:
            NoteEnd("CWMPHost::PlayStateChange", m_settings);
            // The end goes through PlayStateChange: a looping host rewinds, and any other posts
            // the finish notice.
            m_playState = kWmpMediaEnded;
            PlayStateChange(kWmpMediaEnded);
            break;
        case Kind::Error:
            HandleError(event.detail);
            break;
        default:
            break;
        }
    }
}

void CWMPHost::GenerateResetTime()
{
    // Called only for media of no known duration. The number of monitor checks before a forced
    // reset runs from 21600 (remainder 0) to 28200 (remainder 11) in steps of 600, chosen by the
    // tick count at the time of opening.
    m_resetTime = static_cast<int>(GetTickCount() % 12) * 600 + 21600;
    m_resetCount = 0;
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, "CWMPHost::GenerateResetTime: %d", m_resetTime);
}

void CWMPHost::OpenStateChange(int state)
{
    // Only state 13 is acted on; DrainPlayer passes it on the first Opened event of each open.
    if (state != 13) return;
    const auto duration = m_player ? m_player->Duration() : std::nullopt;
    m_duration = duration && *duration > 0 ? *duration : 0;
    // A duration of 0 arms the periodic reset that Check counts down.
    if (m_duration == 0) GenerateResetTime();
    // An open end is replaced by the duration. For a duration of 0 the end stays 0, so
    // CheckPlaybackTime does nothing.
    if (m_start >= m_end) m_end = m_duration;
}

void CWMPHost::PlayStateChange(int state)
{
    StatusChange();
    if (state != kWmpStopped && state != kWmpMediaEnded && state != kWmpReady) return;
    // A stop made in place of a refused pause only updates the status.
    if (m_stoppedInsteadOfPaused) return;
    if (m_loop)
        Rewind();
    else
        NotifyFinished();
}

void CWMPHost::StatusChange()
{
    if (m_view) {
        const int state = GetWMPCorePlayState();
        m_view->SetText(StatusText());
        // Video is shown only while the player is playing or paused; in every other state only the
        // text is shown.
        m_view->ShowVideo(state == kWmpPlaying || state == kWmpPaused);
    }
    if (m_window) InvalidateRect(m_window, nullptr, TRUE);
}

void CWMPHost::HandleError(const std::string& text)
{
    if (g_pLog) g_pLog->DebugPrintf("%s\n", text);
    m_error = true;
    StatusChange();
}

std::wstring CWMPHost::StatusText() const
{
    switch (GetWMPCorePlayState()) {
    case kWmpStopped:
        return L"Stopped";
    case kWmpPaused:
        return L"Paused";
    case kWmpPlaying:
        return L"Playing";
    case kWmpBuffering:
        // A negative percent is shown as 0.
        return L"Buffering (" + std::to_wstring(std::max(0, m_bufferingPercent)) + L"%)";
    case kWmpMediaEnded:
        return L"Media ended";
    case kWmpReady:
        return m_error ? L"Error" : L"Ready";
    default:
        return m_error ? L"Error" : L"";
    }
}

void CWMPHost::Check()
{
    // No checks run while a reset waits for IsFinished.
    if (m_resetRequested) return;
    const int state = GetWMPCorePlayState();
    if (state == kWmpBuffering) StatusChange();
    const std::uint64_t now = QvPlatform::CurrentClock().MonotonicNanoseconds();
    // elapsed is the time in nanoseconds since the previous check; the first check measures from
    // InitializePlayer.
    const std::uint64_t elapsed = now - m_lastCheckNanoseconds;
    m_lastCheckNanoseconds = now;
    if (m_player && m_player->IsOpen()) {
        // The control's frame rate is frames per 100 seconds; its received
        // packets grow with what arrives, as the position does.
        const std::uint64_t rendered = m_player->RenderedFrames();
        // A frame count lower than the last one gives 0 frames rather than a wrapped unsigned
        // difference.
        const std::uint64_t frames = rendered - std::min(rendered, m_lastRenderedFrames);
        m_lastRenderedFrames = rendered;
        // Frames per 100 seconds: 25 frames over 1,000,000,000 ns give 25 × 10^11 / 10^9 = 2500,
        // that is, 25 per second. A zero interval gives kFrameRateLimit, which never counts as
        // low.
        const long long frameRate =
            elapsed > 0 ? static_cast<long long>(frames * 100'000'000'000ULL / elapsed) : kFrameRateLimit;
        // The position in whole milliseconds serves as the count of received packets: 12.3456 s
        // gives 12346.
        const std::int64_t packets = std::llround(m_player->Position().value_or(0) * 1000);
        const std::string protocol = m_player->Scheme();
        if (protocol == "http" || protocol == "rtspt") {
            if (packets == m_lastReceivedPackets) {
                // For http and rtspt sources only: when the position stays the same for more than
                // kStalledLimit checks in a row while the player is playing or buffering, a reset
                // is requested.
                if (++m_stalledCount > kStalledLimit) {
                    m_stalledCount = 0;
                    if (state == kWmpPlaying || state == kWmpBuffering) RequestReset();
                }
            } else {
                m_stalledCount = 0;
            }
            m_lastReceivedPackets = packets;
            // For a stream of unknown duration, the reset armed by GenerateResetTime fires after
            // m_resetTime checks and is then disarmed until the next open arms it.
            if (m_duration == 0 && m_resetTime > 0 && ++m_resetCount >= m_resetTime) {
                RequestReset();
                m_resetTime = 0;
                m_resetCount = 0;
            }
        }
        // A low frame rate counts only for media of unknown duration and only outside buffering;
        // more than kLowFrameRateLimit low checks in a row request a reset.
        if (frameRate < kFrameRateLimit && state != kWmpBuffering && m_duration == 0) {
            if (++m_lowFrameRateCount > kLowFrameRateLimit) {
                RequestReset();
                m_lowFrameRateCount = 0;
            }
        } else {
            m_lowFrameRateCount = 0;
        }
    }
    if (m_error) {
        // m_error persists until InitializePlayer clears it, so an error lasting more than
        // kErrorLimit checks requests a reset.
        if (++m_errorCount > kErrorLimit) {
            m_errorCount = 0;
            RequestReset();
        }
    } else {
        m_errorCount = 0;
    }
    // When this check has just requested a reset, CheckPlaybackTime returns at once.
    CheckPlaybackTime();
}

void CWMPHost::SetMuted(bool muted)
{
    if (m_player) m_player->SetMuted(muted);
}

void CWMPHost::UpdatePosition()
{
    if (!m_window) return;
    const RECT rect = Rect();
    MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

// ---- CWmpManager --------------------------------------------------------------

CWmpManager::~CWmpManager() { CloseAll(); }

void CWmpManager::CloseAll()
{
    // The hosts leave m_hosts before any of them is destroyed, so the list is already empty while
    // their windows and players close.
    std::list<std::unique_ptr<CWMPHost>> hosts;
    hosts.swap(m_hosts);
    hosts.clear();
}

// Only the first host decides: the answer is true when there is no host, or when the earliest host
// still listed has looped.
bool CWmpManager::AllFinished() { return m_hosts.empty() || m_hosts.front()->looped; }

bool CWmpManager::IsFinished(HWND, WPARAM wParam, LPARAM lParam)
{
    // The other engine's notices (wParam 1 and up, or lParam 0) name no host.
    if (wParam != 0 || lParam == 0) return m_hosts.empty();
    // The id in lParam picks the host, whose own IsFinished may reset it, rewind it or declare it
    // done.
    for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
        if ((*it)->Id() != static_cast<std::uint64_t>(lParam)) continue;
        // The host is still playing or was rewound for a loop, so the slide keeps waiting.
        if (!(*it)->IsFinished()) return false;
        // A finished host is destroyed, and the answer is true only once the last host is gone.
        m_hosts.erase(it);
        return m_hosts.empty();
    }
    // A notice of a host that is gone is stale.
    return false;
}

bool CWmpManager::IsAlreadyPlaying(const std::wstring& source) const
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_MCI, L"IsAlreadyPlaying('%s')", source);
    for (const auto& host : m_hosts) {
        const std::wstring& playing = host->Settings().source;
        if (playing.empty()) continue;
        if (g_pLog)
            g_pLog->Printf(LOGFLAG_MCI, L" playing %ls (%I64u)", playing, host->Id());
        if (SameSource(playing, source)) return true;
    }
    return false;
}

void CWmpManager::Play(HWND window, ObjectBase* object)
{
    if (!object) return;
    std::optional<MediaSettings> settings = MediaSettings::Of(*object);
    if (!settings) return;
    if (settings->event == kMediaCloseAll) {
        CloseAll();
        return;
    }
    // A close-all event closes this engine whatever the flag; every other event needs the WMP
    // flag.
    if (!settings->wmp || settings->event == kMediaNone) return;
    if (settings->event == kMediaStop) {
        if (settings->source.empty()) return;
        // Every host of the same source is removed, and destroying each one closes its player and
        // window.
        m_hosts.remove_if([&](const std::unique_ptr<CWMPHost>& host) {
            return SameSource(host->Settings().source, settings->source);
        });
        return;
    }
    if (settings->source.empty() || IsAlreadyPlaying(settings->source)) return;
    auto host = std::make_unique<CWMPHost>(*object, std::move(*settings));
    // Prepare never refuses: a host whose player cannot open is listed anyway, in error, for the
    // monitor to reset.
    host->Prepare(window);
    m_hosts.push_back(std::move(host));
    // Play starts the monitor timer when the host has a player and a window, and the timer runs
    // until the host is destroyed.
    m_hosts.back()->Play();
}

void CWmpManager::UpdatePositions()
{
    for (const auto& host : m_hosts) host->UpdatePosition();
}

void CWmpManager::StopAll()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "StopAll");
    CloseAll();
}

void CWmpManager::PauseAll()
{
    // The host windows stay shown while paused.
    for (const auto& host : m_hosts) host->Pause();
}

void CWmpManager::ResumeAll()
{
    for (const auto& host : m_hosts) host->Resume();
}

void CWmpManager::ToggleSound(bool mute)
{
    for (const auto& host : m_hosts)
        if (!host->Settings().alwaysMuted) host->SetMuted(mute);
}

void CWmpManager::MuteFlaggedObjects()
{
    // Always-muted hosts are skipped, since they are muted from the start.
    for (const auto& host : m_hosts)
        if (host->Settings().event == kMediaLoopMutable && !host->Settings().alwaysMuted) host->SetMuted(true);
}

} // namespace QvCommon
