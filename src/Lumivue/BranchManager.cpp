/*
 * Turns object clicks, text links and slide starts into branches: a slide change, a player key or
 * command, a channel switch, or a command. A command is first checked by BranchPolicy and then
 * opened with the desktop or, in the screensaver, handed to the agent through the LaunchRequest
 * file. Post and hidden branches run on threads of their own that POST through a SessionLease, so
 * Shutdown can abort the transfer and then join the thread. State shared with those threads (the
 * proxy copy, live sessions, the stopping flag and finished post branches) sits under m_lock,
 * while only the GUI thread touches the thread list. Until SetServices runs, m_globals is null:
 * programs are refused, channel branches do nothing and the proxy is empty.
 */
#include "Lumivue/BranchManager.h"

#include "Lumivue/PerUserStore.h"
#include "Lumivue/ProcessNotifications.h"

#include "Common/update/FileCopier.h"
#include "Utils/PlayerEngine.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Files/ShellExecute.h"
#include "Platform/Net/CurlSession.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/OtherProcessWindows.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/QvInfoStore.h"
#include "Utils/ShellUtils.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace QvCommon {
namespace {

// Capacity, without its terminator, of the LaunchRequest path buffer in
// ExecuteBranchIndirectlyExpectingVeyrand.
constexpr std::size_t kPathLimit = 260;
// The longest channel location a channel branch makes.
constexpr std::size_t kChannelPathLimit = 2084;

template <class... A> void Log(const char* format, const A&... args)
{
    // Writes at LOGFLAG_ALWAYS; before a log exists the message is dropped.
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, format, args...);
}

bool IsBlankText(std::string_view text)
{
    // Also true for an empty text, so a link of only spaces or line breaks branches nowhere.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // Any successful stat counts, folders included; it only confirms that a cached copy is
    // present.
    return ::stat(path.c_str(), &st) == 0;
}

// The admitted target is one file or address: it is never read for quotes
// again on its way to the program.
INT_PTR OpenWithShell(HWND window, const char* verb, const std::string& target, const std::string& arguments)
{
    // The shell result is turned into a number so that ExecuteDirectly can compare it with 32.
    return reinterpret_cast<INT_PTR>(QvPlatform::ShellOpenTarget(window, verb, target, arguments, SW_SHOWNORMAL));
}

} // namespace

std::optional<std::string> FormatLaunchRequest(std::string_view target, std::string_view arguments)
{
    // The whole request must fit and nothing is cut: a 300-byte target with 38 bytes of arguments
    // makes 339 and passes, while 39 bytes of arguments make 340 and return null.
    if (target.size() + 1 + arguments.size() > kLaunchRequestLimit) return std::nullopt;
    std::string request(target);
    request += ' ';
    request += arguments;
    return request;
}

// By default targets open with the shell, and the agent is woken by posting QV_LAUNCH_URL to its
// window class; SetOpener and SetAgentWaker replace both.
BranchManager::BranchManager()
    : m_open(OpenWithShell), m_wakeAgent([] {
          return QvUtils::PostMessageToWindowClass(QvUtils::PlayerMessageName, QvLumivue::kAgentWindowClass,
                                                   QV_LAUNCH_URL, 0, 0) != FALSE;
      })
{
}

void BranchManager::SetServices(QvUtils::CGlobals* globals, QvLib::IMultimediaFactory* media, IPerUserStore* userStore)
{
    m_globals = globals;
    m_media = media;
    m_userStore = userStore;
    // The proxy copy is taken here and again at each StartBranch, so a later change of Proxy
    // reaches the next post or hidden branch.
    TakeProxy();
}

void BranchManager::TakeProxy()
{
    // The configuration belongs to the GUI thread; the branch threads read a copy.
    std::string proxy = m_globals ? QvPlatform::WideToUtf8(m_globals->Proxy) : std::string();
    std::lock_guard lock(m_lock);
    m_proxy = std::move(proxy);
}

