// One instance per role: finding the player or screensaver that already
// runs on this desktop and handing it the work. Until the programs talk to
// each other there is never another instance.
#pragma once

#include <atomic>

#include <string>

namespace QvLumivue {

class ISingleInstance {
public:
    // When a screensaver runs already: brings it to the foreground and
    // answers true.
    virtual bool ActivateRunningScreenSaver() = 0;
    // When a player runs already: hands it the channel (when it holds a
    // non-blank character), restores and raises its window, and answers true.
    virtual bool HandOverToRunningPlayer(const std::string& channel) = 0;
    // Whether a player window exists, asked by the screensaver build.
    virtual bool IsPlayerRunning() = 0;
    virtual ~ISingleInstance() = default;
};

// Finds no other instance; logs that once.
class NoOtherInstance final : public ISingleInstance {
public:
    bool ActivateRunningScreenSaver() override;
    bool HandOverToRunningPlayer(const std::string& channel) override;
    bool IsPlayerRunning() override;

private:
    void LogOnce();
    std::atomic<bool> m_logged{false};
};

} // namespace QvLumivue
