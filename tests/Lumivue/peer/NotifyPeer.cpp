// The sending process of the notification tests: runs one sender of
// Lumivue/ProcessNotifications.h and ends. Commands:
//   restart <0|1>                      prints "result <0|1>"
//   saver-to-agent <0|1>               } as a screensaver: opens its window on the
//   saver-to-player <state>            } desktop "screen-saver", prints "handle <n>"
//   new-channel <text>                 stores the channel for the user as a branch does; prints
//                                      "flag <0|1>" (the channel-set-by-branch mark)
//   predefined <number>                stores the number likewise; prints "flag <0|1>"
//   to-saver <handle> <message> <wParam>
//   hand-over <handle> <channel>       exit code 1 when it could not be handed over
#include "Lumivue/ProcessNotifications.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace QvLumivue;
using namespace QvPlatform::Ipc;

HWND Handle(const char* text) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 10))); }

// The screensaver's window, published as the screensaver build publishes it.
struct ScreenSaverWindow {
    ScreenSaverWindow()
    {
        SetCurrentDesktop(Desktop::ScreenSaver);
        const WNDCLASSW windowClass{0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"NotifyPeer"};
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, L"NotifyPeer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        endpoint = Endpoint::Open(kScreenSaverWindowClass, false, MessagesFromOtherProcesses(true));
        endpoint->Attach(window);
        std::printf("handle %llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(endpoint->Handle())));
        std::fflush(stdout);
    }
    HWND window;
    std::unique_ptr<Endpoint> endpoint;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "restart" && argc == 3) {
        std::printf("result %d\n", NotifyVeyrandPlayerNeedsRestart(std::atoi(argv[2]) != 0) ? 1 : 0);
    } else if (command == "saver-to-agent" && argc == 3) {
        const ScreenSaverWindow saver;
        NotifyVeyrandScreenSaverIsRunning(saver.window, std::atoi(argv[2]) != 0);
    } else if (command == "saver-to-player" && argc == 3) {
        const ScreenSaverWindow saver;
        NotifyPlayerScreenSaverIsRunning(saver.window, std::atoi(argv[2]));
    } else if (command == "new-channel" && argc == 3) {
        // As in the screensaver, the choice is stored for the user in the
        // store that the configuration locates.
        g_Globals.CreateManagers();
        NotifyPlayerToReplicateNewChannel(argv[2]);
        std::printf("flag %d\n", TakeChannelSetByBranch() ? 1 : 0);
    } else if (command == "predefined" && argc == 3) {
        g_Globals.CreateManagers();
        NotifyPlayerToReplicatePredefinedChannel(std::atoi(argv[2]));
        std::printf("flag %d\n", TakeChannelSetByBranch() ? 1 : 0);
    } else if (command == "to-saver" && argc == 5) {
        PostMessageToScreenSaver(Handle(argv[2]), static_cast<UINT>(std::atoi(argv[3])),
                                 static_cast<WPARAM>(std::atoi(argv[4])));
    } else if (command == "hand-over" && argc == 4) {
        // As in a second start, the channel goes to the configuration's ini.
        g_Globals.CreateManagers();
        if (!HandOverChannelToRunningPlayer(Handle(argv[2]), argv[3])) return 1;
    } else {
        std::fprintf(stderr, "NotifyPeer: unknown command\n");
        return 2;
    }
    return 0;
}
