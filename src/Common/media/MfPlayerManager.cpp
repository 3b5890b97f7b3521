/*
 * Plays media through the platform player, one MfPlayerObject per source path, each in its own
 * hidden child window that the player wakes with WM_MF_PLAYER_EVENT. MfPlayerManager keys players
 * by path, makes and opens them on Play, and learns of ends and failures through
 * QV_DIRECTSHOW_NOTIFICATION posts that carry the player id; IsFinished then retires finished
 * players. A player goes from kReady to kOpenPending, to kStarted when the Opened event comes,
 * then among kStarted, kPaused and kStopped, and ends in kFailed or kClosing and kClosed. A
 * file-wide map from id to player lets the window procedure reach the player of an event.
 */
#include "Common/media/MfPlayerManager.h"

#include "Platform/Media/Player.h"
#include "Platform/Media/Runtime.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerEngine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace QvCommon {

namespace {

constexpr wchar_t kWindowClass[] = L"MF Window";
// Shown once the medium has prerolled: until then it has no picture.
constexpr DWORD kWindowStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// wParam of the notification: the medium ended, or cannot play.
constexpr WPARAM kNoticeEnded = 0;
constexpr WPARAM kNoticeFailed = 2;

// The players that live, by id; UI thread only.
std::unordered_map<std::uint64_t, MfPlayerObject*>& LivePlayers()
{
    // Raw pointers: an entry is added when CreateInstance has the id and removed by the
    // destructor.
    static std::unordered_map<std::uint64_t, MfPlayerObject*> players;
    return players;
}

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: return 0;
    case WM_PAINT:
        // Validating ends this WM_PAINT; the picture comes from the queued redraw.
        ValidateRect(window, nullptr);
        QvPlatform::QueueRedraw(window);
        return 0;
    case WM_RBUTTONDOWN: {
        // The main window takes right clicks on the video as its own.
        POINT point{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                    static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
        const HWND parent = GetParent(window);
        if (!parent) return 0;
        // Client coordinates of the video window become the parent's.
        MapWindowPoints(window, parent, &point, 1);
        PostMessageW(parent, WM_RBUTTONDOWN, wParam,
                     static_cast<LPARAM>(MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y))));
        return 0;
    }
    case WM_NCDESTROY:
        // Gone with its parent before the player closed: the handle must not
        // be used again, as another window may get it.
        for (auto& [id, player] : LivePlayers())
            if (player->Window() == window) player->WindowGone();
        return 0;
    case WM_MF_PLAYER_EVENT:
        // The id comes from wParam, and the player's window must be this one, so an event for a
        // closed player or another window is dropped.
        if (MfPlayerObject* player = MfPlayerObject::FromId(static_cast<std::uint64_t>(wParam));
            player && player->Window() == window)
            player->HandleEvents();
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A failing step of a medium, with the file and the channel's name for it.
void LogStepFailure(const char* step, HRESULT hr, const MediaSettings& settings)
{
    // S_OK is not a failure and writes nothing.
    if (!g_pLog || hr == S_OK) return;
    const std::wstring source = settings.source.empty() ? std::wstring(L"Empty") : settings.LogName();
    g_pLog->Printf(QvUtils::LOGFLAG_MCI, "%s Error: %x File: %ls", step, static_cast<unsigned>(hr), source.c_str());
}

bool RegisterWindowClass()
{
    // Registered once per process; a failure is remembered, and CreateInstance returns null from
    // then on.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &WindowProcedure;
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

} // namespace

// ---- player -------------------------------------------------------------------

MfPlayerObject::MfPlayerObject(HWND parent, const ObjectBase& object, const MediaSettings& settings)
    : m_parent(parent), m_media(object), m_settings(settings), m_mute(settings.alwaysMuted)
{
}

