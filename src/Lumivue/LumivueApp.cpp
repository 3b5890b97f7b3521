/*
 * Runs a slide player: reads a channel, advances its slides on timer ticks, and paints them
 * through a renderer, transitions, media and per-user services. The constructor fills in any
 * missing services. Initialize builds the rendering and media objects and opens the user store.
 * StartTimers then starts the window timers and a repaint thread that paces ticker frames. The GUI
 * thread and the repaint thread share three things: an immutable snapshot of what to draw
 * (m_snapshotLock), the damage held between paced frames (m_frameLock), and a queue of tasks that
 * worker threads hand to the GUI thread (m_guiTasksLock). The destructor ends every thread before
 * the services those threads use. The player variant also exports desktop and lock-screen pictures
 * and opens toast slides; the screensaver variant watches smart cards and re-places its window
 * when the display changes.
 */
#include "Lumivue/LumivueApp.h"

#include "Common/cloud/CachedItemManager.h"
#include "Common/cloud/CloudChannel.h"
#include "Common/cloud/PlayerInfoUpdateManager.h"
#include "Common/cloud/PusherManager.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/ImageExporter.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WicUtility.h"
#include "Common/update/ChannelMapManager.h"
#include "Common/update/PlayerEngineOrvex.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/TimeObjects.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/MainWindowTimers.h"
#include "Lumivue/OrvexBranchManager.h"
#include "Lumivue/ToastManager.h"
#include "Lumivue/WindowPresenter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Win/Encoding.h"
#include "Platform/System/Environment.h"
#include "Platform/System/MallocArenas.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Win/Messages.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/MediaCache.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerEngine.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace QvLumivue {

using namespace QvUtils;

namespace {

// The one live app, set at the end of the constructor and cleared by the destructor only while it
// still points at that object.
std::atomic<LumivueApp*> g_app{nullptr};

// Smallest rectangle covering both; e.g. {0,0,10,10} and {5,5,20,8} give {0,0,20,10}.
RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// While a round of the repaint thread steps the tickers, the rectangles they
// invalidate on that thread are gathered into the round's frame.
class RoundDamage {
public:
    // Scoped and per thread: the outer gathering target is saved and put back on destruction, so
    // nested rounds restore the enclosing frame.
    explicit RoundDamage(std::optional<RECT>& damage) : m_previous(t_gathering) { t_gathering = &damage; }
    ~RoundDamage() { t_gathering = m_previous; }
    RoundDamage(const RoundDamage&) = delete;
    RoundDamage& operator=(const RoundDamage&) = delete;

    // True when the rectangle was taken into a round's frame.
    static bool Gather(const RECT& rect)
    {
        // With no round in progress on this thread the caller invalidates at once; otherwise the
        // first rectangle is taken as is and later ones are unioned into it.
        if (!t_gathering) return false;
        *t_gathering = *t_gathering ? Union(**t_gathering, rect) : rect;
        return true;
    }

private:
    // Thread-local, so rectangles invalidated by the GUI thread while a round runs on the repaint
    // thread still reach the window directly.
    static thread_local std::optional<RECT>* t_gathering;
    std::optional<RECT>* m_previous;
};

thread_local std::optional<RECT>* RoundDamage::t_gathering = nullptr;

// One minute, in microseconds.
constexpr LONGLONG kFreeMemoryReleaseMicroseconds = 60'000'000;

// Monotonic, so the pacing is not moved by changes to the wall clock; the nanoseconds are
// truncated to whole microseconds.
LONGLONG MonotonicMicroseconds()
{
    return static_cast<LONGLONG>(QvPlatform::CurrentClock().MonotonicNanoseconds() / 1000);
}

std::int32_t RunSeconds(const QvCommon::Slide& slide)
{
    return slide.GetSeconds();
}

// Objects with a show delay appear, and objects with an erase time vanish
// for good, once the slide has been shown that many whole seconds; true
// when a mark changed.
bool UpdateTimedVisibility(QvCommon::Slide& slide, int shownSeconds)
{
    bool changed = false;
    const QvLib::SlideObjectList& objects = slide.GetDisplayObjects();
    // Walks from the last object to the first; erase is checked before delay, so an object with
    // erase 5 and delay 2 is shown at 3 seconds and hidden from 5 on. With neither due, or with
    // both at zero, the object keeps its current mark.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        QvCommon::ObjectBase* object = it->get();
        if (!object) continue;
        const int erase = static_cast<int>(object->GetErase());
        const int delay = static_cast<int>(object->GetDelay());
        bool hidden = object->IsHidden();
        if (object->GetErase() > 0 && erase <= shownSeconds)
            hidden = true;
        else if (object->GetDelay() > 0 && delay <= shownSeconds)
            hidden = false;
        // Only a real transition counts, so a caller that sees true repaints, and one that sees
        // false can skip the repaint.
        if (hidden != object->IsHidden()) {
            object->SetHidden(hidden);
            changed = true;
        }
    }
    return changed;
}

} // namespace

// Null before any app is constructed and after the last one is destroyed.
LumivueApp* GetLumivueApp()
{
    return g_app.load();
}

// The media factory and branch manager are left empty: the constructor makes them, because they
// need the globals and settings.
LumivueAppServices MakeDefaultServices()
{
    LumivueAppServices services;
    services.window = MakeDesktopAppWindow();
    services.userStore = std::make_unique<QvCommon::QvInfoManager>();
    // Called by Initialize with the window and its DPI.
    services.makePresenter = [](HWND window, float dpi) -> std::shared_ptr<QvCommon::IFramePresenter> {
        return std::make_shared<WindowPresenter>(window, dpi);
    };
    return services;
}

// Merges the slide and its master. `tickers` is true if any object on either, including the
// slide's own object, has a ticker. `clockStepSeconds` is the smallest step among their clocks, or
// 0 when there is none; e.g. clocks stepping 60 and 1 give 1.
LumivueApp::RepaintPlan LumivueApp::PlanRepaint(const QvCommon::Slide* slide, const QvCommon::Slide* master)
{
    RepaintPlan plan;
    const auto add = [&plan](const QvCommon::ObjectBase& object) {
        if (object.HasTicker()) plan.tickers = true;
        if (const QvLib::CObjClock* clock = object.GetClock()) {
            const int step = clock->GetChangeStepSeconds();
            plan.clockStepSeconds = plan.clockStepSeconds == 0 ? step : std::min(plan.clockStepSeconds, step);
        }
    };
    for (const QvCommon::Slide* shown : {slide, master}) {
        if (!shown) continue;
        if (const auto own = shown->GetSlideObject()) add(*own);
        for (const auto& object : shown->GetDisplayObjects())
            if (object) add(*object);
    }
    return plan;
}

std::optional<ULONGLONG> LumivueApp::NextRepaintWake(const RepaintPlan& plan, ULONGLONG utcNow)
{
    // The ticker case returns ten repaint periods ahead; DoRepaint takes the clock wait only when
    // there are no tickers.
    if (plan.tickers) return utcNow + static_cast<ULONGLONG>(kRepaintPeriodMicroseconds) * 10;
    if (plan.clockStepSeconds <= 0) return std::nullopt;
    // The wake is the next whole multiple of the step, counted in the clock's ticks. E.g. with a
    // step of 60 and utcNow = 130·kTicksPerSecond, it is (2+1)·60 = 180·kTicksPerSecond. A time
    // exactly on a boundary moves to the next boundary.
    const ULONGLONG step = static_cast<ULONGLONG>(plan.clockStepSeconds) * QvPlatform::kTicksPerSecond;
    return (utcNow / step + 1) * step;
}

