#include "Veyrand/LaunchRequest.h"

#include "Platform/Files/NativePath.h"
#include "Platform/System/FileDescriptor.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"
#include "Utils/TextUtils.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QvVeyrand {
namespace {

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

using QvPlatform::FileDescriptor;

bool NotWritableByOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// How deep a folder planted as the request is removed; what lies deeper
// stays (the folder with it).
constexpr int kRemovalDepth = 16;

// Removes the entry of the folder whatever it is, a folder with what it
// holds; links are removed, never followed. False when something stays.
bool RemoveEntry(int folder, const char* name, int depth = 0)
{
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR || depth >= kRemovalDepth) return false;
    FileDescriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.valid()) return false;
    const int listed = ::dup(inner.get());
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0) ::close(listed);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    ::closedir(entries);
    bool all = true;
    for (const std::string& inside : names)
        all = RemoveEntry(inner.get(), inside.c_str(), depth + 1) && all;
    return all && ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

const char* KindOf(const struct stat& info)
{
    if (S_ISLNK(info.st_mode)) return "the request is a link";
    if (S_ISDIR(info.st_mode)) return "the request is a folder";
    return "the request is no regular file";
}

} // namespace

std::optional<std::string> TakeLaunchRequest(const std::string& path, std::string* why)
{
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    const std::optional<std::string> native = QvPlatform::NativePath(std::string_view(path));
    const std::string file = native.value_or(path);
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash + 1 == file.size()) {
        reason = "no folder in the path";
        return std::nullopt;
    }
    const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
    const std::string name = file.substr(slash + 1);

    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!dir.valid() || ::fstat(dir.get(), &info) != 0) {
        reason = std::string("cannot open the folder: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        reason = "the folder belongs to another user";
        return std::nullopt;
    }
    // Taken under a name of this process: a request written meanwhile is the
    // next one, and this one is never seen twice. Whatever is taken is
    // removed, so that nothing planted there blocks the requests after it;
    // so is what an earlier run may have left under the taken name.
    const std::string taken = QvPlatform::fmt::Narrow(".%hs.taken.%d", name.c_str(), static_cast<int>(::getpid()));
    RemoveEntry(dir.get(), taken.c_str());
    if (::renameat(dir.get(), name.c_str(), dir.get(), taken.c_str()) != 0) {
        reason = errno == ENOENT ? "no request" : std::string("cannot take the request: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The type first: only a regular file is opened.
    if (::fstatat(dir.get(), taken.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = std::string("cannot read the request: ") + std::strerror(errno);
        RemoveEntry(dir.get(), taken.c_str());
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = KindOf(info);
        RemoveEntry(dir.get(), taken.c_str());
        return std::nullopt;
    }
    const FileDescriptor request(::openat(dir.get(), taken.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int openError = errno;
    struct stat opened {};
    const bool described = request.valid() && ::fstat(request.get(), &opened) == 0;
    RemoveEntry(dir.get(), taken.c_str());
    if (!request.valid()) {
        reason = openError == ELOOP ? "the request is a link" : std::string("cannot open: ") + std::strerror(openError);
        return std::nullopt;
    }
    // The file opened is the one whose type was checked.
    if (!described || !S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
        reason = "the request is no regular file";
        return std::nullopt;
    }
    info = opened;
    if (info.st_nlink != 1) {
        reason = "the request is a link";
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        reason = "the request belongs to another user";
        return std::nullopt;
    }
    if (!NotWritableByOthers(info)) {
        reason = "the request is writable by others";
        return std::nullopt;
    }
    std::string bytes(kLaunchRequestReadLimit, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(request.get(), bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

std::string RequestText(std::string_view bytes)
{
    std::string text(bytes.substr(0, bytes.find('\0')));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    // The screensaver writes a blank between target and arguments also when
    // there are none.
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// ---- the follow-up ---------------------------------------------------------------------------------

CLaunchMethodSetWindowPos20060809::CLaunchMethodSetWindowPos20060809(CLaunchParameters& owner) : m_owner(owner)
{
    Log("-- CLaunchMethodSetWindowPos20060809 --");
    Reset();
}

void CLaunchMethodSetWindowPos20060809::Reset()
{
    m_enState = enStateWaitingForTargetWindow;
    m_dwThreadId = 0;
    m_hWndTarget = nullptr;
    m_nTriesFindWindow = 0;
    m_windowClass.clear();
}

void CLaunchMethodSetWindowPos20060809::SetTarget(const wchar_t* windowClass, DWORD threadId)
{
    Reset();
    m_windowClass = windowClass ? std::wstring(windowClass).substr(0, 127) : std::wstring();
    m_dwThreadId = threadId;
}

bool CLaunchMethodSetWindowPos20060809::Tick()
{
    // One record of what was logged last, shared by every follow-up, so that
    // a tick that changes nothing writes nothing.
    struct Logged {
        State state;
        DWORD tries;
        DWORD threadId;
        HWND target;
        bool any = false;
    };
    static Logged last;
    if (!last.any || last.state != m_enState || last.tries != m_nTriesFindWindow || last.threadId != m_dwThreadId ||
        last.target != m_hWndTarget) {
        std::string line = Dump();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        Log("[%s]", line.c_str());
        last = {m_enState, m_nTriesFindWindow, m_dwThreadId, m_hWndTarget, true};
    }
    // Without a target there is nothing to follow: finished. The steps for
    // a target window (bringing it to the front once the desktop shows) have
    // no target in this system and are not built.
    return m_dwThreadId == 0;
}

std::string CLaunchMethodSetWindowPos20060809::Dump() const
{
    const char* state = m_enState == enStateWaitingForTargetWindow           ? "enStateWaitingForTargetWindow"
                        : m_enState == enStateWaitingForDefaultDesktopVisible ? "enStateWaitingForDefaultDesktopVisible"
                                                                              : "?";
    return QvPlatform::fmt::Narrow("  (m_dwThreadId=%d, m_hWndTarget=%p, m_enState=%hs, m_nTriesFindWindow=%d)\n",
                                   static_cast<int>(m_dwThreadId), static_cast<const void*>(m_hWndTarget), state,
                                   static_cast<int>(m_nTriesFindWindow));
}

CLaunchParameters::CLaunchParameters(std::string launchTxtPath, HWND agentWindow)
    : m_pszLaunchTxtPath(std::move(launchTxtPath)), m_agentWindow(agentWindow)
{
}

void CLaunchParameters::CreateLaunchMethod() { m_method = std::make_unique<CLaunchMethodSetWindowPos20060809>(*this); }

bool CLaunchParameters::IsFinished() { return !m_method || m_method->Tick(); }

void CLaunchParameters::OnHotKey(HWND window, WPARAM wParam, WORD low, WORD high)
{
    Log("CLaunchParameters::OnHotKey");
    if (m_method) m_method->OnHotKey(window, wParam, low, high);
}

std::string CLaunchParameters::Dump() const
{
    std::string text = QvPlatform::fmt::Narrow(
        "m_pszLaunchTxtPath             = %hs\nm_bMinimizeOpenWindowsOnBranch = %d\nm_bShouldbeTopMost             = "
        "%d\nm_bLaunchFullScreen            = %d\n",
        m_pszLaunchTxtPath.c_str(), m_bMinimizeOpenWindowsOnBranch ? 1 : 0, m_bShouldbeTopMost ? 1 : 0,
        m_bLaunchFullScreen ? 1 : 0);
    if (m_method) text += m_method->Dump();
    return text;
}

// ---- the request -----------------------------------------------------------------------------------

bool ExecuteBranchDefaultDesktop(CLaunchParameters& parameters, ILaunchDesktop& desktop)
{
    Log("ExecuteBranchDefaultDesktop(pLaunchParameters = %s)", parameters.Dump().c_str());
    std::string why;
    const std::optional<std::string> bytes = TakeLaunchRequest(parameters.m_pszLaunchTxtPath, &why);
    if (!bytes) {
        Log("LaunchRequest \"%s\" not used: %s", parameters.m_pszLaunchTxtPath.c_str(), why.c_str());
        return false;
    }
    if (bytes->empty()) return false;
    const std::string text = RequestText(*bytes);
    if (::strcasecmp(text.c_str(), "exit") == 0) return true;
    if (!QvUtils::HasNonSpaceTextA(text.c_str())) return false;

    // The screensaver checked the target already; a request that did not
    // come from it is checked all the same.
    std::optional<std::string> target;
    if (text.front() == '-')
        why = "it begins with '-'";
    else
        target = QvCommon::AdmitBranchTarget(text, parameters.m_policy, &why);
    if (target && !target->empty() && target->front() == '-') {
        why = "it begins with '-'";
        target.reset();
    }
    if (!target) {
        Log("ExecuteBranchDefaultDesktop: target \"%s\" refused: %s", text.c_str(), why.c_str());
        return false;
    }

    if (parameters.m_bMinimizeOpenWindowsOnBranch) {
        const bool minimised = desktop.MinimizeAllWindows();
        // The desktop redraws before the target opens over it.
        QvPlatform::CurrentClock().Sleep(100);
        if (!minimised) Log("MinimizeAllWindows failed");
    }
    desktop.StopScreenSavers();
    const int show = parameters.m_bLaunchFullScreen ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    desktop.Open(*target, show);
    return false;
}

} // namespace QvVeyrand