std::shared_ptr<MfPlayerObject> MfPlayerObject::CreateInstance(HWND parent, const ObjectBase& object,
                                                               const MediaSettings& settings)
{
    if (!RegisterWindowClass()) return nullptr;
    std::shared_ptr<MfPlayerObject> player(new MfPlayerObject(parent, object, settings));
    const RECT rect = player->m_media.Rect();
    // The style lacks WS_VISIBLE, so the window stays hidden until Opened shows it.
    player->m_window = CreateWindowExW(0, kWindowClass, L"", kWindowStyle, rect.left, rect.top,
                                       rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr,
                                       nullptr);
    if (!player->m_window) {
        player->LogFailure("MfPlayerObject::Initialize", HRESULT_FROM_WIN32(GetLastError()));
        return nullptr;
    }
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, "MfPlayerObject::Initialize");
    QvPlatform::Media::PlayerOptions options;
    const HWND window = player->m_window;
    // Windows that hold widgets get the video as a widget placed inside them; others keep the
    // player's default output.
    if (QvPlatform::HoldsWidgets(window)) {
        options.video = QvPlatform::Media::VideoOutput::Widget;
        options.placeVideo = [window](void* widget) { QvPlatform::PutWidget(window, widget); };
    }
    options.keepAspectRatio = true;
    // The player posts WM_MF_PLAYER_EVENT to this window, whose procedure then drains its events
    // on the UI thread.
    options.wakeWindow = window;
    options.wakeMessage = WM_MF_PLAYER_EVENT;
    player->m_core = std::make_unique<QvPlatform::Media::Player>(options);
    player->m_core->SetVideoBounds(rect.right - rect.left, rect.bottom - rect.top);
    player->m_id = player->m_core->Id();
    LivePlayers()[player->m_id] = player.get();
    return player;
}

MfPlayerObject::~MfPlayerObject()
{
    // Shutdown destroys the window while this player is still in the map, so the WM_NCDESTROY it
    // causes still finds it.
    Shutdown();
    LivePlayers().erase(m_id);
}

MfPlayerObject* MfPlayerObject::FromId(std::uint64_t id)
{
    const auto it = LivePlayers().find(id);
    return it == LivePlayers().end() ? nullptr : it->second;
}

void MfPlayerObject::LogFailure(const char* step, HRESULT hr) const { LogStepFailure(step, hr, m_settings); }

void MfPlayerObject::Notify(WPARAM notice) const
{
    // The notice in wParam and the id in lParam are what MfPlayerManager::IsFinished reads.
    PostMessageW(m_parent, QV_DIRECTSHOW_NOTIFICATION, notice, static_cast<LPARAM>(m_id));
}

void MfPlayerObject::Fail(const char* step, const std::string& detail)
{
    LogFailure(step, E_FAIL);
    if (g_pLog && !detail.empty()) g_pLog->Write(QvUtils::LOGFLAG_MCI, detail.c_str());
    // A failed pipeline is of no more use; stopping it may wait for long.
    if (m_core) m_core->Close();
    // The state changes after the close, and the failure notice follows it.
    m_state = kFailed;
    Notify(kNoticeFailed);
}

// Whole seconds, never negative: a start of 2.7 gives 2, one of -3 gives 0.
double MfPlayerObject::StartSeconds() const { return std::max(0.0, std::floor(m_settings.start)); }

double MfPlayerObject::StopSeconds() const
{
    // An end of 10.9 gives 10, after a start of 2; an end of 1.5 gives 1, not after 2, so 0 plays
    // to the end.
    const double stop = std::floor(m_settings.end);
    // An end not after the start would make the seek fail and the medium
    // play from its beginning; it plays to the end from the start instead.
    return stop > StartSeconds() ? stop : 0;
}

HRESULT MfPlayerObject::OpenURL(const std::wstring& path)
{
    m_file = path;
    // kReady only while Open runs; a failure leaves kFailed and no Opened is awaited.
    m_state = kReady;
    const QvPlatform::Media::OpenResult opened = m_core->Open(path);
    if (!opened.ok) {
        LogFailure("MfPlayerObject::OpenURL", E_FAIL);
        if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, opened.error.c_str());
        m_state = kFailed;
        return E_FAIL;
    }
    m_media.RememberFile(path);
    // Only kOpenPending lets the Opened and OpenFailed events act.
    m_state = kOpenPending;
    // m_mute starts as alwaysMuted, so an always-muted medium is muted before it plays.
    SetMute(m_mute);
    return S_OK;
}