// lead is how far the schedule is ahead of real time. Behind by more than 1 ms sleeps 14 ms;
// behind by less, 15 ms; ahead by less than 1 ms, 16 ms; further ahead, 17 ms. E.g. a lead of
// -2000 µs gives 14 and a lead of 500 µs gives 16, so the average frame interval drifts back
// toward the period.
DWORD LumivueApp::RepaintSleepMilliseconds(LONGLONG leadMicroseconds)
{
    if (leadMicroseconds < -1000) return 14;
    if (leadMicroseconds < 0) return 15;
    if (leadMicroseconds < 1000) return 16;
    return 17;
}

LumivueApp::LumivueApp(QvUtils::CGlobals& globals, LumivueAppServices services)
    : m_globals(globals), m_settings(globals.GetSettingsManager()), m_services(std::move(services)),
      m_windowInfo(&m_windowSink, m_services.dpiSource)
{
    // Each service the caller left empty gets a default, so the members below can assume every
    // service is set.
    if (!m_services.window) m_services.window = MakeDesktopAppWindow();
    if (!m_services.media) {
        auto media = std::make_unique<QvCommon::MultimediaFactory>(globals.Instance, globals);
        media->SetSettings(m_settings);
        m_services.media = std::move(media);
    }
    if (!m_services.userStore) m_services.userStore = std::make_unique<QvCommon::QvInfoManager>();
    if (!m_services.branches) {
        // The cloud edition reports post and hidden branches to its service.
        std::unique_ptr<QvCommon::BranchManager> branches;
        // The branch manager is chosen by edition, and it is built only after the media and user
        // store exist because SetServices hands it both.
        if (m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer())
            branches = std::make_unique<Orvex::OrvexBranchManager>(m_settings);
        else
            branches = std::make_unique<QvCommon::BranchManager>();
        branches->SetServices(&m_globals, m_services.media.get(), m_services.userStore.get());
        m_services.branches = std::move(branches);
    }
    // Without settings the function processor keeps its default device kind.
    if (m_settings) m_functionProcessor.SetDeviceKind(m_settings->GetGeneralSettingsManager().GetPlayerKind());
    m_windowInfo.SetSettings(m_settings);
    // Registered last, so GetLumivueApp never returns an object that is still being constructed.
    g_app.store(this);
}

LumivueApp::~LumivueApp()
{
    // The player no longer calls back into this object, whose listener posts GUI tasks.
    if (m_player) m_player->SetTrayStateListener({});
    // The push channels' threads call this object and the engine: they end
    // first, and what they left queued is dropped.
    m_pusher.reset();
    m_pushChannel.reset();
    // The media probe threads stop posting OnMediaDescribed tasks that would capture this object.
    QvPlatform::Media::SetMediaFactsListener({});
    {
        std::lock_guard lock(m_guiTasksLock);
        // Queued tasks capture this object; they are dropped, not run.
        m_guiTasks.clear();
    }
    // Joins the repaint thread, which reads the snapshot, the window and the frame state.
    StopTimer();
    // The branch threads use the media and the user store: they end first.
    m_services.branches.reset();
    if (m_settings) m_settings->RemoveListener(this);
    // The renderer is detached from the imaging object before the members that own them are
    // destroyed.
    if (m_renderer) m_renderer->SetWicUtility(nullptr);
    m_gifTimers.reset();
    m_wipeManager.reset();
    m_playerReport.reset(); // a running report is aborted
    LumivueApp* self = this;
    // Clears the global only if it still names this object, so an app registered after this one
    // stays visible.
    g_app.compare_exchange_strong(self, nullptr);
}

// ---- settings observer ---------------------------------------------------------------------------

void LumivueApp::OnSettingsChanged()
{
    // The classic engine reloads settings.xml on its monitor thread; the
    // tray icon and the play list belong to the GUI thread.
    if (std::this_thread::get_id() != m_guiThread) {
        // Without a window the change is dropped; otherwise it is handled later by
        // HandleQV_SETTINGS_CHANGED on the GUI thread.
        if (m_window) PostMessageW(m_window, QV_SETTINGS_CHANGED, 0, 0);
        return;
    }
    HandleQV_SETTINGS_CHANGED();
}

void LumivueApp::HandleQV_SETTINGS_CHANGED()
{
    // Re-reads the player's state with the read-slides and notify-icon flags.
    if (m_player) m_player->Initialize(m_globals.Instance, m_window, QvUtils::QV_READSLIDES, QvUtils::QV_NOTIFYICON);
    ChannelModel* channel = m_slideHelper.GetCurrentChannel();
    const bool screensaver = IsScreensaverBuild();
    // The play list is rebuilt only when the setting that chooses its mode has changed.
    if (!channel || !m_slideHelper.HasPlayListModeChanged(screensaver)) return;
    m_slideHelper.PreparePlayList(channel, screensaver, m_slideFilterMode, &m_functionProcessor);
    m_slideHelper.InitializeCurrentChannel();
    InitializeChannel();
    // Web pages kept for global objects that the rebuilt play list no longer uses are freed.
    m_services.media->ReleaseUnusedGlobalBrowsers(*channel);
}

// ---- life cycle ----------------------------------------------------------------------------------

bool LumivueApp::Initialize(HWND window, QvPlay::IPlayer* player, QvCommon::IPlayerEngine* engine)
{
    m_window = window;
    m_player = player;
    m_engine = engine;
    if (m_settings) m_settings->AddListener(this);
    m_windowInfo.UpdateDpiScale();

    // Made first: the media size probe, the renderer and the GIF timers all use it.
    m_wicUtility = std::make_unique<WicUtility>();

    // The classic edition's cache is the engine's channel map; without an
    // engine the channel's own folder relocates its files.
    if (m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer()) {
        // The cloud edition locates cached files through its own store. The classic edition uses
        // the engine's channel map. With neither, m_cacheLocator stays null and the media factory
        // gets null.
        m_cacheLocator = std::make_shared<Orvex::CachedItemManager>(
            m_settings->GetGeneralSettingsManager().GetDataFolder(), Orvex::OrvexStoreFolder(*m_settings));
    } else if (m_engine) {
        auto maps = std::make_shared<QvCommon::ChannelMapManager>(*m_engine);
        m_cacheLocator = maps;
    }
    // The GUI thread never waits for a media file to be described: slides
    // take what is known, and hear when more is.
    m_mediaSizes = std::make_unique<QvCommon::MediaMetadata>(
        [imaging = m_wicUtility.get()](const CStringW& path) { return imaging->GetImageSize(path); },
        QvCommon::MediaProbing::Cached);
    m_dynamicCoordinates.SetContext(&m_windowInfo, m_mediaSizes.get());
    // Runs on a probe thread: the UTF-8 path is widened and the work is posted, so
    // OnMediaDescribed always runs on the GUI thread.
    QvPlatform::Media::SetMediaFactsListener([this](const std::string& path) {
        PostToGuiThread([this, file = CStringW(QvPlatform::Utf8ToWide(path).c_str())] { OnMediaDescribed(file); });
    });

    // The frames have the slide area's resolution, so that a damaged window
    // rectangle, turned into device-independent units by the one, comes back
    // to the same pixels by the other.
    if (m_services.makePresenter)
        m_presenter = m_services.makePresenter(window, static_cast<float>(m_windowInfo.GetDpiScaleX() * 96.0));
    if (m_presenter) {
        m_renderer = std::make_unique<QvCommon::D2DRendererPlayer>(
            m_presenter.get(), std::make_unique<QvCommon::D2DImageRenderer>(),
            std::make_unique<QvCommon::D2DTextRenderer>());
        // A renderer that fails to initialize is dropped. The transitions then are never made, and
        // slides are laid out without a renderer.
        if (FAILED(m_renderer->Initialize())) m_renderer.reset();
    }
    if (m_renderer) {
        m_renderer->SetWicUtility(m_wicUtility.get());
        m_renderer->SetContext(m_settings, &m_elapsed);
        // The slide pictures are of the whole window, each slide already in its area.
        m_wipeManager = std::make_unique<QvCommon::WipeManager>(&m_windowSink, m_renderer.get(), &m_windowInfo, true);
        // Transitions are optional: a wipe manager that fails to initialize is dropped and slides
        // start without one.
        if (!m_wipeManager->Initialize()) m_wipeManager.reset();
    }
    // GIF timing needs only the imaging object, so it exists even without a renderer.
    if (m_wicUtility) m_gifTimers = std::make_unique<QvCommon::AnimatedGifTimers>(*m_wicUtility, m_windowSink, m_windowInfo);

    m_services.media->Initialize(m_cacheLocator);
    m_services.media->SetWindow(window);
    // The template push channel: its thread would end at once without an
    // address, so it is made only with one.
    if (m_settings && !m_settings->GetGeneralSettingsManager().GetWebSocketUrl().empty()) {
        m_pushChannel = std::make_unique<QvCommon::PushChannelManager>();
        // This object is passed in two listener roles.
        m_pushChannel->Init(m_settings, this, this);
    }
    // The cloud engine's push connection, with the engine as its listener.
    if (auto* cloudEngine = dynamic_cast<QvCommon::PlayerEngineOrvex*>(m_engine);
        cloudEngine && m_settings && !m_settings->GetOrvexSettings().GetPusherUrl().empty()) {
        m_pusher = std::make_unique<Orvex::PusherManager>();
        // Started at once; the destructor resets it before anything the engine uses goes away.
        m_pusher->Init(m_settings, cloudEngine);
        m_pusher->Start();
    }
    // The channels read from here on share the process's media cache, so
    // that global objects of one name and source share one ticker across
    // slides.
    m_slideHelper.SetServices(m_engine, m_settings, m_globals.GetSharedMediaCache());

    // The per-user store of the signed-in user. The classic edition keys it
    // by domain and user name; the cloud edition by the digest of its member
    // content token (older stores named the user by the token itself).
    m_services.userStore->Initialize(m_settings);
    const ULONGLONG now = QvPlatform::CurrentClock().UtcNow();
    if (m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer()) {
        const std::wstring token = QvUtils::GetMemberContentToken();
        // The cloud key is derived from the token, and the token itself is passed so a store that
        // still names the user by the token can be taken over.
        m_services.userStore->OpenTakingOver(QvCommon::CloudUserKey(token), CStringW(token.c_str()), now);
    } else {
        const QvUtils::PlayerInfoManager& info = m_globals.GetPlayerInfo();
        // The classic key is "DOMAIN\name", or just the user name when there is no domain.
        CStringW userKey = info.GetDomainName().empty() ? CStringW() : CStringW(info.GetDomainName().c_str()) + L"\\";
        userKey += info.GetUserName().c_str();
        m_services.userStore->Open(userKey, now);
    }

    if (m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer()) {
        // Reports once now; later reports follow the interval from PlayerInfoIntervalMinutes.
        m_playerReport = std::make_unique<Orvex::PlayerInfoUpdateManager>(m_settings);
        m_playerReport->Update();
    }
    // Failures above only leave optional parts empty; the result is true in every case.
    return true;
}

