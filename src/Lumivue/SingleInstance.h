// One instance per role, and the main window's place among the processes:
// the endpoint (Platform/Ipc) through which the screensaver, the agent and a
// second start find this process's main window by its class.
#pragma once

#include "Lumivue/CommandLine.h"
#include "Platform/Win/WinTypes.h"

#include <memory>

namespace QvPlatform::Ipc {
class Endpoint;
}

namespace QvLumivue {

// What a start learnt about its place among the processes.
enum class Claim {
    Taken,        // this start goes on (with an endpoint, or alone without one)
    HeldByOther,  // a live instance of the role holds it: hand over to that one
    Blocked,      // something that is no instance holds the role's name: end with an error
};

class ISingleInstance {
public:
    // Opens the endpoint of the main window to come, for the build's class,
    // on the desktop "screen-saver" in the screensaver run and "default"
    // otherwise (the soft screensaver runs among the user's windows). The
    // player build's player role and the screensaver run allow one instance:
    // they bind the class's name exclusively and answer HeldByOther while
    // another process holds it, so two starts at once cannot both go on, and
    // Blocked (logged) while a file that is not this user's to remove holds
    // it. A refused runtime folder is logged with its reason and the start
    // goes on as the only instance, as it does, logged, when the endpoint
    // cannot be opened for another reason. The endpoint takes from other
    // processes only the build's MessagesFromOtherProcesses.
    virtual Claim ClaimRole(RunRole role, bool screenSaverBuild, bool softScreenSaver) = 0;
    // From now on the messages of other processes reach the main window.
    virtual void Attach(HWND mainWindow) = 0;
    // Closes the endpoint; other processes no longer find this one.
    virtual void Release() = 0;
    // Whether a player window exists on either desktop, asked by the
    // screensaver build.
    virtual bool IsPlayerRunning() = 0;
    virtual ~ISingleInstance() = default;
};

// The endpoint of the process's main window.
class MainWindowEndpoint final : public ISingleInstance {
public:
    MainWindowEndpoint();
    ~MainWindowEndpoint() override;
    Claim ClaimRole(RunRole role, bool screenSaverBuild, bool softScreenSaver) override;
    void Attach(HWND mainWindow) override;
    void Release() override;
    bool IsPlayerRunning() override;

private:
    std::unique_ptr<QvPlatform::Ipc::Endpoint> m_endpoint;
};

} // namespace QvLumivue
