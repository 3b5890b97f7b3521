// The branch manager as the player application and slide start call it:
// branches of clicked objects, links, post branches and the hidden branches
// of a started slide. Branches lead to another slide, a player action,
// another channel, a web address, a document or (only with AdRun = 1) a
// program, which is started with an argument vector, never through a shell.
// In the screensaver nothing is started here: the request is written to the
// LaunchRequest file and the agent is woken to start it on the user's side.
#pragma once

#include "Lumivue/BranchTargets.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ChannelModel;

namespace QvUtils {
class CGlobals;
}

namespace QvCommon {
class ObjectBase;
class Slide;
} // namespace QvCommon

namespace QvLib {

class IBranchManager {
public:
    // The object's own branch (a channel, slide or program it names).
    virtual void BranchByChannelId(HWND window, bool screensaver, QvCommon::ObjectBase& object,
                                   const ChannelModel* channel) = 0;
    virtual void HandlePostBranch(HWND window, QvCommon::ObjectBase& object) = 0;
    // A link of a text or ticker; an empty link is ignored.
    virtual void Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter) = 0;
    // The hidden branches of a slide that has just started.
    virtual void HandleHiddenBranches(QvCommon::Slide& slide) = 0;
    virtual ~IBranchManager() = default;
};

} // namespace QvLib

namespace QvCommon {

// The agent's window takes this as "read the LaunchRequest file".
constexpr UINT QV_LAUNCH_URL = WM_USER;
// The longest launch request, in bytes, that the screensaver writes and the
// agent reads; a longer one is refused whole, since a cut command would run
// something else.
constexpr std::size_t kLaunchRequestLimit = 339;

// The request text for the agent: target, one blank (also before empty
// arguments) and arguments; null when it exceeds kLaunchRequestLimit.
std::optional<std::string> FormatLaunchRequest(std::string_view target, std::string_view arguments);

class BranchManager : public QvLib::IBranchManager {
public:
    // Opens a target with the desktop: the shell's result, above 32 on
    // success. The default is ShellExecuteA with the verb "open".
    using Opener = std::function<INT_PTR(HWND window, const std::string& target, const std::string& arguments)>;
    // Wakes the agent after a launch request was written; true when it
    // reached one.
    using AgentWaker = std::function<bool()>;

    BranchManager();

    // The configuration (not owned; its settings manager gives AdRun). The
    // engine is the program's (GetPlayerEngine) at each branch: without one
    // there are no cached copies and channel changes are only logged.
    void SetServices(QvUtils::CGlobals* globals) { m_globals = globals; }
    void SetOpener(Opener opener) { m_open = std::move(opener); }
    void SetAgentWaker(AgentWaker waker) { m_wakeAgent = std::move(waker); }

    void BranchByChannelId(HWND window, bool screensaver, ObjectBase& object, const ChannelModel* channel) override;
    void HandlePostBranch(HWND window, ObjectBase& object) override;
    void Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter) override;
    void HandleHiddenBranches(Slide& slide) override;

    // Notifies the web address of a post or hidden branch with an HTTP POST,
    // the channel parameters added when asked; true for a 2xx answer.
    virtual bool ReportBranch(const CStringW& target, bool addParameters);

    // Writes the request to the LaunchRequest file and wakes the agent; false
    // (nothing written) for a request over the limit or a failed write.
    bool ExecuteBranchIndirectlyExpectingVeyrand(std::string_view target, std::string_view arguments);

private:
    // Runs a command text that is neither a channel nor a predefined channel;
    // false when it was refused.
    bool RunCommand(HWND window, bool screensaver, std::string_view text, bool print);
    BranchPolicy CurrentPolicy() const;
    std::string CachedCopy(const std::string& command) const;
    void LaunchUrl(HWND window, const std::string& target, const std::string& arguments, bool screensaver,
                   bool print);
    void ExecuteDirectly(HWND window, const std::string& target, const std::string& arguments, bool print);
    void BranchToChannel(const std::string& target);
    void ChangeToPredefinedChannel(int number);

    QvUtils::CGlobals* m_globals = nullptr;
    Opener m_open;
    AgentWaker m_wakeAgent;
};

} // namespace QvCommon