DWORD LumivueApp::PlayerInfoIntervalMinutes() const
{
    // m_playerReport is made only when settings exist, so the settings are non-null here. A result
    // of 0 means no report timer.
    return m_playerReport ? m_settings->GetOrvexSettings().GetUpdateIntervalInfo() : 0;
}

void LumivueApp::ReportPlayerInfo()
{
    if (m_playerReport) m_playerReport->Update();
}

void LumivueApp::StartTimers()
{
    // The tray icon follows its flags: each change arms its refresh.
    if (m_player && !ScreensaverBuild())
        m_player->SetTrayStateListener([this] { PostToGuiThread([this] { ArmTrayTimer(m_window); }); });
    StartMainWindowTimers(m_window, *this);
    // From now on ArmProgressBandTimer acts.
    m_mainTimersStarted = true;
    // Reset so the arm below always sets the timer when the band is drawn, even at the interval
    // used before the timers were killed.
    m_progressBandInterval = 0;
    ArmProgressBandTimer();
    StartRepaintThread();
}

void LumivueApp::StartTimerRestartApplication()
{
    if (!m_settings) return;
    // Without a future restart time no timer is set.
    const std::optional<DWORD> seconds = SecondsUntilNextRestart(
        m_settings->GetGeneralSettingsManager().GetRestartTimes(), QvPlatform::CurrentClock().UtcNow());
    if (!seconds) return;
    if (g_pLog) g_pLog->Printf("LumivueApp::StartTimerRestartApplication: Seconds before restart: %d", static_cast<int>(*seconds));
    // The seconds become milliseconds for the window timer; kRestartTimer fires on the window.
    SetTimer(m_window, kRestartTimer, *seconds * 1000, nullptr);
}

// ---- the repaint thread --------------------------------------------------------------------------

void LumivueApp::PublishRepaintSnapshot()
{
    // A fresh immutable snapshot: the repaint thread keeps the one it copied alive for its whole
    // round.
    auto snapshot = std::make_shared<RepaintSnapshot>();
    snapshot->slide = m_slideHelper.GetCurrentSlide();
    if (const ChannelModel* channel = m_slideHelper.GetCurrentChannel(); channel && snapshot->slide)
        snapshot->master = channel->GetSharedMasterSlide(*snapshot->slide);
    snapshot->window = m_window;
    snapshot->plan = PlanRepaint(snapshot->slide.get(), snapshot->master.get());
    bool changed = true;
    {
        std::lock_guard lock(m_snapshotLock);
        // The slide ticks publish it every second: the thread is woken only
        // when what it draws for changed.
        changed = !m_snapshot || !m_snapshot->SameAs(*snapshot);
        if (changed) m_snapshot = std::move(snapshot);
    }
    // Notified outside the lock so the woken thread can take it at once.
    if (changed) m_snapshotChanged.notify_all();
    // The new slide may need a band timer of a different interval, or none.
    ArmProgressBandTimer();
}

void LumivueApp::StartRepaintThread()
{
    // Set before the thread starts, so its first loop test sees it. A second call while the thread
    // is joinable starts nothing.
    m_repaintRun = true;
    if (!m_repaintThread.joinable()) {
        m_repaintActivity = RepaintActivity::Pacing;
        // Starts in the pacing state; DoRepaint switches to waiting or awaiting a clock as the
        // snapshot demands.
        m_repaintThread = std::thread(&LumivueApp::DoRepaint, this);
    }
}

void LumivueApp::StopTimer()
{
    {
        // Under the lock, so that a thread about to wait sees it.
        std::lock_guard lock(m_snapshotLock);
        m_repaintRun = false;
    }
    m_snapshotChanged.notify_all();
    // After the join the thread is no longer joinable, so a later StartRepaintThread starts a new
    // one.
    if (m_repaintThread.joinable()) m_repaintThread.join();
}

bool LumivueApp::IsRepaintThreadRunning() const
{
    // True from StartRepaintThread until StopTimer has joined the thread, even while it waits.
    return m_repaintThread.joinable();
}