// Tries the branch kinds in a fixed order: click-to-play media, a slide of the given channel, a
// player action, then the branch text as a predefined channel number, a channel file or a command.
// The first that applies ends the call.
void BranchManager::BranchByChannelId(HWND window, bool screensaver, ObjectBase& object, const ChannelModel* channel)
{
    // Click-to-play media: the click plays them and branches nowhere.
    const MediaPart* media = object.GetMediaPart();
    const auto content = media ? media->GetContent() : nullptr;
    // Only content with an event kind and a play value of 1 counts; other media falls through to
    // the object's branch below.
    if (content && !content->IsEmpty() && content->GetEventKind() != 0 && content->GetPlayValue() == 1) {
        if (m_media) m_media->PlayMedia(window, &object);
        return;
    }
    if (QvLib::IBranchObj* target = object.GetBranch()) {
        ChannelModel::SlidePtr slide;
        // Without a channel no slide is looked up, and a slide branch then ends up in the text
        // branches below.
        if (channel) {
            // A sub-channel branch is a named branch too: it is told by its own type.
            if (const auto* byId = dynamic_cast<const QvLib::BranchObjSlideId*>(target))
                slide = channel->FindSlideById(byId->GetSlideId());
            else if (const auto* byAlias = dynamic_cast<const QvLib::BranchObjSubchannel*>(target))
                slide = channel->FindSlideByAlias(byAlias->GetName(), false);
            else if (const auto* byName = dynamic_cast<const QvLib::BranchObjSlideName*>(target))
                slide = channel->FindActiveSlideByName(byName->GetName());
        }
        if (slide) {
            // SendMessage is synchronous, so the local SlidePtr keeps the slide alive while the
            // window handles the raw pointer.
            SendMessageW(window, QvUtils::QV_CHANGESLIDE, 0, reinterpret_cast<LPARAM>(slide.get()));
            return;
        }
        // Navigation is replayed as arrow keys, so the window's own key handling moves the slide;
        // play, pause and close go through the player's messages.
        if (const auto* action = dynamic_cast<const QvLib::BranchObjSlide*>(target)) {
            switch (action->GetKind()) {
            case QvLib::BRANCH_NEXT_SLIDE: PostMessageW(window, WM_KEYDOWN, VK_RIGHT, 0); break;
            case QvLib::BRANCH_PREVIOUS_SLIDE: PostMessageW(window, WM_KEYDOWN, VK_LEFT, 0); break;
            case QvLib::BRANCH_FIRST_SLIDE: PostMessageW(window, WM_KEYDOWN, VK_UP, 0); break;
            case QvLib::BRANCH_LAST_SLIDE: PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0); break;
            case QvLib::BRANCH_PLAY: SendMessageW(window, QvUtils::QV_PLAY, 0, 0); break;
            case QvLib::BRANCH_PAUSE: SendMessageW(window, QvUtils::QV_PAUSE, 0, 0); break;
            case QvLib::BRANCH_CLOSE: SendMessageW(window, QvUtils::QV_CLOSE, 0, 0); break;
            default: break;
            }
            // A player action never falls through to the branch text, even when its kind is
            // unknown.
            return;
        }
    }
    const std::string text = QvPlatform::WideToUtf8(std::wstring_view(object.GetBranchText()));
    if (IsBlankText(text)) return;
    // The number form is tried before the channel-file form; only text that is neither runs as a
    // command.
    if (const std::optional<int> number = PredefinedChannelOfBranch(text)) {
        ChangeToPredefinedChannel(*number);
        return;
    }
    if (IsChannelFileBranch(text)) {
        BranchToChannel(text);
        return;
    }
    if (!RunCommand(window, screensaver, text, object.GetBranchFlag400()) && object.GetBranchFlag10())
        PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
}

// Unlike BranchByChannelId, a link is never read as a predefined channel number, and closeAfter
// closes the window whatever the outcome, a refused command included.
void BranchManager::Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter)
{
    const std::string text = QvPlatform::WideToUtf8(std::wstring_view(link));
    if (IsBlankText(text)) return;
    if (IsChannelFileBranch(text))
        BranchToChannel(text);
    else
        RunCommand(window, screensaver, text, launchOption != 0);
    if (closeAfter) PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
}