void MfPlayerObject::Opened()
{
    // Known only once opened; audioOnly is what CloseVideo's HasVideo test reads.
    m_hasVideo = m_core->VideoStreams() > 0;
    m_media.audioOnly = !m_hasVideo;
    const double start = StartSeconds();
    const double stop = StopSeconds();
    const std::optional<double> stopAt = stop > 0 ? std::optional<double>(stop) : std::nullopt;
    // With start 0 and no stop there is no seek; start 2 and stop 10 seek to 2 with 10 as the
    // stop.
    if (start > 0 || stop > 0) m_core->Seek(start, stopAt); // a failure plays the whole medium
    // The loop uses the same bounds, so each pass starts again at the start.
    if (m_settings.Loops()) m_core->SetLoop(true, start, stopAt);
    if (m_window) {
        UpdatePosition();
        // Shown only now: before the open the window has no picture.
        ShowWindow(m_window, SW_SHOW);
    }
    // Fail closes the pipeline and posts the failure notice.
    if (FAILED(StartPlayback())) Fail("MfPlayerObject::StartPlayback", {});
}

HRESULT MfPlayerObject::StartPlayback()
{
    if (!m_core || !m_core->IsOpen()) return E_POINTER;
    // A medium that ended starts again from its start, as a restarted
    // session does.
    if (m_state == kStopped) {
        // A medium that ended starts again at its start.
        const double stop = StopSeconds();
        m_core->Seek(StartSeconds(), stop > 0 ? std::optional<double>(stop) : std::nullopt);
    }
    if (!m_core->Play()) {
        LogFailure("MfPlayerObject::StartPlayback", E_FAIL);
        return E_FAIL;
    }
    m_state = kStarted;
    return S_OK;
}

HRESULT MfPlayerObject::Pause()
{
    // Only a playing medium pauses; the manager ignores the refusal.
    if (m_state != kStarted) return MF_E_INVALIDREQUEST;
    if (!m_core->Pause()) {
        LogFailure("MfPlayerObject::Pause", E_FAIL);
        return E_FAIL;
    }
    m_state = kPaused;
    return S_OK;
}

HRESULT MfPlayerObject::Play()
{
    // Only a paused or ended medium starts here, so ResumeAll leaves playing media alone.
    if (m_state != kPaused && m_state != kStopped) return MF_E_INVALIDREQUEST;
    if (!m_core || !m_core->IsOpen()) return E_UNEXPECTED;
    return StartPlayback();
}

void MfPlayerObject::ToggleSound(bool mute)
{
    // An always-muted medium ignores toggles, and m_mute keeps its value.
    if (m_settings.alwaysMuted) return;
    m_mute = mute;
    SetMute(mute);
}

void MfPlayerObject::SetMute(bool mute)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_MCI, "MfPlayerObject::SetMute: %s", mute ? "true" : "false");
    if (m_core) m_core->SetMuted(mute);
}

// False without a core.
bool MfPlayerObject::IsMuted() const { return m_core && m_core->IsMuted(); }

void MfPlayerObject::HandleEvents()
{
    if (!m_core) return;
    // The drained events are handled in order.
    for (const QvPlatform::Media::PlayerEvent& event : m_core->Drain()) HandleEvent(event);
}

void MfPlayerObject::HandleEvent(const QvPlatform::Media::PlayerEvent& event)
{
    using Kind = QvPlatform::Media::PlayerEvent::Kind;
    switch (event.kind) {
    case Kind::Opened:
        // An event for a player that has left kOpenPending is ignored.
        if (m_state == kOpenPending) Opened();
        break;
    case Kind::OpenFailed:
        if (m_state == kOpenPending) Fail("MfPlayerObject::OpenURL", event.detail);
        break;
    case Kind::End:
        m_media.NoteEnd("MfPlayerObject::HandleEvent", m_settings);
        // End stops the medium; Looped leaves the state as is, so a looping medium stays started.
        m_state = kStopped;
        Notify(kNoticeEnded);
        break;
    case Kind::Looped:
        m_media.NoteEnd("MfPlayerObject::HandleEvent", m_settings);
        m_media.looped = true;
        Notify(kNoticeEnded);
        break;
    case Kind::Error:
        // Whatever the failure, the medium has ended: a player left
        // "started" would keep its slide waiting for ever.
        if (m_state != kFailed && m_state != kClosing && m_state != kClosed) Fail("MfPlayerObject::HandleEvent", event.detail);
        break;
    default: break;
    }
}