void LumivueApp::DoRepaint()
{
    QvPlatform::IClock& clock = QvPlatform::CurrentClock();
    // elapsed sums real time since pacing began and target sums whole periods, so lead = target -
    // elapsed says how far ahead the schedule is. E.g. after three rounds target is 3 periods; if
    // elapsed is 1500 µs more than that, lead is -1500 and the next sleep is 14 ms.
    LONGLONG previous = MonotonicMicroseconds();
    LONGLONG elapsed = 0;
    LONGLONG target = 0;
    while (m_repaintRun) {
        try {
            std::shared_ptr<const RepaintSnapshot> snapshot;
            {
                std::lock_guard lock(m_snapshotLock);
                // Only the pointer is copied under the lock; drawing happens outside it.
                snapshot = m_snapshot;
            }
            if (!snapshot || !snapshot->plan.tickers) {
                // Nothing moves every frame: no rounds and no paced frames;
                // the pacing starts afresh with the next slide that moves.
                EndPacing();
                previous = MonotonicMicroseconds();
                elapsed = 0;
                target = 0;
                // Only clocks change: sleep until the next clock step instead of pacing frames.
                if (snapshot && snapshot->plan.clockStepSeconds > 0) {
                    AwaitClockChange(*snapshot);
                    continue;
                }
                std::unique_lock lock(m_snapshotLock);
                m_repaintActivity = RepaintActivity::Waiting;
                // Pointer inequality is enough: a snapshot of equal content is never published, so
                // the thread wakes only for a real change or a stop.
                m_snapshotChanged.wait(lock, [this, &snapshot] { return !m_repaintRun || m_snapshot != snapshot; });
                m_repaintActivity = RepaintActivity::Pacing;
                continue;
            }
            const LONGLONG now = MonotonicMicroseconds();
            elapsed += now - previous;
            const LONGLONG lead = target - elapsed;
            // The lead is measured before this round's period is added, so the first round's lead
            // is zero or negative.
            RepaintRound(*snapshot);
            target += kRepaintPeriodMicroseconds;
            clock.Sleep(RepaintSleepMilliseconds(lead));
            previous = now;
        } catch (...) {
            if (g_pLog) g_pLog->Write("LumivueApp::DoRepaint:Crash");
        }
    }
    EndPacing();
    // Read together with the other states to tell whether the thread is pacing, waiting or gone.
    m_repaintActivity = RepaintActivity::Stopped;
}

void LumivueApp::AwaitClockChange(const RepaintSnapshot& snapshot)
{
    QvPlatform::IClock& clock = QvPlatform::CurrentClock();
    const ULONGLONG utcNow = clock.UtcNow();
    const std::optional<ULONGLONG> wake = NextRepaintWake(snapshot.plan, utcNow);
    if (!wake) return;
    // The wall-clock distance is turned into a deadline on the monotonic clock at 100 ns a tick,
    // so a change of the system time does not stretch the wait.
    const ULONGLONG deadline = clock.MonotonicNanoseconds() + (*wake - utcNow) * 100;
    {
        std::unique_lock lock(m_snapshotLock);
        m_repaintActivity = RepaintActivity::AwaitingClock;
        // Loops over spurious and early wakes; the snapshot is identified by its address.
        while (m_repaintRun && m_snapshot.get() == &snapshot && clock.MonotonicNanoseconds() < deadline)
            clock.WaitUntil(lock, m_snapshotChanged, deadline);
        m_repaintActivity = RepaintActivity::Pacing;
        // A clock that is due is refreshed even when a new snapshot came
        // meanwhile: the refresh itself checks that its slide is still shown.
        if (!m_repaintRun || (m_snapshot.get() != &snapshot && clock.MonotonicNanoseconds() < deadline)) return;
    }
    // The texts belong to the GUI thread, which paints them.
    PostToGuiThread([this, slide = snapshot.slide, master = snapshot.master] {
        // Dropped if the slide changed while the task was queued.
        if (slide != m_slideHelper.GetCurrentSlide()) return;
        if (master) master->RefreshClocks(m_window);
        slide->RefreshClocks(m_window);
    });
}

void LumivueApp::RepaintRound(const RepaintSnapshot& snapshot)
{
    std::optional<RECT> damage;
    {
        std::lock_guard lock(m_frameLock);
        // A new round lets the next paint through TakeFrame. Damage refused in the last round is
        // carried into this round's frame.
        m_pacing = true;
        ++m_round;
        damage = std::exchange(m_heldDamage, std::nullopt);
    }
    if (snapshot.slide) {
        // The moved tickers' rectangles come back through the window sink:
        // gathered, so that the round asks for a single frame.
        const RoundDamage gathering(damage);
        // Master first, then the slide; both report their moved rectangles into `damage`.
        if (snapshot.master) snapshot.master->RepaintRunningTickers(snapshot.window);
        snapshot.slide->RepaintRunningTickers(snapshot.window);
    }
    // One invalidation per round, without erasing the background.
    if (damage) InvalidateRect(snapshot.window, &*damage, FALSE);
}

// Called when pacing stops: damage held back by TakeFrame is flushed, so no refused paint stays
// unpainted.
void LumivueApp::EndPacing()
{
    std::optional<RECT> held;
    {
        std::lock_guard lock(m_frameLock);
        m_pacing = false;
        held = std::exchange(m_heldDamage, std::nullopt);
    }
    if (held) InvalidateRect(m_window, &*held, FALSE);
}

// While pacing, one paint per round goes through; later paints in the same round add their
// rectangle to the held damage and are refused. E.g. in round 5 the first paint returns true, and
// a second in round 5 returns false and is painted after round 6 begins. Without pacing every
// paint goes through.
bool LumivueApp::TakeFrame(const RECT& dirty)
{
    std::lock_guard lock(m_frameLock);
    if (!m_pacing || m_paintedRound != m_round) {
        m_paintedRound = m_round;
        return true;
    }
    m_heldDamage = m_heldDamage ? Union(*m_heldDamage, dirty) : dirty;
    return false;
}

bool LumivueApp::DrawsProgressBand()
{
    const SlidePtr& slide = m_slideHelper.GetCurrentSlide();
    // Status slides (forced includes) have no band.
    if (!slide || slide->IsForcedInclude()) return false;
    // Without slide seconds, the longest object duration gives the run time; neither gives no
    // band.
    const std::int64_t runSeconds =
        slide->GetSeconds() > 0 ? slide->GetSeconds() : static_cast<std::int64_t>(slide->GetLongestObjectDuration());
    if (runSeconds <= 0) return false;
    QvLib::RectF band{};
    m_windowInfo.GetBottomBandRect(&band);
    // The band must have a height in the current layout.
    return band.bottom > band.top;
}

// Later ArmProgressBandTimer calls do nothing until StartTimers runs again, and that call sets the
// timer anew.
void LumivueApp::MainTimersKilled() noexcept
{
    if (m_player) m_player->SetTrayStateListener({});
    m_mainTimersStarted = false;
    m_progressBandInterval = 0;
}

UINT LumivueApp::ProgressBandIntervalMilliseconds()
{
    const SlidePtr& slide = m_slideHelper.GetCurrentSlide();
    if (!slide) return kProgressBandTimerMilliseconds;
    const std::int64_t runSeconds =
        slide->GetSeconds() > 0 ? slide->GetSeconds() : static_cast<std::int64_t>(slide->GetLongestObjectDuration());
    QvLib::RectF band{};
    m_windowInfo.GetBottomBandRect(&band);
    // The band's width in device pixels.
    const double pixels = (band.right - band.left) * m_windowInfo.GetDpiScaleX();
    if (runSeconds <= 0 || pixels < 1) return kProgressBandTimerMilliseconds;
    // The bar grows by one pixel in this time: redrawing it sooner shows nothing new.
    const double perPixel = static_cast<double>(runSeconds) * 1000.0 / pixels;
    return std::max<UINT>(kProgressBandTimerMilliseconds,
                          static_cast<UINT>(std::min(perPixel, static_cast<double>(kProgressBandLongestMilliseconds))));
}

void LumivueApp::ArmProgressBandTimer()
{
    if (!m_mainTimersStarted) return;
    // An interval of 0 means no band is drawn.
    const UINT interval = DrawsProgressBand() ? ProgressBandIntervalMilliseconds() : 0;
    // The window timer is touched only when the interval changes, so the once-a-second republish
    // does not restart it.
    if (interval == m_progressBandInterval) return;
    if (interval != 0)
        SetTimer(m_window, kProgressBandTimer, interval, nullptr);
    else
        KillTimer(m_window, kProgressBandTimer);
    m_progressBandInterval = interval;
}

// ---- slides -----------------------------------------------------------------------------------------


