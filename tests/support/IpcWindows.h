// What the tests of messages between processes share: a window of the test
// thread whose messages the test reads, and a guarded wait for the next one.
#pragma once

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <optional>
#include <vector>

namespace QvTest {

// A message-only window of the calling thread whose procedure does nothing:
// the tests read its messages from the queue.
inline HWND CreateReceiverWindow()
{
    static const ATOM registered = [] {
        const WNDCLASSW windowClass{0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    L"IpcReceiver"};
        return RegisterClassW(&windowClass);
    }();
    EXPECT_NE(registered, 0);
    return CreateWindowExW(0, L"IpcReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// The calling thread's next message other than WM_TIMER; none when none
// arrives within the guard time (a failing test must not hang).
inline std::optional<MSG> NextMessage(UINT guardMilliseconds = 10000)
{
    const UINT_PTR guard = SetTimer(nullptr, 0, guardMilliseconds, nullptr);
    MSG message{};
    std::optional<MSG> result;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == guard) break;
        if (message.message == WM_TIMER) continue;
        result = message;
        break;
    }
    KillTimer(nullptr, guard);
    return result;
}

// Every message number below 0x10000: what a stand-in for another
// program's window takes, so that a test sees whatever was sent to it.
inline std::span<const UINT> EveryMessage()
{
    static const std::vector<UINT> every = [] {
        std::vector<UINT> numbers(0x10000);
        for (UINT n = 0; n < numbers.size(); ++n) numbers[n] = n;
        return numbers;
    }();
    return every;
}

// An endpoint of the class for the window, opened on the desktop as a
// process of that desktop opens it, taking every message (a stand-in for
// another program's window); the current desktop stays "default".
inline std::unique_ptr<QvPlatform::Ipc::Endpoint> Publish(HWND window, QvPlatform::Ipc::Desktop desktop,
                                                          const char* className)
{
    QvPlatform::Ipc::SetCurrentDesktop(desktop);
    auto endpoint = QvPlatform::Ipc::Endpoint::Open(className, false, EveryMessage());
    QvPlatform::Ipc::SetCurrentDesktop(QvPlatform::Ipc::Desktop::Default);
    EXPECT_TRUE(endpoint) << className;
    if (endpoint) endpoint->Attach(window);
    return endpoint;
}

// Whether a message waits in the calling thread's queue now, taking it.
inline std::optional<MSG> WaitingMessage()
{
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return message;
    return std::nullopt;
}

// Sends raw bytes to an endpoint of the current desktop, with the given sender credentials when
// asked; the result of sendmsg.
inline ssize_t SendDatagram(HWND handle, std::span<const std::byte> bytes, const ucred* credentials = nullptr)
{
    char className[256];
    EXPECT_GT(GetClassNameA(handle, className, sizeof className), 0);
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    const std::filesystem::path path =
        std::filesystem::path(QvPlatform::Ipc::DesktopFolder(QvPlatform::Ipc::CurrentDesktop())) /
        (std::string(className) + "." + std::to_string(id >> 20) + "." + std::to_string((id >> 1) & 0x7FFFF));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    iovec part{const_cast<std::byte*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr header{};
    header.msg_name = &address;
    header.msg_namelen = sizeof address;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (credentials) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_CREDENTIALS;
        c->cmsg_len = CMSG_LEN(sizeof(ucred));
        std::memcpy(CMSG_DATA(c), credentials, sizeof *credentials);
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const ssize_t sent = ::sendmsg(fd, &header, 0);
    ::close(fd);
    return sent;
}

} // namespace QvTest