void MfPlayerObject::Shutdown()
{
    // kClosing holds only while the close runs.
    if (m_core && m_core->IsOpen()) {
        m_state = kClosing;
        m_core->Close();
    }
    m_state = kClosed;
    // IsWindow guards a window already destroyed with its parent.
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = nullptr;
}

void MfPlayerObject::UpdatePosition()
{
    if (!m_window) return;
    const RECT rect = m_media.Rect();
    MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    // The bounds go to the core too, which keeps the aspect ratio inside them.
    if (m_core) m_core->SetVideoBounds(rect.right - rect.left, rect.bottom - rect.top);
}

void MfPlayerObject::Repaint()
{
    // Audio-only media and players without a window are not redrawn.
    if (m_hasVideo && m_window) QvPlatform::QueueRedraw(m_window);
}

// ---- manager ------------------------------------------------------------------

MfPlayerManager::MfPlayerManager()
{
    // Only logs: the manager is made either way.
    if (!QvPlatform::Media::IsRuntimeAvailable() && g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, "Mfplat.dll not found");
}

MfPlayerManager::~MfPlayerManager() { CloseAll(); }

void MfPlayerManager::Close(std::vector<std::shared_ptr<MfPlayerObject>> players)
{
    // The vector holds the players for the whole loop; each is shut down even when others still
    // share it.
    for (const auto& player : players) player->Shutdown();
}

void MfPlayerManager::NoticeFailure(HWND window, std::uint64_t id)
{
    // The id goes into m_left, so IsFinished accepts the notice for a player that is no longer in
    // the map.
    m_left.insert(id);
    PostMessageW(window, QV_DIRECTSHOW_NOTIFICATION, kNoticeFailed, static_cast<LPARAM>(id));
}

void MfPlayerManager::CloseAll()
{
    // Notices from earlier players count no more.
    m_left.clear();
    std::vector<std::shared_ptr<MfPlayerObject>> closing;
    // The map is empty before any player closes.
    for (auto& [path, player] : m_players) closing.push_back(player);
    m_players.clear();
    Close(std::move(closing));
}

void MfPlayerManager::CloseVideo()
{
    // What left before belongs to the slide that is being left.
    m_left.clear();
    std::vector<std::shared_ptr<MfPlayerObject>> closing;
    for (auto it = m_players.begin(); it != m_players.end();) {
        // Only audio-only media that are still playing survive, so background sound goes on past
        // the slide.
        if (it->second->HasVideo() || it->second->GetState() != MfPlayerObject::kStarted) {
            closing.push_back(it->second);
            it = m_players.erase(it);
        } else {
            ++it;
        }
    }
    Close(std::move(closing));
}

bool MfPlayerManager::AllFinished()
{
    // True on an empty map; a medium that looped counts as finished.
    return std::all_of(m_players.begin(), m_players.end(),
                       [](const auto& entry) { return entry.second->IsFinished() || entry.second->IsLooped(); });
}

bool MfPlayerManager::IsFinished(HWND, WPARAM, LPARAM lParam)
{
    const auto id = static_cast<std::uint64_t>(lParam);
    // Only id 0, a departed id or a current player's id counts; a notice left over from a closed
    // player answers false.
    const bool current = id == 0 || m_left.contains(id) ||
                         std::any_of(m_players.begin(), m_players.end(),
                                     [id](const auto& entry) { return entry.second->Id() == id; });
    if (!current) return false;
    // Nothing left to wait for.
    if (m_players.empty()) return true;
    // Each notice retires at most the first finished player; its id goes to m_left so its own late
    // notice still counts.
    const auto it = std::find_if(m_players.begin(), m_players.end(),
                                 [](const auto& entry) { return entry.second->IsFinished(); });
    if (it != m_players.end()) {
        auto player = it->second;
        m_players.erase(it);
        m_left.insert(player->Id());
        Close({player});
    }
    return AllFinished();
}