SlideStartServices LumivueApp::GetSlideStartServices()
{
    // The transitions, renderer and imaging object may be null when Initialize could not make
    // them.
    SlideStartServices services;
    services.window = m_window;
    services.transitions = m_wipeManager.get();
    services.functions = &m_functionProcessor;
    services.media = m_services.media.get();
    services.coordinates = &m_dynamicCoordinates;
    services.renderer = m_renderer.get();
    services.windowInfo = &m_windowInfo;
    services.imaging = m_wicUtility.get();
    services.branches = m_services.branches.get();
    services.sound = m_services.media->GetBackgroundSound();
    return services;
}

void LumivueApp::StartSlide(const SlidePtr& slide, const SlidePtr& previous, bool noTransition)
{
    // The snapshot is published after GoSlide, so the repaint thread sees the slide already
    // started.
    m_slideHelper.GoSlide(GetSlideStartServices(), slide, previous, m_slideHelper.GetCurrentChannel(), noTransition);
    PublishRepaintSnapshot();
}

void LumivueApp::ChangeSlide()
{
    using namespace QvUtils;
    // Runs once per slide tick. While a transition runs no second is counted and no slide changes.
    m_slideTimer.SetRunning(true);
    SlideHelper& nav = m_slideHelper;
    const bool wipeRunning = m_wipeManager && m_wipeManager->IsRunning();
    if (wipeRunning) {
        if (g_pLog) g_pLog->Write(LOGFLAG_DISPLAYSLIDE_PROGFLOW, "LumivueApp::ChangeSlide:Wipe is running");
    } else {
        // Counts one shown second and compares it with the run time; e.g. with a run time of 10,
        // it is true from the tenth counted second.
        const auto countSecond = [&](const QvCommon::Slide& slide) {
            m_slideTimer.CountSecond();
            if (g_pLog)
                g_pLog->Printf(LOGFLAG_DISPLAYSLIDE_PROGFLOW, "LumivueApp::ChangeSlide nSeconds = %3d, ppSlide->nRunSeconds = %3d",
                               m_slideTimer.GetShownSeconds(), RunSeconds(slide));
            return m_slideTimer.GetShownSeconds() >= RunSeconds(slide);
        };
        bool change = false;
        // A channel waits to replace the current one: it takes over when all media have finished,
        // or when the current slide has run its time.
        if (nav.GetPendingChannel() && nav.GetNextSlide()) {
            bool switchNow = false;
            if (m_services.media->AllMediaFinished()) {
                if (g_pLog) g_pLog->Write(LOGFLAG_DISPLAYSLIDE_PROGFLOW, "LumivueApp::ChangeSlide:Video is finished");
                switchNow = true;
            } else {
                m_slideTimer.CountTick();
                const SlidePtr& current = nav.GetCurrentSlide();
                // A paused slide, or one with no run time, never ends by time.
                if (current && RunSeconds(*current) > 0 && !m_paused) switchNow = countSecond(*current);
            }
            if (switchNow) {
                nav.ActivatePendingChannel();
                // The first slide of the new channel is found from the waiting next slide.
                SlidePtr slide = nav.StepToSlide(0, nav.GetCurrentChannel(), nav.GetNextSlide().get(), m_wipeManager.get());
                nav.SetNextSlide(slide);
                nav.SetCurrentSlide(slide);
                change = true;
            }
        } else if (nav.GetNextSlide()) {
            if (g_pLog) g_pLog->Write(LOGFLAG_DISPLAYSLIDE_PROGFLOW, "LumivueApp::ChangeSlide because of next slide");
            change = true;
        } else {
            m_slideTimer.CountTick();
            const SlidePtr& current = nav.GetCurrentSlide();
            // With no current slide, every tick asks for a change.
            if (!current) {
                if (g_pLog) g_pLog->Write(LOGFLAG_DISPLAYSLIDE_PROGFLOW, "LumivueApp::ChangeSlide ppSlide is empty");
                change = true;
            } else if (RunSeconds(*current) > 0 && !m_paused) {
                change = countSecond(*current);
            }
        }
        // The change happens only in the idle state, so a tick during a slide start is ignored.
        if (change && m_globals.CurrentState == STATE_IDLE) ChangeToNextSlide();
    }
    UpdatePaintSlide(m_slideHelper.GetCurrentSlide());
    m_services.media->RefreshBrowsers();
    // The paint and the media notifications may also have made a slide current.
    PublishRepaintSnapshot();
    // Slides, media and pages that come and go leave freed blocks all over
    // the heap, whose pages malloc keeps: given back once a minute.
    const LONGLONG now = MonotonicMicroseconds();
    // The first call releases at once; later calls release at most once per minute.
    if (!m_freeMemoryReleased || now - *m_freeMemoryReleased >= kFreeMemoryReleaseMicroseconds) {
        m_freeMemoryReleased = now;
        QvPlatform::ReleaseFreeMemory();
    }
}

void LumivueApp::ChangeToNextSlide()
{
    using namespace QvUtils;
    SlideHelper& nav = m_slideHelper;
    // The transit state covers the slide start.
    SetPlayerState(m_globals.CurrentState, STATE_TRANSIT, 40);
    if (IsScreensaverBuild()) m_closing = false;
    const SlidePtr previous = nav.GetCurrentSlide();
    SlidePtr slide;
    if (nav.GetNextSlide()) {
        slide = nav.GetNextSlide();
        nav.SetNextSlide(nullptr);
    } else {
        // With no queued next slide, it steps one slide on from the current one.
        slide = nav.StepToSlide(1, nav.GetCurrentChannel(), previous.get(), m_wipeManager.get());
    }
    nav.SetCurrentSlide(slide);
    const bool resumeNow = nav.IsResumeNow();
    bool noTransition = false;
    // A resumed slide starts without a transition, and its shown seconds continue from the tick
    // count instead of restarting.
    if (resumeNow) {
        if (slide) slide->SetObjectsHost(static_cast<QvLib::ObjectHost>(m_slideTimer.GetTicks()));
        noTransition = true;
        nav.SetResumeNow(false);
    }
    // The first slide after the first read of the player build also starts without a transition.
    if (!IsScreensaverBuild() && m_globals.FirstRead) {
        noTransition = true;
        m_globals.FirstRead = false;
    }
    if (slide) {
        if (g_pLog) g_pLog->Write(LOGFLAG_DISPLAYSLIDE_PROGFLOW, "GoSlide being called after TIMER");
        StartSlide(slide, previous, noTransition);
    }
    const ChannelModel* channel = nav.GetCurrentChannel();
    // A screensaver with no slides returns here, before the timer restart and the return to the
    // idle state.
    if (IsScreensaverBuild() && (!channel || channel->GetSlides().empty())) return;
    if (resumeNow)
        m_slideTimer.SetShownSeconds(m_slideTimer.GetTicks());
    else
        m_slideTimer.Start();
    SetPlayerState(m_globals.CurrentState, STATE_IDLE, 40);
}

void LumivueApp::GoSlideInDirection(int direction)
{
    SlideHelper& nav = m_slideHelper;
    const SlidePtr previous = nav.GetCurrentSlide();
    // Direction 2 steps by 2; any other value steps by 1.
    const std::int32_t step = direction == 2 ? 2 : 1;
    SlidePtr slide;
    // A waiting channel takes over, and the step starts from its queued next slide.
    if (nav.GetPendingChannel() && nav.GetNextSlide()) {
        const SlidePtr from = nav.GetNextSlide();
        nav.ActivatePendingChannel();
        nav.SetNextSlide(nullptr);
        slide = nav.StepToSlide(step, nav.GetCurrentChannel(), from.get(), m_wipeManager.get());
    } else {
        slide = nav.StepToSlide(step, nav.GetCurrentChannel(), previous.get(), m_wipeManager.get());
    }
    nav.SetCurrentSlide(slide);
    // Slides started this way never play a transition; the timer restarts even when no slide was
    // found.
    if (slide) StartSlide(slide, previous, true);
    m_slideTimer.Start();
}

