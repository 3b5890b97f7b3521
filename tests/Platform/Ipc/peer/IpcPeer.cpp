// The other process of the messaging tests. Commands:
//   listen <desktop> <class> [single]  opens an endpoint with a window that
//       takes the messages 1038, 1048 and 1056 from other processes,
//       prints "ready <handle>", then "msg <message> <wParam> <lParam>" for
//       every message that reaches the window and "notice <line>" for what
//       the endpoint reports, until its stdin closes; "busy <error>" and
//       exit code 3 when the endpoint cannot be opened.
//   post <handle> <message> <wParam> <lParam>  posts once; exit code 0 when
//       the post succeeded, else 1 and "error <code>".
// <desktop> is "default" or "screen-saver".
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace QvPlatform::Ipc;

LRESULT PeerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER) {
        std::printf("msg %u %llu %lld\n", message, static_cast<unsigned long long>(wParam),
                    static_cast<long long>(lParam));
        std::fflush(stdout);
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

int Listen(const char* desktop, const char* className, bool single)
{
    SetCurrentDesktop(std::strcmp(desktop, "screen-saver") == 0 ? Desktop::ScreenSaver : Desktop::Default);
    static constexpr UINT kAccepted[] = {1038, 1048, 1056};
    auto endpoint = Endpoint::Open(className, single, kAccepted, [](const std::string& line) {
        std::printf("notice %s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!endpoint) {
        std::printf("busy %u\n", GetLastError());
        return 3;
    }
    const WNDCLASSW windowClass{0, PeerProcedure, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"IpcPeer"};
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowExW(0, L"IpcPeer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    endpoint->Attach(window);
    std::printf("ready %llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(endpoint->Handle())));
    std::fflush(stdout);
    std::thread input([window] {
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    input.join();
    return 0;
}

int Post(char** args)
{
    const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(args[0], nullptr, 10)));
    if (PostToWindow(handle, static_cast<UINT>(std::strtoul(args[1], nullptr, 10)),
                     static_cast<WPARAM>(std::strtoull(args[2], nullptr, 10)),
                     static_cast<LPARAM>(std::strtoll(args[3], nullptr, 10))))
        return 0;
    std::printf("error %u\n", GetLastError());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "listen" && (argc == 4 || argc == 5))
        return Listen(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "single") == 0);
    if (command == "post" && argc == 6) return Post(argv + 2);
    std::fprintf(stderr, "usage: IpcPeer listen <desktop> <class> [single] | post <handle> <message> <w> <l>\n");
    return 2;
}