bool BranchManager::RunCommand(HWND window, bool screensaver, std::string_view text, bool print)
{
    const std::optional<BranchCommand> split = SplitBranchCommand(text);
    if (!split) {
        Log("BranchManager: branch refused: command or arguments too long");
        return false;
    }
    std::string why;
    // The cached local copy, when there is one, is what the policy judges and what gets launched,
    // instead of the command as written.
    const std::optional<std::string> target = AdmitBranchTarget(CachedCopy(split->command), CurrentPolicy(), &why);
    if (!target) {
        Log("BranchManager: branch to '%s' refused: %s", split->command.c_str(), why.c_str());
        return false;
    }
    LaunchUrl(window, *target, split->arguments, screensaver, print);
    return true;
}

BranchPolicy BranchManager::CurrentPolicy() const
{
    BranchPolicy policy;
    const QvUtils::PlayerSettingsManager* settings = m_globals ? m_globals->GetSettingsManager() : nullptr;
    // Programs are allowed only when AdRun is exactly 1.
    policy.allowPrograms = settings && settings->GetGeneralSettingsManager().GetAdRun() == 1;
    if (IPlayerEngine* engine = GetPlayerEngine()) {
        const CStringA channel = engine->GetChannel();
        // documentFolder is the cache directory only for a channel played from an http address;
        // otherwise it stays empty.
        if (QvUtils::IsHttpUrlA(channel)) policy.documentFolder = static_cast<const char*>(engine->GetCacheDirectory());
    }
    return policy;
}

std::string BranchManager::CachedCopy(const std::string& command) const
{
    IPlayerEngine* engine = GetPlayerEngine();
    if (!engine) return command;
    CStringA local;
    // GetLocalChannelFile maps the command to its file in the channel's cache; the mapped path is
    // used only when it exists on disk, otherwise the command stands unchanged.
    if (engine->GetLocalChannelFile(command.c_str(), engine->GetChannel(), local, false) &&
        FileExists(static_cast<const char*>(local)))
        return static_cast<const char*>(local);
    return command;
}