void LumivueApp::HandleQV_CHANGESLIDE(HWND, QvCommon::Slide* slide)
{
    SlideHelper& nav = m_slideHelper;
    const SlidePtr previous = nav.GetCurrentSlide();
    SlidePtr target;
    // When a waiting channel takes over, the slide is looked up by name in the new channel, and a
    // null slide gives an empty name. If the name is not found, StepSlide is called with 3 and no
    // slide.
    if (nav.GetPendingChannel() && nav.GetNextSlide()) {
        const CStringW name = slide ? slide->GetName() : CStringW();
        nav.ActivatePendingChannel();
        ChannelModel* channel = nav.GetCurrentChannel();
        if (channel) {
            target = channel->FindActiveSlideByName(name);
            if (!target) target = channel->StepSlide(3, nullptr);
        }
    } else if (ChannelModel* channel = nav.GetCurrentChannel()) {
        // Otherwise the current channel steps with 0 from the given slide.
        target = channel->StepSlide(0, slide);
    }
    nav.SetCurrentSlide(target);
    nav.SetNextSlide(nullptr);
    if (target) StartSlide(target, previous, true);
    m_slideTimer.Start();
}

void LumivueApp::UpdatePaintSlide(const SlidePtr& slide)
{
    if (!slide) return;
    bool changed = false;
    ChannelModel* channel = m_slideHelper.GetCurrentChannel();
    QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr;
    // The master's widgets page as the slide's own do; both take their step.
    const bool slideWidgetsChanged = slide->AnyXmlWidgetChanged();
    const bool masterWidgetsChanged = master && master->AnyXmlWidgetChanged();
    // A change in the widgets of either one rebuilds and resets both, so they stay in step.
    if (slideWidgetsChanged || masterWidgetsChanged) {
        slide->Build(m_functionProcessor);
        slide->ResetObjects();
        if (master) {
            master->Build(m_functionProcessor);
            master->ResetObjects();
        }
    }
    // The master's clocks and widget values change as the slide's own do.
    if (master) master->RefreshObjects(m_window);
    slide->RefreshObjects(m_window);
    if (slide->GetAlertInfo().HasAlertFrame()) {
        // The phase flips on each call, so an alert frame blinks at the tick rate.
        slide->SetAlertFramePhase(!slide->GetAlertFramePhase());
        changed = true;
    }
    // Delay and erase times are applied only while objects stay hidden as SlideHelper decides.
    if (m_slideHelper.ObjectsStayHidden()) {
        const int shown = m_slideTimer.GetShownSeconds();
        const auto reveal = [&](QvCommon::Slide& which, const char* text) {
            if (g_pLog) g_pLog->Write(LOGFLAG_DISPLAYSLIDE_PROGFLOW, text);
            changed |= UpdateTimedVisibility(which, shown);
        };
        reveal(*slide, "UpdatePaintSlide: About to calculate CTimeFrames for slide, starting with last object");
        if (master)
            reveal(*master, "UpdatePaintSlide: About to calculate CTimeFrames for masterslide, starting with last object");
    }
    if (changed) {
        // The changes need a full render, not a partial one.
        g_bRenderAll = true;
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

void LumivueApp::doReadSlides()
{
    SlideHelper& nav = m_slideHelper;
    if (const SlidePtr& current = nav.GetCurrentSlide()) {
        // The current slide's name is kept so that play can resume at it after the read.
        nav.SetResumeSlideName(current->GetName());
        if (g_pLog) g_pLog->Printf(L"doReadSlides::Slide name is %s", static_cast<const wchar_t*>(current->GetName()));
    }
    // Cached files may have moved since the last read.
    if (m_cacheLocator) m_cacheLocator->ReloadMap();

    const bool screensaver = IsScreensaverBuild();
    if (m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer()) {
        ReadOrvexSlides(screensaver);
        return;
    }
    std::unique_ptr<ChannelModel> channel = nav.MakeChannelModel();
    ChannelReadSet readSet;
    const CStringA name = ChannelName();
    nav.ReadSlides(*channel, name, readSet, screensaver);
    nav.CheckForSlideAndInsertSubchannels(0, *channel, readSet, screensaver);
    // A channel of high-priority slides only forces filter mode 10. The play list is not rebuilt
    // here because the channel is not yet current.
    if (nav.IsHighPriorityOnly()) SetSlideFilterMode(10, false);
    if (m_globals.ChannelChangeRequested) {
        // A requested channel change forgets the resume point and empties the media cache.
        nav.SetResumeSlideName(CStringW());
        m_globals.ChannelChangeRequested = false;
        if (QvCommon::IMediaCacheManager* cache = m_globals.GetMediaCacheManager()) cache->ClearCache();
    }
    OnChannelRead(std::move(channel), {});
}

void LumivueApp::ReadOrvexSlides(bool screensaver)
{
    // The priority of the cloud's alert slides.
    constexpr std::int32_t kAlertPriority = 10;
    // Alert slides are those with priority 10, and the screensaver skips them. Names the user
    // store reports as new make the channel a popup of only those slides, shown under filter mode
    // 10.
    std::unique_ptr<ChannelModel> channel = m_slideHelper.ReadOrvexChannel();
    std::vector<CStringW> newAlertIds;
    if (!screensaver) {
        std::vector<CStringW> alertNames;
        for (const auto& slide : channel->GetSlides())
            if (slide->GetAlertInfo().GetPriority() == kAlertPriority) alertNames.push_back(slide->GetName());
        newAlertIds = m_services.userStore->UpdateAlertIds(alertNames);
        if (!newAlertIds.empty()) {
            SetSlideFilterMode(10, false);
            channel->SetPopup(true);
        }
    }
    OnChannelRead(std::move(channel), newAlertIds);
}

CStringA LumivueApp::ChannelName() const
{
    // With an engine the engine names the channel.
    if (m_engine) return m_engine->GetChannel();
    // Without an engine the configured channel is a local file.
    return m_settings ? CStringA(m_settings->GetGeneralSettingsManager().GetChannelUnexpanded().c_str()) : CStringA();
}

void LumivueApp::OnChannelRead(std::unique_ptr<ChannelModel> channel, const std::vector<CStringW>& newAlertIds)
{
    if (!channel) return;
    // Popup and high-priority channels keep the filter mode already set for them; others take the
    // configured priority.
    if (!channel->IsPopup() && !channel->HasHighPrioritySlide()) ApplySlideFilterSetting();
    channel->SetObjectsRepaintTarget(&m_windowInfo, m_services.media.get());
    // Set here for the play-list preparation, and set again after InitializeChannel. The channel
    // read may then be waiting instead of current, so the processor ends up on the current
    // channel.
    m_functionProcessor.SetChannel(channel.get());
    if (QvCommon::IMediaCacheManager* cache = m_globals.GetMediaCacheManager()) channel->CollectXmlWidgets(*cache);
    channel->PassToAllObjects(m_services.userStore.get());
    // The records of post branches this channel still holds stay fresh.
    m_services.userStore->RefreshBranches(
        [&channel](const CStringW& target) { return channel->AnySlidePostBranchesTo(target); });
    const bool screensaver = IsScreensaverBuild();
    m_slideHelper.PreparePlayList(channel.get(), screensaver, m_slideFilterMode, &m_functionProcessor);
    // A popup keeps only the slides of new alerts.
    if (!newAlertIds.empty()) channel->KeepOnlyNamedSlides(newAlertIds);
    if (m_renderer) m_renderer->SetFontFiles(*channel);

    m_slideHelper.InitializeChannel(std::move(channel), m_services.media.get());
    m_functionProcessor.SetChannel(m_slideHelper.GetCurrentChannel());
    InitializeChannel();
    if (const ChannelModel* current = m_slideHelper.GetCurrentChannel())
        m_services.media->ReleaseUnusedGlobalBrowsers(*current);
}

void LumivueApp::InitializeChannel()
{
    // Toasts belong to the player build; the manager is made with the first
    // channel that asks for toasts, when a notification server answers.
    if (IsScreensaverBuild()) return;
    const ChannelModel* channel = m_slideHelper.GetCurrentChannel();
    if (!channel) return;
    const std::vector<CStringW> toastNames = channel->GetToastSlideNames();
    // Made once, and only when a channel has toast slides and toasts are available; later channels
    // reuse it.
    if (!m_toastManager && !toastNames.empty() && ToastsAvailable()) m_toastManager = std::make_unique<ToastManager>();
    if (!m_toastManager) return;

    QvCommon::IPerUserStore& store = *m_services.userStore;
    if (store.HasCurrentUser()) {
        const CStringW installFolder =
            m_settings ? CStringW(m_settings->GetGeneralSettingsManager().GetPath().c_str()) : CStringW();
        for (const SlidePtr& slide : channel->GetSlides()) {
            if (!slide->IsToastNotification()) continue;
            const CStringW name = slide->GetName();
            if (g_pLog)
                g_pLog->Printf(LOGFLAG_TOASTNOTIFICATION, L"LumivueApp::InitializeChannel::Toast Notification set for %s",
                               static_cast<const wchar_t*>(name));
            // Each toast slide is shown once per user: its name is recorded below and skipped on
            // later reads.
            if (store.HasToastNotificationId(name)) {
                if (g_pLog)
                    g_pLog->Printf(LOGFLAG_TOASTNOTIFICATION,
                                   L"LumivueApp::InitializeChannel::Toast Notification already sent for %s",
                                   static_cast<const wchar_t*>(name));
                continue;
            }
            // Tags go; an angle bracket that is no tag ("5 > 3") stays.
            const auto text = [&slide](const wchar_t* variable) {
                // A missing variable gives an empty text.
                const auto found = slide->GetVariables().FindText(CStringW(variable));
                if (!found) return CStringW();
                return CStringW(QvUtils::StripMarkupTags(QvUtils::DecodeEntities(found->GetText().Str()),
                                                         QvUtils::StrayBrackets::Keep)
                                    .c_str());
            };
            const CStringW title = text(L"title");
            // A toast without a title is skipped and not recorded, so it is tried again with the
            // next channel.
            if (title.IsEmpty()) {
                if (g_pLog)
                    g_pLog->Write(LOGFLAG_TOASTNOTIFICATION,
                                  "LumivueApp::InitializeChannel::Toast Notification: Title variable does not exist or "
                                  "is empty");
                continue;
            }
            m_toastManager->ShowToast(title, text(L"body"), name, installFolder);
            store.AddToastNotificationId(name);
        }
        // Ids of toast slides that left the channel are dropped, so a slide that returns is shown
        // again.
        store.KeepToastNotificationIds(toastNames);
    }
    // Shown toasts whose slides are gone are removed even without a current user.
    m_toastManager->RemoveToastsNotIn(toastNames);
    // The store is written after every channel initialization, with or without a current user.
    store.Write();
}

void LumivueApp::SetSlideFilterMode(int mode, bool rebuild)
{
    // The same mode does nothing. A new mode is stored even without a rebuild, so the next
    // play-list preparation uses it.
    if (mode == m_slideFilterMode) return;
    m_slideFilterMode = mode;
    ChannelModel* channel = m_slideHelper.GetCurrentChannel();
    if (!rebuild || !channel) return;
    channel->RebuildPlayList(mode, m_slideHelper.GetPlayListModeFromSettings(IsScreensaverBuild()),
                             &m_functionProcessor);
}

void LumivueApp::ApplySlideFilterSetting()
{
    if (m_settings) SetSlideFilterMode(m_settings->GetGeneralSettingsManager().GetPriority(), true);
}

// ---- state --------------------------------------------------------------------------------------------

bool LumivueApp::IsScreensaverBuild() const noexcept
{
    return ScreensaverBuild();
}

// Counts down to 0 and stays there; e.g. from 3 the calls return false, false, true, true.
bool LumivueApp::CountDownSoftScreenSaver()
{
    if (m_softScreenSaverCountdown > 0) --m_softScreenSaverCountdown;
    return m_softScreenSaverCountdown == 0;
}

void LumivueApp::MarkForReRead(bool finaliseUpdate) noexcept
{
    // Only sets the marks; they are cleared elsewhere.
    m_reReadMark = true;
    if (finaliseUpdate) m_finaliseMark = true;
}

// ---- window sink ----------------------------------------------------------------------------------------

bool LumivueApp::WindowSink::InvalidateWindow(DWORD)
{
    // The whole window, without erasing; the argument is ignored.
    return InvalidateRect(m_app.m_window, nullptr, FALSE) != FALSE;
}

void LumivueApp::WindowSink::PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(m_app.m_window, message, wParam, lParam);
}

void LumivueApp::WindowSink::InvalidateWindowRect(HWND window, const RECT& rect)
{
    // On the repaint thread during a round, the rectangle joins the round's single frame;
    // otherwise it is invalidated at once.
    if (RoundDamage::Gather(rect)) return;
    InvalidateRect(window, &rect, FALSE);
}

void LumivueApp::WindowSink::SetGifTimer(UINT_PTR id, UINT milliseconds)
{
    // GIF frames use window timers under their own ids.
    SetTimer(m_app.m_window, id, milliseconds, nullptr);
}

void LumivueApp::WindowSink::KillGifTimer(UINT_PTR id)
{
    KillTimer(m_app.m_window, id);
}

} // namespace QvLumivue

