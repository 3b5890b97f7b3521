#include "Platform/Ipc/Endpoint.h"

#include "Platform/Ipc/MessageRecord.h"
#include "Platform/System/DebugOutput.h"
#include "Platform/System/Folders.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace QvPlatform::Ipc {

// ---- names and handles -------------------------------------------------------------------------------

namespace {

// An endpoint id is (process id << 20) | (number << 1) | 1: odd, and above
// every small handle constant; process ids stay below 2^22.
constexpr int kNumberBits = 19;
constexpr std::uint64_t kIdLimit = std::uint64_t{1} << 42;

std::uint64_t MakeId(DWORD processId, std::uint64_t number)
{
    return (std::uint64_t{processId} << (kNumberBits + 1)) | (number << 1) | 1;
}
DWORD ProcessOf(std::uint64_t id) { return static_cast<DWORD>(id >> (kNumberBits + 1)); }
std::uint64_t NumberOf(std::uint64_t id) { return (id >> 1) & ((std::uint64_t{1} << kNumberBits) - 1); }

HWND HandleOf(std::uint64_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }
std::uint64_t IdOf(HWND handle) { return reinterpret_cast<std::uintptr_t>(handle); }

std::atomic<Desktop> g_currentDesktop{Desktop::Default};

template <class T> bool ParseNumber(std::string_view text, T& value)
{
    if (text.empty() || text.front() == '0') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "<class>.<process id>.<number>"; anything else (a well-known name) is none.
struct EndpointName {
    std::string className;
    DWORD processId;
    std::uint64_t number;

    std::uint64_t Id() const { return MakeId(processId, number); }
};

std::optional<EndpointName> ParseEndpointName(std::string_view name)
{
    const auto second = name.rfind('.');
    if (second == std::string_view::npos || second == 0) return std::nullopt;
    const auto first = name.rfind('.', second - 1);
    if (first == std::string_view::npos || first == 0) return std::nullopt;
    EndpointName parsed{std::string(name.substr(0, first)), 0, 0};
    if (!ParseNumber(name.substr(first + 1, second - first - 1), parsed.processId) ||
        !ParseNumber(name.substr(second + 1), parsed.number) || parsed.Id() >= kIdLimit)
        return std::nullopt;
    return parsed;
}

bool IsValidClassName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<sockaddr_un> SocketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

using QvPlatform::FileDescriptor;

int NewDatagramSocket() { return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

// A bound socket accepts connections; one whose process has ended refuses.
bool IsStale(const std::string& path)
{
    const auto address = SocketAddress(path);
    if (!address) return false;
    FileDescriptor probe(NewDatagramSocket());
    return probe.get() >= 0 &&
           ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 &&
           errno == ECONNREFUSED;
}

// ---- the runtime folder ------------------------------------------------------------------------------

// A folder of the runtime tree, open, or why it is refused. One that does
// not exist (yet) is neither: there is nothing in it.
struct OpenedFolder {
    FileDescriptor fd;
    std::string path;
    std::string refusal; // empty unless refused

    bool Usable() const { return fd.get() >= 0; }
};

// Opens the folder name of parent (AT_FDCWD: name is the path) by the
// private-folder rules (Platform/System/Folders.h), making it first when asked.
OpenedFolder OpenPrivateFolder(int parent, const std::string& name, const std::string& path, bool create)
{
    PrivateFolder opened = QvPlatform::OpenPrivateFolder(parent, name, create);
    return OpenedFolder{std::move(opened.fd), path, std::move(opened.refusal)};
}

// The runtime folder and a desktop's folder in it, both usable, or the
// first that is not.
struct DesktopFolders {
    OpenedFolder runtime;
    OpenedFolder desktop;

    bool Usable() const { return runtime.Usable() && desktop.Usable(); }
    // Why the first refused one is refused; empty when none is.
    std::string Refusal() const
    {
        for (const OpenedFolder* folder : {&runtime, &desktop})
            if (!folder->refusal.empty()) return folder->path + ": " + folder->refusal;
        return {};
    }
};

DesktopFolders OpenDesktopFolders(Desktop desktop, bool create)
{
    DesktopFolders folders;
    const std::string runtime = RuntimeFolder();
    if (create) {
        const auto slash = runtime.find_last_of('/');
        if (slash != std::string::npos && slash > 0) EnsureFolder(runtime.substr(0, slash));
    }
    folders.runtime = OpenPrivateFolder(AT_FDCWD, runtime, runtime, create);
    if (!folders.runtime.Usable()) return folders;
    const std::string name = DesktopName(desktop);
    folders.desktop = OpenPrivateFolder(folders.runtime.fd.get(), name, runtime + "/" + name, create);
    return folders;
}

// An entry of a usable folder: its name and what lstat tells of it.
struct FolderEntry {
    std::string_view name;
    struct stat st;
};

// Calls visit with each entry of the folder that belongs to this user;
// entries of another owner are none of this program's.
template <class Visit> void ForEachOwnEntry(const OpenedFolder& folder, Visit visit)
{
    const int fd = folder.Usable() ? ::dup(folder.fd.get()) : -1;
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        FolderEntry own{entry->d_name, {}};
        if (own.name == "." || own.name == "..") continue;
        if (::fstatat(folder.fd.get(), entry->d_name, &own.st, AT_SYMLINK_NOFOLLOW) != 0 ||
            own.st.st_uid != ::geteuid())
            continue;
        visit(own);
    }
    ::closedir(dir);
}

struct ResolvedEndpoint {
    std::string path;
    std::string className;
    Desktop desktop;
};

std::optional<ResolvedEndpoint> Resolve(HWND handle)
{
    if (!IsEndpointHandle(handle)) return std::nullopt;
    const std::uint64_t id = IdOf(handle);
    for (const Desktop desktop : kDesktops) {
        std::optional<ResolvedEndpoint> found;
        const DesktopFolders folders = OpenDesktopFolders(desktop, false);
        ForEachOwnEntry(folders.desktop, [&](const FolderEntry& entry) {
            const auto parsed = ParseEndpointName(entry.name);
            if (!found && parsed && parsed->Id() == id && S_ISSOCK(entry.st.st_mode))
                found = ResolvedEndpoint{folders.desktop.path + "/" + std::string(entry.name), parsed->className,
                                         desktop};
        });
        if (found) return found;
    }
    return std::nullopt;
}

// Held while sockets are bound or removed, by every process of the user.
// The lock file is opened in the runtime folder without following a link.
class RuntimeFolderLock {
public:
    explicit RuntimeFolderLock(int runtimeFolder)
        : m_fd(::openat(runtimeFolder, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (m_fd.get() < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) {
                m_error = errno;
                return;
            }
    }
    bool Held() const { return m_error == 0; }
    int Error() const { return m_error; }

private:
    FileDescriptor m_fd; // closing it releases the lock
    int m_error = 0;
};

// Removes the desktop's sockets whose processes have ended. Under the lock.
void RemoveStaleSockets(const OpenedFolder& folder)
{
    std::vector<std::string> stale;
    ForEachOwnEntry(folder, [&](const FolderEntry& entry) {
        const std::string name(entry.name);
        if (S_ISSOCK(entry.st.st_mode) && IsStale(folder.path + "/" + name)) stale.push_back(name);
    });
    for (const std::string& name : stale)
        ::unlinkat(folder.fd.get(), name.c_str(), 0);
}

// Removes a file of this user that holds the well-known name of a single
// instance but is no socket: nothing but a live instance may keep the name.
// Under the lock.
void RemoveLeftoverInstanceName(const OpenedFolder& folder, const std::string& name, const NoticeSink& notice)
{
    struct stat st {};
    if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISSOCK(st.st_mode) ||
        S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (::unlinkat(folder.fd.get(), name.c_str(), 0) == 0)
        notice("Endpoint: removed a file that held the instance name " + EscapeControlCharacters(name));
}

// Whether a live process holds the well-known name (a socket of this user
// that accepts connections).
bool IsLiveInstanceName(const OpenedFolder& folder, const std::string& name)
{
    struct stat st {};
    return ::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::geteuid() && !IsStale(folder.path + "/" + name);
}

// A socket bound at the path; -1 with the last error.
int BindSocket(const std::string& path, bool passCredentials)
{
    const auto address = SocketAddress(path);
    if (!address) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    const int fd = NewDatagramSocket();
    const int on = 1;
    if (fd < 0 || (passCredentials && ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        SetLastError(error == EADDRINUSE ? ERROR_ALREADY_EXISTS : Win32ErrorFromErrno(error));
        return -1;
    }
    return fd;
}

// The endpoints of this process, for EndpointHandleOf and the sender field.
struct LocalEndpoint {
    std::uint64_t id;
    HWND window;
};
struct LocalEndpoints {
    std::mutex lock;
    std::vector<LocalEndpoint> entries; // in the order they were opened
};
LocalEndpoints& Locals()
{
    static LocalEndpoints locals;
    return locals;
}

void SetLocalWindow(std::uint64_t id, HWND window)
{
    LocalEndpoints& locals = Locals();
    std::lock_guard lock(locals.lock);
    for (LocalEndpoint& entry : locals.entries)
        if (entry.id == id) entry.window = window;
}

// The id that this process's messages carry as their sender.
std::uint64_t SenderId()
{
    LocalEndpoints& locals = Locals();
    std::lock_guard lock(locals.lock);
    return locals.entries.empty() ? 0 : locals.entries.front().id;
}

// The socket paths of the endpoints this process posted to, so that a post
// need not search the desktop folders. A few endpoints are all a process
// talks to; the table starts again when it grows beyond that.
// A socket's path and the desktop whose folder holds it.
struct SocketPath {
    std::string path;
    Desktop desktop;
};

class PathTable {
public:
    std::optional<SocketPath> Find(std::uint64_t id)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_paths.find(id);
        return it == m_paths.end() ? std::nullopt : std::optional<SocketPath>(it->second);
    }
    void Remember(std::uint64_t id, const SocketPath& path)
    {
        std::lock_guard lock(m_lock);
        if (m_paths.size() >= 32) m_paths.clear();
        m_paths[id] = path;
    }
    void Forget(std::uint64_t id)
    {
        std::lock_guard lock(m_lock);
        m_paths.erase(id);
    }

private:
    std::mutex m_lock;
    std::unordered_map<std::uint64_t, SocketPath> m_paths;
};

PathTable& KnownPaths()
{
    static PathTable table;
    return table;
}

std::optional<SocketPath> ResolvePath(HWND handle)
{
    auto endpoint = Resolve(handle);
    if (!endpoint) return std::nullopt;
    return SocketPath{std::move(endpoint->path), endpoint->desktop};
}

// Sends the process's messages without ever waiting for a receiver. A
// receiver's socket queue holds only a few datagrams (net.unix.max_dgram_qlen),
// fewer than a burst of posts: a message that finds it full waits in this
// process, behind the others for that receiver, and a thread of its own
// sends them in order as the receiver takes them. Up to kWaitingLimit wait
// per receiver; beyond that a post fails, as a full message queue fails
// PostMessage. A receiver that ends drops what waits for it; what waits
// when this process ends is dropped.
class Outbox {
public:
    static constexpr std::size_t kWaitingLimit = 256;
    using Record = std::array<std::byte, kMessageRecordSize>;

    static Outbox& Instance()
    {
        static Outbox outbox;
        return outbox;
    }

    // 0 when the message was sent or waits to be sent, else the errno of the
    // failed send (ECONNREFUSED or ENOENT: no receiver there) or EAGAIN when
    // too many wait already.
    int Post(const std::string& path, const Record& record)
    {
        std::lock_guard lock(m_lock);
        const auto waiting = m_waiting.find(path);
        if (waiting == m_waiting.end()) {
            const auto address = SocketAddress(path);
            if (!address) return ENAMETOOLONG;
            if (::sendto(m_socket.get(), record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                         reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == static_cast<ssize_t>(record.size()))
                return 0;
            if (errno != EAGAIN) return errno;
        } else if (waiting->second.records.size() >= kWaitingLimit) {
            return EAGAIN;
        }
        if (!StartSender()) return EAGAIN;
        m_waiting[path].records.push_back(record);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
        return 0;
    }

private:
    struct Waiting {
        FileDescriptor socket; // connected to the receiver once the sender has taken it up
        std::deque<Record> records;
    };

    Outbox() : m_socket(NewDatagramSocket()), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Outbox()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
        if (m_sender.joinable()) m_sender.join();
    }

    // Under the lock.
    bool StartSender()
    {
        if (m_sender.joinable()) return true;
        if (!m_wake.valid() || m_stopping) return false;
        m_sender = std::thread([this] { Send(); });
        return true;
    }

    // The sender's thread: sends what waits, and waits for a receiver whose
    // queue is full to take from it (a connected datagram socket polls
    // writable once the receiver's queue has room).
    void Send()
    {
        for (;;) {
            std::vector<pollfd> waits{{m_wake.get(), POLLIN, 0}};
            {
                std::lock_guard lock(m_lock);
                if (m_stopping) return;
                for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                    if (SendWaiting(it->first, it->second)) {
                        it = m_waiting.erase(it);
                        continue;
                    }
                    waits.push_back({it->second.socket.get(), POLLOUT, 0});
                    ++it;
                }
            }
            if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(m_wake.get(), &count, sizeof count);
        }
    }

    // Under the lock: sends the receiver's waiting messages until its queue
    // is full; true when none is left to send (all sent, or the receiver is
    // gone).
    static bool SendWaiting(const std::string& path, Waiting& waiting)
    {
        if (!waiting.socket.valid()) {
            const auto address = SocketAddress(path);
            waiting.socket = FileDescriptor(NewDatagramSocket());
            if (!address || !waiting.socket.valid() ||
                ::connect(waiting.socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
                return true;
        }
        while (!waiting.records.empty()) {
            const Record& record = waiting.records.front();
            if (::send(waiting.socket.get(), record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
                static_cast<ssize_t>(record.size()))
                return errno != EAGAIN;
            waiting.records.pop_front();
        }
        return true;
    }

    std::mutex m_lock;
    FileDescriptor m_socket; // unbound: sends every message that needs no waiting
    FileDescriptor m_wake;
    std::map<std::string, Waiting> m_waiting;
    bool m_stopping = false;
    std::thread m_sender;
};

std::string Format(const char* format, auto... args)
{
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

} // namespace

const char* DesktopName(Desktop desktop) { return desktop == Desktop::ScreenSaver ? "screen-saver" : "default"; }

std::string DesktopFolder(Desktop desktop) { return RuntimeFolder() + "/" + DesktopName(desktop); }

void SetCurrentDesktop(Desktop desktop) { g_currentDesktop = desktop; }

Desktop CurrentDesktop() { return g_currentDesktop; }

bool IsEndpointHandle(HWND window)
{
    const std::uint64_t id = IdOf(window);
    return (id & 1) && ProcessOf(id) != 0 && id < kIdLimit;
}

HWND EndpointHandleOf(HWND window)
{
    if (IsEndpointHandle(window)) return window;
    LocalEndpoints& locals = Locals();
    std::lock_guard lock(locals.lock);
    for (const LocalEndpoint& entry : locals.entries)
        if (window && entry.window == window) return HandleOf(entry.id);
    return nullptr;
}

std::vector<EndpointEntry> ListEndpoints(Desktop desktop)
{
    const DesktopFolders folders = OpenDesktopFolders(desktop, false);
    std::vector<std::pair<std::string, EndpointName>> named;
    ForEachOwnEntry(folders.desktop, [&](const FolderEntry& entry) {
        if (!S_ISSOCK(entry.st.st_mode)) return;
        if (auto parsed = ParseEndpointName(entry.name)) named.emplace_back(std::string(entry.name), std::move(*parsed));
    });
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EndpointEntry> entries;
    for (auto& [name, parsed] : named) {
        if (!IsStale(folders.desktop.path + "/" + name))
            entries.push_back(EndpointEntry{HandleOf(parsed.Id()), std::move(parsed.className), parsed.processId});
    }
    return entries;
}

std::optional<std::string> RuntimeFolderRefusal()
{
    for (const Desktop desktop : kDesktops) {
        const std::string refusal = OpenDesktopFolders(desktop, false).Refusal();
        if (!refusal.empty()) return refusal;
    }
    return std::nullopt;
}

BOOL PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsEndpointHandle(window)) return PostMessageW(window, message, wParam, lParam);
    const auto bytes = EncodeMessageRecord(
        MessageRecord{message, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam), SenderId()});
    // A path found before is tried first, while its folder may still be
    // used; when its endpoint is gone, the handle is looked up again once.
    for (bool known : {true, false}) {
        const auto path = known ? KnownPaths().Find(IdOf(window)) : ResolvePath(window);
        if (known && path && !OpenDesktopFolders(path->desktop, false).Usable()) {
            KnownPaths().Forget(IdOf(window));
            continue;
        }
        if (!path) continue;
        const int error = Outbox::Instance().Post(path->path, bytes);
        if (error == 0) {
            if (!known) KnownPaths().Remember(IdOf(window), *path);
            return TRUE;
        }
        KnownPaths().Forget(IdOf(window));
        if (error == ECONNREFUSED || error == ENOENT) continue;
        SetLastError(error == EAGAIN ? ERROR_BUSY : Win32ErrorFromErrno(error));
        return FALSE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

bool AcceptsSender(uid_t senderUid) { return senderUid == ::geteuid(); }

// ---- the endpoint ------------------------------------------------------------------------------------

struct Endpoint::Sockets {
    ~Sockets()
    {
        if (runtime.get() >= 0) {
            const RuntimeFolderLock lock(runtime.get());
            for (const auto& [fd, name] : {std::pair{endpoint, endpointName}, std::pair{instance, instanceName}}) {
                if (fd < 0) continue;
                ::close(fd);
                ::unlinkat(desktop.get(), name.c_str(), 0);
            }
        }
        if (stop >= 0) ::close(stop);
    }

    FileDescriptor runtime; // the runtime folder, for its lock
    FileDescriptor desktop; // the desktop's folder, which holds the sockets
    int endpoint = -1;      // receives the messages
    std::string endpointName;
    int instance = -1; // holds the well-known name of a single-instance class
    std::string instanceName;
    int stop = -1; // an event that ends the receiving thread
};

std::unique_ptr<Endpoint> Endpoint::Open(std::string_view className, bool singleInstance, AcceptedMessages accepted,
                                         NoticeSink notice)
{
    static std::atomic<std::uint64_t> lastNumber{0};
    if (!IsValidClassName(className)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!notice) notice = [](const std::string& line) { OutputDebugStringA(line.c_str()); };
    const Desktop desktop = CurrentDesktop();
    DesktopFolders folders = OpenDesktopFolders(desktop, true);
    if (!folders.Usable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const DWORD processId = static_cast<DWORD>(::getpid());
    // Numbers run from 1 and wrap before they need more bits.
    const std::uint64_t id = MakeId(processId, lastNumber++ % ((std::uint64_t{1} << kNumberBits) - 1) + 1);

    auto sockets = std::make_unique<Sockets>();
    {
        const RuntimeFolderLock lock(folders.runtime.fd.get());
        if (!lock.Held()) {
            SetLastError(Win32ErrorFromErrno(lock.Error()));
            return nullptr;
        }
        RemoveStaleSockets(folders.desktop);
        const std::string folder = folders.desktop.path + "/";
        if (singleInstance) {
            const std::string name(className);
            RemoveLeftoverInstanceName(folders.desktop, name, notice);
            sockets->instance = BindSocket(folder + name, true);
            if (sockets->instance < 0) {
                // Something else than a live instance holds the name.
                if (GetLastError() == ERROR_ALREADY_EXISTS && !IsLiveInstanceName(folders.desktop, name))
                    SetLastError(ERROR_FILE_EXISTS);
                return nullptr;
            }
            sockets->instanceName = name;
        }
        const std::string name =
            std::string(className) + "." + std::to_string(processId) + "." + std::to_string(NumberOf(id));
        sockets->endpoint = BindSocket(folder + name, true);
        sockets->endpointName = name;
        // The folders go to the sockets, which remove their names under the
        // lock; a failure returns after this lock is released.
        sockets->runtime = std::move(folders.runtime.fd);
        sockets->desktop = std::move(folders.desktop.fd);
    }
    if (sockets->endpoint < 0) return nullptr;
    sockets->stop = ::eventfd(0, EFD_CLOEXEC);
    if (sockets->stop < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    {
        LocalEndpoints& locals = Locals();
        std::lock_guard lock(locals.lock);
        locals.entries.push_back(LocalEndpoint{id, nullptr});
    }
    std::vector<UINT> messages(accepted.begin(), accepted.end());
    std::sort(messages.begin(), messages.end());
    return std::unique_ptr<Endpoint>(new Endpoint(id, std::move(sockets), std::move(messages), std::move(notice)));
}

Endpoint::Endpoint(std::uint64_t id, std::unique_ptr<Sockets> sockets, std::vector<UINT> accepted, NoticeSink notice)
    : m_id(id), m_sockets(std::move(sockets)), m_accepted(std::move(accepted)),
      m_notices(std::move(notice),
                [](unsigned long count) { return Format("Endpoint: %lu more dropped datagrams were not reported", count); })
{
}

Endpoint::~Endpoint()
{
    if (m_receiver.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_sockets->stop, &one, sizeof one);
        m_receiver.join();
    }
    LocalEndpoints& locals = Locals();
    std::lock_guard lock(locals.lock);
    std::erase_if(locals.entries, [&](const LocalEndpoint& entry) { return entry.id == m_id; });
}

void Endpoint::Attach(HWND window)
{
    m_window = window;
    SetLocalWindow(m_id, window);
    if (!m_receiver.joinable()) m_receiver = std::thread([this] { Receive(); });
}

HWND Endpoint::Handle() const { return HandleOf(m_id); }

void Endpoint::Receive()
{
    // The well-known name of a single instance is read as the endpoint is
    // (a negative descriptor is left out of the poll).
    pollfd waits[3] = {{m_sockets->stop, POLLIN, 0}, {m_sockets->endpoint, POLLIN, 0}, {m_sockets->instance, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR) continue;
            m_notices.Report(Format("Endpoint::Receive: poll failed, errno = %d", errno));
            return;
        }
        if (waits[0].revents) return;
        for (const pollfd& wait : {waits[1], waits[2]})
            if (wait.revents) TakeWaiting(wait.fd);
    }
}

// Takes every datagram that waits on the socket and posts those of this user
// that are whole records of an accepted message.
void Endpoint::TakeWaiting(int socket)
{
    for (;;) {
        std::array<std::byte, kMessageRecordSize> bytes;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec part{bytes.data(), bytes.size()};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // MSG_TRUNC: the datagram's own size, however much of it fits.
        const ssize_t size = ::recvmsg(socket, &header, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (size < 0) return;

        const ucred* sender = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET) continue;
            if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred)))
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
            else if (c->cmsg_type == SCM_RIGHTS) // descriptors nobody asked for
                for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
        }
        if (!sender || !AcceptsSender(sender->uid)) {
            m_notices.Report(Format("Endpoint: dropped a message of user %ld (process %ld)",
                                    sender ? static_cast<long>(sender->uid) : -1L,
                                    sender ? static_cast<long>(sender->pid) : -1L));
            continue;
        }
        const auto record = static_cast<std::size_t>(size) == bytes.size()
                                ? DecodeMessageRecord(std::span(bytes.data(), bytes.size()))
                                : std::nullopt;
        if (!record) {
            m_notices.Report(Format("Endpoint: dropped a datagram of %zd bytes that is no message", size));
            continue;
        }
        if (!std::binary_search(m_accepted.begin(), m_accepted.end(), record->message)) {
            m_notices.Report(Format("Endpoint: dropped message %u of process %ld, which other processes do not send",
                                    static_cast<unsigned>(record->message), static_cast<long>(sender->pid)));
            continue;
        }
        PostMessageW(m_window.load(), record->message, static_cast<WPARAM>(record->wParam),
                     static_cast<LPARAM>(record->lParam));
    }
}

} // namespace QvPlatform::Ipc

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    if (!className || windowName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    for (const auto& entry : QvPlatform::Ipc::ListEndpoints(QvPlatform::Ipc::CurrentDesktop()))
        if (QvPlatform::CompareNoCase(entry.className, className) == 0) return entry.handle;
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
}

int GetClassNameA(HWND window, LPSTR className, int maxCount)
{
    const auto endpoint = QvPlatform::Ipc::Resolve(window);
    if (!endpoint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!className || maxCount <= 0) return 0;
    const std::size_t count = std::min(endpoint->className.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(className, endpoint->className.data(), count);
    className[count] = '\0';
    return static_cast<int>(count);
}
