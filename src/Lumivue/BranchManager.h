// The branch manager as the player application and slide start call it:
// branches of clicked objects, links, post branches and the hidden branches
// of a started slide. Branches lead to another slide, a player action,
// another channel, a web address, a document or (only with AdRun = 1) a
// program, which is started with an argument vector, never through a shell.
// In the screensaver nothing is started here: the request is written to the
// LaunchRequest file and the agent is woken to start it on the user's side.
//
// Post and hidden branches notify a web address with an HTTP POST on a
// thread of their own. Each thread gets its own run by value: the object
// (shared, so it outlives the thread), its target text as read on the GUI
// thread, and its options; it sets the record's atomic running and done
// marks and touches nothing else of the model. What a sent post branch
// changes on screen (the clicked look, muting) is posted back to the GUI
// thread. The threads are joined when the manager shuts down, after their
// transfers were aborted.
#pragma once

#include "Common/branch/BranchTargets.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ChannelModel;

namespace QvUtils {
class CGlobals;
}

class BranchOptions;

namespace QvCommon {
class IPerUserStore;
class ObjectBase;
class Slide;
} // namespace QvCommon

namespace QvPlatform::Net {
class Session;
}

namespace QvLib {

class IMultimediaFactory;

class IBranchManager {
public:
    // The object's own branch (a channel, slide or program it names).
    virtual void BranchByChannelId(HWND window, bool screensaver, QvCommon::ObjectBase& object,
                                   const ChannelModel* channel) = 0;
    // Starts the post branch of a clicked object, which it keeps until the
    // branch has run.
    virtual void HandlePostBranch(HWND window, std::shared_ptr<QvCommon::ObjectBase> object) = 0;
    // A link of a text or ticker; an empty link is ignored.
    virtual void Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter) = 0;
    // The hidden branches of a slide that has just started.
    virtual void HandleHiddenBranches(QvCommon::Slide& slide) = 0;
    // On the GUI thread, when QV_POST_BRANCH_RAN arrives: the objects whose
    // post branch was sent show as clicked, muting their flagged media
    // first where they ask for it.
    virtual void CompletePostBranches() = 0;
    virtual ~IBranchManager() = default;
};

} // namespace QvLib

namespace QvCommon {

// The agent's window takes this as "read the LaunchRequest file".
constexpr UINT QV_LAUNCH_URL = WM_USER;
// Posted by a post branch's thread to the clicked object's window once the
// branch was sent; the window procedure calls CompletePostBranches.
constexpr UINT QV_POST_BRANCH_RAN = WM_USER + 48;
// The longest launch request, in bytes, that the screensaver writes and the
// agent reads; a longer one is refused whole, since a cut command would run
// something else.
constexpr std::size_t kLaunchRequestLimit = 339;

// The request text for the agent: target, one blank (also before empty
// arguments) and arguments; null when it exceeds kLaunchRequestLimit.
std::optional<std::string> FormatLaunchRequest(std::string_view target, std::string_view arguments);

class BranchManager : public QvLib::IBranchManager {
public:
    // Opens ("open") or prints ("print") a target with the desktop: the
    // shell's result, above 32 on success. The default is
    // QvPlatform::ShellOpenTarget.
    using Opener = std::function<INT_PTR(HWND window, const char* verb, const std::string& target,
                                         const std::string& arguments)>;
    // Wakes the agent after a launch request was written; true when it
    // reached one.
    using AgentWaker = std::function<bool()>;

    BranchManager();
    // Shuts down: see Shutdown.
    ~BranchManager() override;
    BranchManager(const BranchManager&) = delete;
    BranchManager& operator=(const BranchManager&) = delete;

    // The configuration (its settings manager gives AdRun and the channel,
    // it gives the proxy), the media muted after a post branch and the store
    // that records the branches the user ran; none owned, all may be null.
    // The engine is the program's (GetPlayerEngine) at each branch: without
    // one there are no cached copies, and a channel change goes only to the
    // settings.
    void SetServices(QvUtils::CGlobals* globals, QvLib::IMultimediaFactory* media = nullptr,
                     IPerUserStore* userStore = nullptr);
    void SetOpener(Opener opener) { m_open = std::move(opener); }
    void SetAgentWaker(AgentWaker waker) { m_wakeAgent = std::move(waker); }

    void BranchByChannelId(HWND window, bool screensaver, ObjectBase& object, const ChannelModel* channel) override;
    void HandlePostBranch(HWND window, std::shared_ptr<ObjectBase> object) override;
    void Branch(HWND window, bool screensaver, const CStringW& link, int launchOption, bool closeAfter) override;
    void HandleHiddenBranches(Slide& slide) override;
    void CompletePostBranches() override;

    // Notifies the web address of a post or hidden branch with an HTTP POST,
    // the channel parameters added when asked; true for a 2xx answer. Runs
    // on the branch threads; a shut-down aborts it.
    virtual bool ReportBranch(const CStringW& target, bool addParameters);

    // Aborts the running notifications and joins every branch thread; no
    // branch starts afterwards. A class that overrides ReportBranch calls
    // it in its own destructor, while its override still exists.
    void Shutdown();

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
    // The engine's channel, else the configured one.
    std::string CurrentChannel() const;

    // What a branch thread gets: everything it reads, by value.
    struct BranchRun {
        std::shared_ptr<ObjectBase> object; // owns the record below
        BranchOptions* options = nullptr;   // only its atomic marks are touched
        CStringW target;
        bool post = false;
        bool addParameters = false; // option value 1
        bool repeat = false;        // option value 2: not recorded for the user
        bool mute = false;          // option value 4 of a post branch
        HWND window = nullptr;      // a post branch's window
    };
    struct BranchThread {
        explicit BranchThread(BranchRun r) : run(std::move(r)) {}
        BranchRun run;
        std::atomic<bool> ended{false};
        std::thread thread;
    };
    struct PostBranchRan {
        HWND window;
        std::shared_ptr<ObjectBase> object;
        bool mute;
    };
    class SessionLease;

    // On the GUI thread: starts the thread of a post or hidden branch unless
    // the object has none, or it runs or ran already.
    void StartBranch(HWND window, const std::shared_ptr<ObjectBase>& object, bool post);
    // On the branch thread.
    void RunBranch(const BranchRun& run);
    // Joins the threads that ended, releasing their objects on the GUI thread.
    void JoinEndedThreads();
    // On the GUI thread: the configuration's proxy for the notifications.
    void TakeProxy();

    QvUtils::CGlobals* m_globals = nullptr;
    QvLib::IMultimediaFactory* m_media = nullptr;
    IPerUserStore* m_userStore = nullptr;
    Opener m_open;
    AgentWaker m_wakeAgent;

    // Only the GUI thread starts, joins and erases these.
    std::list<BranchThread> m_threads;
    // Guards what the branch threads share with the GUI thread.
    std::mutex m_lock;
    bool m_stopping = false;
    std::string m_proxy; // "[user:password@]host:port"; empty: the environment's
    std::vector<QvPlatform::Net::Session*> m_sessions;
    std::vector<PostBranchRan> m_postBranchesRan;
};

} // namespace QvCommon