namespace QvLumivue {

using namespace QvUtils;

// ---- the variants ---------------------------------------------------------------------------------------

LumivueAppPlayer::LumivueAppPlayer(QvUtils::CGlobals& globals, LumivueAppServices services)
    : LumivueApp(globals, std::move(services))
{
}

// The exporter stops (waiting for a running export) before the rest goes.
LumivueAppPlayer::~LumivueAppPlayer() = default;

bool LumivueAppPlayer::Initialize(HWND window, QvPlay::IPlayer* player, QvCommon::IPlayerEngine* engine)
{
    // The base result is passed on even when the export setup below runs.
    const bool result = LumivueApp::Initialize(window, player, engine);
    const QvUtils::PlayerSettingsManager* settings = GetSettings();
    if (!settings) return result;
    // The exporter is dropped before it is set up again, so it is rebuilt on every call.
    m_exporter.reset();
    const QvUtils::PlayerSectionSettings& section = settings->GetPlayerSectionSettings();
    // With either kind of picture enabled, an exporter is set up. With neither, pictures exported
    // before are removed from both folders.
    if (section.GetEnableDesktopBackgroundImages() || section.GetEnableLockedScreenImages()) {
        const std::wstring& ini = settings->GetIniPath();
        const std::wstring slideshow = QvPlatform::ExpandEnvironment(
            QvUtils::CombinePath(settings->GetGeneralSettingsManager().GetDataFolder(), L"desktop-slideshow.xml"));
        m_exportDesktop = QvCommon::CreateExportDesktop(ini.c_str());
        m_wallpaper = QvCommon::CreateWallpaper(ini.c_str(), QvPlatform::WideToUtf8(slideshow));
        m_exporter = std::make_unique<QvCommon::ImageExporter>(settings, m_exportDesktop.get(), m_wallpaper.get());
        m_exporter->ConfigureDesktop();
        m_exporter->ConfigureLockScreen();
    } else {
        QvCommon::ImageExporter::RemoveExportedPictures(settings->GetDesktopBackgroundImagesFolder());
        QvCommon::ImageExporter::RemoveExportedPictures(settings->GetLockedScreenImagesFolder());
    }
    return result;
}

void LumivueAppPlayer::OnChannelRead(std::unique_ptr<ChannelModel> channel, const std::vector<CStringW>& newAlertIds)
{
    if (!channel) return;
    LumivueApp::OnChannelRead(std::move(channel), newAlertIds);
    // The channel read waits as the pending one, or replaced the current one.
    const SlideHelper& nav = GetSlideHelper();
    // The waiting channel, if any, gives the pictures; otherwise the current one does.
    ExportPictures(nav.GetPendingChannel() ? nav.GetPendingChannel() : nav.GetCurrentChannel());
}

void LumivueAppPlayer::ExportPictures(const ChannelModel* channel)
{
    if (!m_exporter || !channel) return;
    // A channel file that could not be read is stood in for by a status
    // slide: exporting that would delete the pictures of the channel shown
    // before (and, with the following read's export dropped while it runs,
    // leave the folders empty). The pictures stay as they are until a
    // channel is read.
    const auto isStatus = [](const SlidePtr& slide) { return slide->IsForcedInclude(); };
    const ChannelModel::SlideList& slides = channel->GetSlides();
    // E.g. an unread channel whose only slide is a status slide keeps the old pictures. An empty
    // slide list does not count and is exported.
    if (!channel->IsChannelRead() && !slides.empty() && std::all_of(slides.begin(), slides.end(), isStatus)) {
        if (g_pLog)
            g_pLog->Printf(LOGFLAG_WALLPAPER_LOCK_SCREEN, "ExportPictures: the channel was not read, the pictures stay");
        return;
    }
    // Only the current channel's pictures are exported after a display change, even while another
    // channel waits.
    m_exporter->Start(*channel);
}

void LumivueAppPlayer::OnDisplayChange(WPARAM, LPARAM lParam)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "-- WM_DISPLAYCHANGE %d %d", LOWORD(lParam), HIWORD(lParam));
    // The pictures follow the new monitor sizes.
    ExportPictures(GetSlideHelper().GetCurrentChannel());
}

