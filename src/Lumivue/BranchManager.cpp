#include "Lumivue/BranchManager.h"

#include "Lumivue/ProcessNotifications.h"

#include "Common/update/PlayerEngine.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/ChannelModel.h"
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
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/ShellUtils.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace QvCommon {
namespace {

constexpr std::size_t kPathLimit = 260;

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, format, args...);
}

bool IsBlankText(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

INT_PTR OpenWithShell(HWND window, const std::string& target, const std::string& arguments)
{
    return reinterpret_cast<INT_PTR>(
        ShellExecuteA(window, "open", target.c_str(), arguments.empty() ? nullptr : arguments.c_str(), nullptr,
                      SW_SHOWNORMAL));
}

} // namespace

std::optional<std::string> FormatLaunchRequest(std::string_view target, std::string_view arguments)
{
    if (target.size() + 1 + arguments.size() > kLaunchRequestLimit) return std::nullopt;
    std::string request(target);
    request += ' ';
    request += arguments;
    return request;
}

BranchManager::BranchManager()
    : m_open(OpenWithShell), m_wakeAgent([] {
          return QvUtils::PostMessageToWindowClass(QvUtils::PlayerMessageName, QvLumivue::kAgentWindowClass,
                                                   QV_LAUNCH_URL, 0, 0) != FALSE;
      })
{
}

void BranchManager::BranchByChannelId(HWND window, bool screensaver, ObjectBase& object, const ChannelModel* channel)
{
    if (QvLib::IBranchObj* target = object.GetBranch()) {
        ChannelModel::SlidePtr slide;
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
            SendMessageW(window, QvUtils::QV_CHANGESLIDE, 0, reinterpret_cast<LPARAM>(slide.get()));
            return;
        }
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
            return;
        }
    }
    const std::string text = QvPlatform::WideToUtf8(std::wstring_view(object.GetBranchText()));
    if (IsBlankText(text)) return;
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
    policy.allowPrograms = settings && settings->GetGeneralSettingsManager().GetAdRun() == 1;
    if (IPlayerEngine* engine = GetPlayerEngine()) {
        const CStringA channel = engine->GetChannel();
        if (QvUtils::IsHttpUrlA(channel)) policy.documentFolder = static_cast<const char*>(engine->GetCacheDirectory());
    }
    return policy;
}

std::string BranchManager::CachedCopy(const std::string& command) const
{
    IPlayerEngine* engine = GetPlayerEngine();
    if (!engine) return command;
    CStringA local;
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
    if (m_globals && m_globals->DoNotBranchWhenNotLoggedIn) {
        char user[80] = {};
        DWORD size = sizeof user;
        if (!GetUserNameA(user, &size)) {
            Log("No one logged-in!");
            return;
        }
    }
    // No print verb reaches a printer here: the document is opened instead.
    if (print) Log("BranchManager: printing is not supported; opening '%s'", target.c_str());
    const INT_PTR result = m_open(window, target, arguments);
    if (result <= 32)
        Log("Error %d (\"%s\")", static_cast<int>(result), QvUtils::GetShellExecuteErrorText(static_cast<int>(result)));
}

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
    const std::optional<std::string> file = path[0] ? QvPlatform::NativePath(std::string_view(path)) : std::nullopt;
    if (!file) return false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*file).parent_path(), ignored);
    if (!QvPlatform::WritePrivateFileAtomic(*file, *request)) {
        Log("BranchManager: cannot write '%s' (error %u)", path, static_cast<unsigned>(GetLastError()));
        return false;
    }
    return m_wakeAgent();
}

void BranchManager::BranchToChannel(const std::string& target)
{
    // Switching channels goes through the engine, which this build does not
    // have yet.
    Log("BranchToChannel(%s)", target.c_str());
}

void BranchManager::ChangeToPredefinedChannel(int number)
{
    Log("ChangeToPredefinedChannel(%d)", number);
}

bool BranchManager::ReportBranch(const CStringW& target, bool addParameters)
{
    std::string url = QvPlatform::WideToUtf8(std::wstring_view(target));
    if (url.empty() || !QvUtils::IsHttpUrlA(url.c_str())) return false;
    const QvUtils::PlayerSettingsManager* settings = m_globals ? m_globals->GetSettingsManager() : nullptr;
    if (addParameters && m_globals) url = AppendChannelParameters(url, m_globals->GetChannelParameterString());
    QvPlatform::Net::Request request;
    request.url = std::move(url);
    request.verb = QvPlatform::Net::Verb::Post;
    if (settings) request.userAgent = QvPlatform::WideToUtf8(settings->GetGeneralSettingsManager().GetUserAgentString());
    QvPlatform::Net::Session session;
    QvPlatform::Net::TextSink answer;
    const QvPlatform::Net::Response response = session.Perform(request, &answer);
    if (response.curlCode != 0) Log("ReportBranch: %s", response.error.c_str());
    return response.curlCode == 0 && response.status >= 200 && response.status < 300;
}

void BranchManager::HandlePostBranch(HWND, ObjectBase&)
{
    Log("HandlePostBranch: post branches are not sent by this build");
}

void BranchManager::HandleHiddenBranches(Slide& slide)
{
    Log("HandleHiddenBranches: hidden branches of slide '%s' are not sent by this build",
        QvPlatform::WideToUtf8(std::wstring_view(slide.GetName())).c_str());
}

} // namespace QvCommon