void BranchManager::LaunchUrl(HWND window, const std::string& target, const std::string& arguments, bool screensaver,
                              bool print)
{
    Log("LaunchUrl(pszBranchTo= '%s', pszArguments = '%s', bScreenSaver  = '%d'", target.c_str(), arguments.c_str(),
        screensaver ? 1 : 0);
    // Outside the screensaver the target opens on the current desktop; inside it, the request goes
    // to the agent and the screensaver is told to close through both QV_CLOSE and WM_CLOSE.
    if (!screensaver) {
        ExecuteDirectly(window, target, arguments, print);
        return;
    }
    ExecuteBranchIndirectlyExpectingVeyrand(target, arguments);
    // The screensaver ends so that the user sees the target.
    PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void BranchManager::ExecuteDirectly(HWND window, const std::string& target, const std::string& arguments, bool print)
{
    Log("CExecuteBranchDirectlyCurrentDesktop(pszUrl=\"%s\", pszArguments=\"%s\")", target.c_str(), arguments.c_str());
    // With DoNotBranchWhenNotLoggedIn set, a failing GetUserNameA is taken to mean that no user is
    // logged in, and nothing opens.
    if (m_globals && m_globals->DoNotBranchWhenNotLoggedIn) {
        char user[80] = {};
        DWORD size = sizeof user;
        if (!GetUserNameA(user, &size)) {
            Log("No one logged-in!");
            return;
        }
    }
    // The launch option prints the document (through the print spooler).
    const INT_PTR result = m_open(window, print ? "print" : "open", target, arguments);
    // Shell results of 32 or less are errors; they are only logged, and RunCommand still reports
    // the branch as run.
    if (result <= 32)
        Log("Error %d (\"%s\")", static_cast<int>(result), QvUtils::GetShellExecuteErrorText(static_cast<int>(result)));
}

// The size check comes first, so nothing is written for an oversized request; the file is written
// whole before the agent is woken, and the result is the waker's.
bool BranchManager::ExecuteBranchIndirectlyExpectingVeyrand(std::string_view target, std::string_view arguments)
{
    const std::optional<std::string> request = FormatLaunchRequest(target, arguments);
    if (!request) {
        Log("BranchManager: launch request over %d characters refused", static_cast<int>(kLaunchRequestLimit));
        return false;
    }
    Log("ExecuteBranchIndirectlyExpectingVeyrand(\"%s\")", request->c_str());
    char path[kPathLimit + 1] = {};
    if (m_globals) m_globals->GetLaunchRequestPath(path, sizeof path);
    Log("szLaunchTxtPath = \"%s\"", path);
    // An empty path, which is also what missing globals leave, means there is nowhere to write,
    // and the request is dropped.
    const std::optional<std::string> file = path[0] ? QvPlatform::NativePath(std::string_view(path)) : std::nullopt;
    if (!file) return false;
    std::error_code ignored;
    // Folder-creation errors are ignored: a missing folder makes the write below fail, and that
    // failure is reported.
    std::filesystem::create_directories(std::filesystem::path(*file).parent_path(), ignored);
    if (!QvPlatform::WritePrivateFileAtomic(*file, *request)) {
        Log("BranchManager: cannot write '%s' (error %u)", path, static_cast<unsigned>(GetLastError()));
        return false;
    }
    return m_wakeAgent();
}

std::string BranchManager::CurrentChannel() const
{
    if (IPlayerEngine* engine = GetPlayerEngine()) return static_cast<const char*>(engine->GetChannel());
    const QvUtils::PlayerSettingsManager* settings = m_globals ? m_globals->GetSettingsManager() : nullptr;
    return settings ? QvPlatform::WideToUtf8(settings->GetGeneralSettingsManager().GetChannelUnexpanded()) : "";
}

void BranchManager::BranchToChannel(const std::string& branchTarget)
{
    Log("BranchToChannel(%s)", branchTarget.c_str());
    // A channel branch is honoured only when ConfigureChannelSwitcher is set.
    if (!m_globals || !m_globals->ConfigureChannelSwitcher) return;
    std::string target = branchTarget;
    if (QvUtils::IsRelativeLocalPath(target.c_str())) {
        // A channel named relative to the one playing lies beside it.
        char folder[kChannelPathLimit] = {};
        char joined[kChannelPathLimit] = {};
        const std::string current = CurrentChannel();
        QvUtils::GetDriveAndFolderA(folder, sizeof folder, current.c_str());
        // When CombinePathA fails, the branch is dropped and the channel stays as it is.
        if (!QvUtils::CombinePathA(joined, sizeof joined, folder, target.c_str())) return;
        target = joined;
        Log("BranchToChannel(%s)", target.c_str());
    }
    // The screensaver does not switch itself; it asks the player to replicate the new channel.
    if (m_globals->IsScreenSaver) {
        QvLumivue::NotifyPlayerToReplicateNewChannel(target.c_str());
        return;
    }
    m_globals->PoppedUp = false;
    if (QvUtils::PlayerSettingsManager* settings = m_globals->GetSettingsManager())
        settings->GetGeneralSettingsManager().SetChannel(QvPlatform::Utf8ToWide(target));
    if (IPlayerEngine* engine = GetPlayerEngine()) engine->SetChannel(target.c_str());
    QvUtils::WritePredefinedChannelFromBranch(target.c_str());
}

void BranchManager::ChangeToPredefinedChannel(int number)
{
    Log("ChangeToPredefinedChannel(%d)", number);
    if (!m_globals || !m_globals->ConfigureChannelSwitcherPredefinedChannels) return;
    const QvUtils::PlayerSettingsManager* settings = m_globals->GetSettingsManager();
    if (!settings) return;
    const std::string text = QvPlatform::WideToUtf8(settings->GetPredefinedChannelText(number));
    // The channel is taken when it is another than the one playing; whether
    // it can be reached shows when the engine reads it.
    if (text.empty() || CStringA(text.c_str()).CompareNoCase(CurrentChannel().c_str()) == 0) return;
    // As in BranchToChannel, the screensaver only passes the number on; the preferred predefined
    // channel is recorded only outside it.
    if (m_globals->IsScreenSaver) {
        QvLumivue::NotifyPlayerToReplicatePredefinedChannel(number);
        return;
    }
    m_globals->PoppedUp = false;
    if (IPlayerEngine* engine = GetPlayerEngine()) engine->SetChannel(text.c_str());
    QvUtils::WritePreferredPredefinedChannelFromBranch(number);
}

// ---- post and hidden branches ----------------------------------------------------------------------

// A transfer of a branch thread, known to the manager while it runs so that
// a shut-down can abort it.
class BranchManager::SessionLease {
public:
    // Registered under m_lock so that Shutdown sees every live session; a lease created after
    // m_stopping was set is aborted at once, so its transfer ends instead of delaying the join.
    SessionLease(BranchManager& manager, QvPlatform::Net::TransferOptions options)
        : m_manager(manager), m_session(std::move(options))
    {
        std::lock_guard lock(m_manager.m_lock);
        if (m_manager.m_stopping) m_session.Abort();
        m_manager.m_sessions.push_back(&m_session);
    }
    // Unregisters before the session is destroyed, so Shutdown never aborts a session that no
    // longer exists.
    ~SessionLease()
    {
        std::lock_guard lock(m_manager.m_lock);
        std::erase(m_manager.m_sessions, &m_session);
    }
    SessionLease(const SessionLease&) = delete;
    SessionLease& operator=(const SessionLease&) = delete;

    QvPlatform::Net::Session& Session() { return m_session; }

private:
    BranchManager& m_manager;
    QvPlatform::Net::Session m_session;
};

bool BranchManager::ReportBranch(const CStringW& target, bool addParameters)
{
    std::string url = QvPlatform::WideToUtf8(std::wstring_view(target));
    // Only http addresses are notified; anything else returns false, so the branch is neither
    // marked done nor recorded.
    if (url.empty() || !QvUtils::IsHttpUrlA(url.c_str())) return false;
    const QvUtils::PlayerSettingsManager* settings = m_globals ? m_globals->GetSettingsManager() : nullptr;
    if (addParameters && m_globals) url = AppendChannelParameters(url, m_globals->GetChannelParameterString());
    QvPlatform::Net::Request request;
    request.url = std::move(url);
    request.verb = QvPlatform::Net::Verb::Post;
    if (settings) request.userAgent = QvPlatform::WideToUtf8(settings->GetGeneralSettingsManager().GetUserAgentString());
    {
        // Copied under m_lock because TakeProxy may replace m_proxy from the GUI thread at the
        // same time.
        std::lock_guard lock(m_lock);
        request.proxy = m_proxy;
    }
    // The configured time-outs and trusted authorities, as for every transfer.
    SessionLease lease(*this, settings ? QvReplicationUtils::TransferOptionsFromSettings(
                                             settings->GetGeneralSettingsManager().GetLocal())
                                       : QvPlatform::Net::TransferOptions{});
    // Only the status counts: the answer's body is never kept (a server may
    // send without end), and a successful one is not even read.
    const QvPlatform::Net::Response response = lease.Session().Perform(request, nullptr);
    if (response.curlCode != 0) Log("ReportBranch: %s", response.error.c_str());
    // Success needs both a finished transfer and a 2xx status; a 302 or a 404, for example,
    // returns false.
    return response.curlCode == 0 && response.status >= 200 && response.status < 300;
}

void BranchManager::HandlePostBranch(HWND window, std::shared_ptr<ObjectBase> object)
{
    if (object) StartBranch(window, object, true);
}

void BranchManager::HandleHiddenBranches(Slide& slide)
{
    // The list is copied: a branch keeps its object, not the slide's list.
    std::vector<std::shared_ptr<ObjectBase>> objects;
    // The slide's own object comes first, then each non-null display object; hidden branches have
    // no window.
    if (auto own = slide.GetSlideObject()) objects.push_back(std::move(own));
    for (const auto& object : slide.GetDisplayObjects())
        if (object) objects.push_back(object);
    for (const auto& object : objects)
        StartBranch(nullptr, object, false);
}

void BranchManager::StartBranch(HWND window, const std::shared_ptr<ObjectBase>& object, bool post)
{
    BranchOptions* options = post ? object->GetPostBranch() : object->GetHiddenBranch();
    // A branch starts once per options record: IsRunning blocks a second start while its thread
    // works, and IsDone blocks one after a successful send.
    if (!options || options->IsRunning() || options->IsDone()) return;
    const std::shared_ptr<QvLib::IText> target = options->GetTarget();
    BranchRun run{object,
                  options,
                  target ? target->GetText() : CStringW(),
                  post,
                  options->GetOption1(),
                  options->GetOption2(),
                  post && options->GetOption4(),
                  window};
    // Without a target there is nothing to send (and nothing to mark).
    if (run.target.IsEmpty()) return;
    {
        std::lock_guard lock(m_lock);
        // No thread starts once Shutdown has begun, because Shutdown joins only the threads
        // already in the list.
        if (m_stopping) return;
    }
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW, post ? "HandlePostBranch" : "HandleHiddenBranch");
    // Finished threads are joined first, so the list holds only running or ending ones.
    JoinEndedThreads();
    TakeProxy();
    // Marked running before the thread exists, so a second StartBranch for the same record in
    // between is refused; a failed thread creation undoes the mark.
    options->SetRunning(true);
    // std::list keeps each element's address fixed while others are added or removed, which lets
    // the thread hold a reference to its own entry.
    BranchThread& thread = m_threads.emplace_back(std::move(run));
    try {
        thread.thread = std::thread([this, &thread] {
            RunBranch(thread.run);
            // ended is set last, so JoinEndedThreads joins only a thread that is about to return.
            thread.ended = true;
        });
    } catch (const std::system_error& error) {
        Log("BranchManager: no thread for the branch: %s", error.what());
        options->SetRunning(false);
        m_threads.pop_back();
    }
}