void LumivueAppPlayer::HandleToastNotification(const CStringW& slideId)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_TOASTNOTIFICATION, L"LumivueApp::HandleToastNotification: SlideId %s",
                               static_cast<const wchar_t*>(slideId));
    SlideHelper& nav = GetSlideHelper();
    SlidePtr slide;
    // The current channel is searched first, then the waiting one.
    if (const ChannelModel* current = nav.GetCurrentChannel()) slide = current->FindActiveSlideByName(slideId);
    if (!slide && nav.GetPendingChannel()) slide = nav.GetPendingChannel()->FindActiveSlideByName(slideId);
    if (!slide) return;
    // A running transition is abandoned so the toast's slide shows at once.
    if (QvCommon::WipeManager* wipe = GetWipeManager()) wipe->AbandonTransition();
    // A waiting channel takes over even when the slide was found in the current one.
    if (nav.GetPendingChannel()) nav.ActivatePendingChannel();
    const SlidePtr previous = nav.GetCurrentSlide();
    nav.SetCurrentSlide(slide);
    StartSlide(slide, previous, true);
    nav.SetNextSlide(nullptr);
    GetSlideTimer().Start();
    // The window is brought forward to show the slide.
    ShowApplication(GetWindow(), false);
}

LumivueAppScreensaver::LumivueAppScreensaver(QvUtils::CGlobals& globals, LumivueAppServices services)
    : LumivueApp(globals, std::move(services))
{
}

LumivueAppScreensaver::~LumivueAppScreensaver()
{
    // The watcher's thread ends before the window it posts to goes.
    m_smartCards.reset();
}

bool LumivueAppScreensaver::Initialize(HWND window, QvPlay::IPlayer* player, QvCommon::IPlayerEngine* engine)
{
    const bool initialized = LumivueApp::Initialize(window, player, engine);
    // An injected card source is used if one was given; otherwise PC/SC is used.
    std::unique_ptr<ISmartCardSource> source = TakeSmartCardSource();
    if (!source) source = MakePcscSmartCardSource();
    // The watcher is made whatever the base Initialize returned.
    m_smartCards = std::make_unique<WinSmartCardManager>(window, std::move(source));
    return initialized;
}

void LumivueAppScreensaver::OnDisplayChange(WPARAM, LPARAM lParam)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "-- WM_DISPLAYCHANGE %d %d", LOWORD(lParam), HIWORD(lParam));
    // The screensaver covers the screen again: every monitor or the primary one.
    const std::vector<QvPlatform::MonitorArea> monitors = QvPlatform::CurrentMonitors();
    const std::optional<QvPlatform::MonitorArea> primary = QvPlatform::PrimaryMonitor(monitors);
    // Without a primary monitor the window stays where it is.
    if (!primary) return;
    const bool allMonitors = GetSettings() && GetSettings()->GetScreensaverDisplayMode();
    // The window covers either the virtual screen spanning every monitor or only the primary one,
    // as the settings say.
    GetAppWindow().Place(GetWindow(), allMonitors ? QvPlatform::VirtualScreen(monitors) : primary->monitor, true);
}

void LumivueApp::PostToGuiThread(std::function<void()> task)
{
    bool wake = false;
    {
        std::lock_guard lock(m_guiTasksLock);
        // Only the first task in an empty queue posts a message, so many tasks cost one wake-up.
        wake = m_guiTasks.empty();
        m_guiTasks.push_back(std::move(task));
    }
    // One wake-up drains everything queued until then. Tasks come only
    // after Initialize handed the push channel its settings, by when the
    // window is known.
    if (wake && m_window) PostMessageW(m_window, QV_GUI_TASKS, 0, 0);
}

void LumivueApp::RunGuiTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_guiTasksLock);
        // The queue is swapped out under the lock and the tasks run outside it. A task that posts
        // again finds the queue empty and posts a new message.
        tasks.swap(m_guiTasks);
    }
    for (std::function<void()>& task : tasks)
        task();
}

// ---- media files described on the probe threads ------------------------------------------------------

void LumivueApp::LayOutShownSlideAgain()
{
    // Without a renderer only the media positions are updated.
    if (m_renderer) {
        if (QvCommon::Slide* slide = m_slideHelper.GetCurrentSlide().get()) {
            ChannelModel* channel = m_slideHelper.GetCurrentChannel();
            QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr;
            // The master is laid out before the slide.
            for (QvCommon::Slide* each : {master, slide}) {
                if (!each) continue;
                each->ResetObjects();
                each->CalculateObjectCoordinates(m_dynamicCoordinates, m_renderer.get());
            }
        }
    }
    m_services.media->UpdatePositions();
    g_bRenderAll = true;
    InvalidateRect(m_window, nullptr, FALSE);
}

void LumivueApp::OnMediaDescribed(const CStringW& path)
{
    bool durations = false;
    // Durations are applied to the slides of both the current and the waiting channel.
    for (ChannelModel* channel : {m_slideHelper.GetCurrentChannel(), m_slideHelper.GetPendingChannel()})
        if (channel && QvCommon::ApplyMediaDuration(channel->GetSlides(), path)) durations = true;

    const SlidePtr& slide = m_slideHelper.GetCurrentSlide();
    if (!slide) return;
    ChannelModel* channel = m_slideHelper.GetCurrentChannel();
    const QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr;
    const auto shows = [&path](const QvCommon::Slide* shown) {
        if (!shown) return false;
        const auto& objects = shown->GetAllObjects();
        return std::any_of(objects.begin(), objects.end(), [&path](const auto& object) {
            const MediaPart* media = object ? object->GetMediaPart() : nullptr;
            return media && media->GetFileName() == path;
        });
    };
    // Layout is redone only when the current slide or its master shows the described file.
    if (!shows(slide.get()) && !shows(master)) return;
    // A slide change in progress lays its slide out when it ends, as for a
    // change of the window's size.
    if (m_globals.CurrentState == QvUtils::STATE_IDLE) LayOutShownSlideAgain();
    // A new duration may change the run time, and with it the band's interval.
    if (durations) ArmProgressBandTimer();
}

} // namespace QvLumivue