bool MfPlayerManager::IsVideoIdle()
{
    // A player counts as playing until IsFinished says it has ended.
    const bool playing = std::any_of(m_players.begin(), m_players.end(),
                                     [](const auto& entry) { return !entry.second->IsFinished(); });
    if (g_pLog)
        g_pLog->Write(QvUtils::LOGFLAG_MCI,
                      playing ? "MfPlayerManager::StillPlayingVideo: True" : "MfPlayerManager::StillPlayingVideo: False");
    return !playing;
}

void MfPlayerManager::Play(HWND window, ObjectBase* object)
{
    if (!object) return;
    const std::optional<MediaSettings> settings = MediaSettings::Of(*object);
    if (!settings) return;
    // A close-all medium closes every player and plays nothing.
    if (settings->event == kMediaCloseAll) {
        CloseAll();
        return;
    }
    // A medium with no event or no source is ignored.
    if (settings->event == kMediaNone || settings->source.empty()) return;
    // The channel reader resolved the source to its local file already.
    const std::wstring& path = settings->source;
    if (settings->event == kMediaStop) {
        // A stop closes the player of the same path; without one nothing happens.
        if (const auto it = m_players.find(path); it != m_players.end()) {
            auto player = it->second;
            m_players.erase(it);
            Close({player});
        }
        return;
    }
    // A path that already plays is not started a second time.
    if (m_players.contains(path)) return;
    if (!QvUtils::FileExistsW(path.c_str(), true)) {
        // A file the update still brings (a medium on a server, fetched after
        // the channel was read): the slide waits for it on its own time, and
        // the channel read again once it came starts it.
        if (IPlayerEngine* engine = GetPlayerEngine();
            engine && engine->IsFileOwed(QvPlatform::WideToUtf8(path).c_str())) {
            if (g_pLog)
                g_pLog->Printf(QvUtils::LOGFLAG_MCI, "MfPlayerObject::OpenURL: %ls is still to come; the medium waits",
                               settings->LogName());
            return;
        }
        // Named with the channel's name: a cache file alone tells nobody
        // which medium of the channel is missing.
        LogStepFailure("MfPlayerObject::OpenURL", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), *settings);
        // The refusal id goes into m_left, so IsFinished accepts the failure notice.
        NoticeFailure(window, NewRefusalId());
        return;
    }
    std::shared_ptr<MfPlayerObject> player = MfPlayerObject::CreateInstance(window, *object, *settings);
    // A window that cannot be made posts no notice.
    if (!player) return;
    if (FAILED(player->OpenURL(path))) {
        // The notice is posted before the close; NoticeFailure keeps the id so the notice still
        // counts.
        NoticeFailure(window, player->Id());
        Close({player});
        return;
    }
    // Stored only after the open succeeds; playback starts when the Opened event comes.
    m_players.emplace(path, std::move(player));
}

void MfPlayerManager::UpdatePositions()
{
    for (auto& [path, player] : m_players) player->UpdatePosition();
}

void MfPlayerManager::StopAll()
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_MCI, "StopAll");
    // Stopping closes every player, the same as CloseAll.
    CloseAll();
}

void MfPlayerManager::PauseAll()
{
    // Players that are not playing refuse the pause, and the answer is ignored.
    for (auto& [path, player] : m_players) player->Pause();
}

void MfPlayerManager::ResumeAll()
{
    for (auto& [path, player] : m_players) player->Play();
}

void MfPlayerManager::ToggleSound(bool mute)
{
    for (auto& [path, player] : m_players) player->ToggleSound(mute);
}

void MfPlayerManager::RepaintVideo()
{
    for (auto& [path, player] : m_players) player->Repaint();
}

void MfPlayerManager::MuteFlaggedObjects()
{
    // Only kMediaLoopMutable media are muted, through ToggleSound, which always-muted media
    // ignore.
    for (auto& [path, player] : m_players)
        if (player->Settings().event == kMediaLoopMutable) player->ToggleSound(true);
}

const MfPlayerObject* MfPlayerManager::Find(const std::wstring& path) const
{
    const auto it = m_players.find(path);
    return it == m_players.end() ? nullptr : it->second.get();
}

std::vector<const MfPlayerObject*> MfPlayerManager::Players() const
{
    std::vector<const MfPlayerObject*> players;
    for (const auto& [path, player] : m_players) players.push_back(player.get());
    return players;
}

} // namespace QvCommon