void BranchManager::RunBranch(const BranchRun& run)
{
    Log(run.post ? "ExecutePostBranch" : "HiddenBranchThreadProc");
    try {
        // The record is marked done, and stored for the user unless it repeats, only after a
        // successful notification; a failed one stays not done and can start again.
        if (ReportBranch(run.target, run.addParameters)) {
            run.options->SetDone(true);
            if (!run.repeat && m_userStore)
                run.post ? m_userStore->AddPostBranch(run.target) : m_userStore->AddHiddenBranch(run.target);
            if (run.post) {
                {
                    std::lock_guard lock(m_lock);
                    // The clicked look and the muting are queued for the GUI thread, which takes
                    // them in CompletePostBranches once QV_POST_BRANCH_RAN arrives.
                    m_postBranchesRan.push_back({run.window, run.object, run.mute});
                }
                PostMessageW(run.window, QV_POST_BRANCH_RAN, 0, 0);
            }
        }
    } catch (...) {
        Log(run.post ? "ExecutePostBranch:Exception\n" : "HiddenBranchThreadProc:Exception\n");
    }
    // Running is cleared even after an exception, so the record is never left blocked.
    run.options->SetRunning(false);
}

void BranchManager::CompletePostBranches()
{
    std::vector<PostBranchRan> ran;
    {
        std::lock_guard lock(m_lock);
        // The queue is swapped out under the lock and worked through unlocked, so branch threads
        // can keep adding to it while objects redraw.
        ran.swap(m_postBranchesRan);
    }
    for (const PostBranchRan& branch : ran) {
        if (branch.mute && m_media) m_media->MuteFlaggedMedia();
        branch.object->ShowClicked(branch.window);
    }
    JoinEndedThreads();
}

void BranchManager::JoinEndedThreads()
{
    m_threads.remove_if([](BranchThread& thread) {
        if (!thread.ended) return false;
        thread.thread.join();
        return true;
    });
}

void BranchManager::Shutdown()
{
    {
        // Sessions are aborted under the lock, which keeps a new lease from slipping past
        // m_stopping; the joins come after the lock is released because ending threads take it
        // themselves.
        std::lock_guard lock(m_lock);
        m_stopping = true;
        for (QvPlatform::Net::Session* session : m_sessions)
            session->Abort();
    }
    for (BranchThread& thread : m_threads)
        thread.thread.join();
    m_threads.clear();
}

BranchManager::~BranchManager() { Shutdown(); }

} // namespace QvCommon
