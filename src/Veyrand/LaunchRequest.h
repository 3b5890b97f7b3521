// The launch of a branch target that the screensaver hands over: it writes
// the target into the file "LaunchRequest" of the data folder and posts
// QV_LAUNCH_URL to the agent, which opens the target on the user's desktop.
//
// Rules of the request file, since anyone who can write the data folder
// could otherwise make the agent run anything:
//   - it is taken, not read in place: renamed to a name of the agent's own,
//     its type checked, then opened without following a link, and removed
//     whatever it is (a folder with what it holds, links not followed), so
//     that two quick requests run the last one once, a request is never run
//     twice, and nothing planted there blocks the requests after it;
//   - it is used only when it is a regular file of this user with one link,
//     not writable by group or others, in a folder of this user;
//   - at most 1024 bytes are read; the text ends at the first NUL, then the
//     trailing CR and LF and the one blank written before empty arguments
//     are removed;
//   - "exit" (any case) ends the agent; a blank text is no request;
//   - any other text is one target, as written, admitted by the player's
//     allow-list (Common/branch/BranchTargets.h) and refused when it begins
//     with '-'; it is opened with the desktop (ShellExecute: an argument
//     vector, never a shell).
#pragma once

#include "Common/branch/BranchTargets.h"
#include "Platform/Win/WinTypes.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace QvVeyrand {

constexpr UINT QV_LAUNCH_URL = WM_USER;
constexpr std::size_t kLaunchRequestReadLimit = 1024;

// The bytes of the request file (at most kLaunchRequestReadLimit), taken as
// the header says; null with the reason in *why when there is no file or it
// is refused.
std::optional<std::string> TakeLaunchRequest(const std::string& path, std::string* why);

// The request text of the bytes read.
std::string RequestText(std::string_view bytes);

// What a launch does on the user's desktop.
class ILaunchDesktop {
public:
    // Minimises the user's windows; false when the desktop cannot.
    virtual bool MinimizeAllWindows() = 0;
    // Tells every running screensaver to close (a right button press).
    virtual void StopScreenSavers() = 0;
    // Opens the target with the desktop; a failure is logged.
    virtual void Open(const std::string& target, int showCommand) = 0;
    virtual ~ILaunchDesktop() = default;
};

// The follow-up of a launch. The request handling gives it no target window,
// so it reports finished at the first tick.
class ILaunchMethod {
public:
    virtual void SetTarget(const wchar_t* windowClass, DWORD threadId) = 0;
    // True when finished.
    virtual bool Tick() = 0;
    virtual void OnHotKey(HWND, WPARAM, WORD, WORD) {}
    virtual std::string Dump() const = 0;
    virtual ~ILaunchMethod() = default;
};

class CLaunchParameters;

class CLaunchMethodSetWindowPos20060809 final : public ILaunchMethod {
public:
    explicit CLaunchMethodSetWindowPos20060809(CLaunchParameters& owner);
    void SetTarget(const wchar_t* windowClass, DWORD threadId) override;
    bool Tick() override;
    std::string Dump() const override;

private:
    enum State { enStateWaitingForTargetWindow = 0, enStateWaitingForDefaultDesktopVisible = 1 };
    void Reset();

    State m_enState = enStateWaitingForTargetWindow;
    DWORD m_dwThreadId = 0;
    HWND m_hWndTarget = nullptr;
    DWORD m_nTriesFindWindow = 0;
    std::wstring m_windowClass;
    CLaunchParameters& m_owner;
};

// One launch request.
class CLaunchParameters {
public:
    CLaunchParameters(std::string launchTxtPath, HWND agentWindow);
    void CreateLaunchMethod();
    // True without a launch method, else the method's Tick.
    bool IsFinished();
    void OnHotKey(HWND window, WPARAM wParam, WORD low, WORD high);
    std::string Dump() const;

    std::string m_pszLaunchTxtPath;
    bool m_bMinimizeOpenWindowsOnBranch = false;
    bool m_bLaunchFullScreen = false;
    bool m_bShouldbeTopMost = false;
    // Where the target may lead: the agent's AdRun and document folder.
    QvCommon::BranchPolicy m_policy;

private:
    HWND m_agentWindow;
    std::unique_ptr<ILaunchMethod> m_method;
};

// Carries out one request; true only for "exit" (the agent then ends).
bool ExecuteBranchDefaultDesktop(CLaunchParameters& parameters, ILaunchDesktop& desktop);

} // namespace QvVeyrand
