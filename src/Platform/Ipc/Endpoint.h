// Window messages between processes. A window that other processes must
// find (the player, the screensaver, the agent) gets an endpoint: a Unix
// datagram socket in the per-user runtime folder (RuntimeFolder(), mode
// 0700), in the folder of its desktop ("default" or "screen-saver"), named
// "<class>.<process id>.<number>". Another process finds it by class and
// posts to it; the endpoint's thread checks that the sender is the same
// user, from the socket credentials, and posts the message into the
// window's queue (PostMessageW), so that it is dispatched like any other.
//
// Across processes a window is named by its endpoint handle: an HWND that
// carries the endpoint id (odd, so that it never equals the address of a
// window object of this process). It is what FindWindowA answers and what a
// process sends as "its window" in a message parameter; PostToWindow posts
// to it.
//
// The runtime folder and each desktop's folder are used only while they are
// directories of this user that nobody else may enter: each is opened
// without following a link and checked on the descriptor (one of this user's
// that others may enter is made private through the descriptor); a folder
// that fails is refused, and nothing (opening, listing, finding, posting)
// uses it. Entries of another owner in a folder are ignored.
//
// An endpoint takes from other processes only the message numbers it was
// opened with; any other message, a message of another user and a datagram
// that is no message are dropped and reported to its notice sink, at most a
// few times a minute (then the count of those not reported).
//
// Binding, and removing the sockets of processes that ended without closing
// theirs, happen under one lock file of the runtime folder. A class that
// allows one instance binds its well-known name "<class>" besides: binding
// fails while a live process holds it, so two starts at once cannot both go
// on. That socket takes messages as the endpoint's does.
//
// A post never waits for the receiving process. A message that finds the
// receiver's socket queue full (it holds net.unix.max_dgram_qlen
// datagrams) waits in the posting process behind the others for that
// receiver, and a thread of the process sends them in order as the receiver
// takes them; a post fails only while 256 wait for that receiver already.
#pragma once

#include "Platform/Time/LineLimit.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace QvPlatform::Ipc {

enum class Desktop { ScreenSaver, Default };
// Both desktops, in the order in which the system searches them.
constexpr Desktop kDesktops[] = {Desktop::ScreenSaver, Desktop::Default};

// "screen-saver" or "default".
const char* DesktopName(Desktop desktop);
// The folder of the desktop's endpoints.
std::string DesktopFolder(Desktop desktop);

// The desktop this process's windows are on; "default" until set.
void SetCurrentDesktop(Desktop desktop);
Desktop CurrentDesktop();

// Receives the lines the layer reports, such as a dropped datagram, on the
// endpoint's receiving thread (and on the opening thread while it opens);
// the default writes them to the debug output.
using NoticeSink = std::function<void(const std::string& line)>;

// The message numbers an endpoint takes from other processes.
using AcceptedMessages = std::span<const UINT>;

class Endpoint {
public:
    // Binds the socket of one window of the class on the current desktop,
    // first removing the stale sockets of that desktop. With singleInstance
    // the class's well-known name is bound too; a file of this user by that
    // name that is no socket (left by anything but a live instance) is
    // removed first, as a stale socket is. Null with the reason:
    // ERROR_ALREADY_EXISTS while a live process holds the name,
    // ERROR_FILE_EXISTS while something that cannot be removed holds it,
    // ERROR_INVALID_NAME for a class name that cannot name a file,
    // ERROR_ACCESS_DENIED when the runtime folder is refused. The endpoint
    // posts to its window only the accepted message numbers.
    static std::unique_ptr<Endpoint> Open(std::string_view className, bool singleInstance,
                                          AcceptedMessages accepted, NoticeSink notice = {});
    // Stops receiving and removes the socket (and the well-known name).
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // From now on the messages that arrive are posted to the window (not
    // null); until a window is attached they wait in the socket.
    void Attach(HWND window);
    // The handle by which other processes name this endpoint's window.
    HWND Handle() const;

private:
    struct Sockets;
    Endpoint(std::uint64_t id, std::unique_ptr<Sockets> sockets, std::vector<UINT> accepted, NoticeSink notice);
    void Receive();
    void TakeWaiting(int socket);

    const std::uint64_t m_id;
    const std::unique_ptr<Sockets> m_sockets;
    const std::vector<UINT> m_accepted; // sorted
    LineLimit m_notices;
    std::atomic<HWND> m_window{nullptr};
    std::thread m_receiver;
};

// Whether this user's runtime folder can be used now: none refused, and
// the runtime folder not refused (a folder that does not exist yet is no
// refusal). Answers the reason for a refusal when there is one.
std::optional<std::string> RuntimeFolderRefusal();

// Whether the handle names an endpoint (of any process).
bool IsEndpointHandle(HWND window);
// The endpoint handle of a window of this process that has one attached,
// the handle itself for an endpoint handle, null otherwise.
HWND EndpointHandleOf(HWND window);

struct EndpointEntry {
    HWND handle;
    std::string className;
    DWORD processId;
};
// The live endpoints of the desktop, ordered by their socket names; none
// when its folder is refused.
std::vector<EndpointEntry> ListEndpoints(Desktop desktop);

// Posts to an endpoint handle across processes (FALSE with
// ERROR_INVALID_WINDOW_HANDLE when it no longer exists or its folder is
// refused, ERROR_BUSY while 256 messages of this process wait for it), and
// to any other window with PostMessageW.
BOOL PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether a datagram from the user may reach this process's windows: only
// the process's own user's may.
bool AcceptsSender(uid_t senderUid);

} // namespace QvPlatform::Ipc

// The first endpoint of the class on the caller's desktop (class names
// compared without case); endpoints have no titles, so windowName must be
// null. Null with ERROR_INVALID_PARAMETER for a name or no class, with
// ERROR_NOT_FOUND when there is none.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// The class of an endpoint handle: copies at most maxCount - 1 characters
// and answers their number; 0 with ERROR_INVALID_WINDOW_HANDLE when the
// endpoint does not exist.
int GetClassNameA(HWND window, LPSTR className, int maxCount);
