/*
 * Exercises the endpoints that stand in for windows between processes: each is a datagram socket
 * in a private per-desktop folder, and its handle can be found by class, named, listed and posted
 * to. Each fixture test creates a message-only receiver window of the test thread; attaching an
 * endpoint to it moves datagrams from the socket into that thread's queue, where NextMessage reads
 * them. Several tests point QV_HOME at a temporary folder so that the runtime folder becomes "run"
 * under it and its desktop folder "run/default". TearDown restores the default desktop and empties
 * the queue so that no test sees another's messages.
 */
#include "Platform/Ipc/Endpoint.h"

#include "support/IpcWindows.h"
#include "Platform/Ipc/MessageRecord.h"
#include "Platform/System/Folders.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Error.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace QvPlatform::Ipc;
namespace fs = std::filesystem;

namespace {

// WM_USER is 0x400, so this is 1048; kAccepted therefore holds 1024, 1048 and 1049, and 1050 is
// the first number the endpoints refuse.
constexpr UINT kMessage = WM_USER + 24;
// What the endpoints of these tests take from other processes.
constexpr UINT kAccepted[] = {1024, kMessage, kMessage + 1};

// Builds the address that bind and sendto take for a socket file at the path.
sockaddr_un Address(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and at most size - 1 bytes are copied, so the path stays
    // NUL-terminated; a longer path is cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// What a process leaves behind when it is killed: a socket file that
// nobody receives on.
void MakeStaleSocket(const fs::path& path)
{
    // Binding creates the socket file, and closing the descriptor does not remove it, which leaves
    // a file with no receiver behind.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un address = Address(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// Collects the notice lines an endpoint reports so that a test can compare them in order.
class Notices {
public:
    NoticeSink Sink()
    {
        // Each line is appended under the mutex, so the sink and Lines may run on different
        // threads.
        return [this](const std::string& line) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(line);
        };
    }
    // Returns a copy taken under the mutex, not a view that later lines could change.
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class EndpointTest : public ::testing::Test {
protected:
    // Each test gets a new receiver window on the test thread, whose queue NextMessage reads.
    void SetUp() override { m_window = QvTest::CreateReceiverWindow(); }
    void TearDown() override
    {
        // Some tests switch to the screen saver desktop; switching back keeps the next test on the
        // default one.
        SetCurrentDesktop(Desktop::Default);
        DestroyWindow(m_window);
        // Takes every message still waiting, so a message left by one test never reaches the next.
        while (QvTest::WaitingMessage()) {
        }
    }

    HWND m_window = nullptr;
};

// Only socket files count, so a plain file in the folder is not listed; sorting makes the order
// independent of the directory's.
std::vector<std::string> SocketNames(Desktop desktop)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DesktopFolder(desktop)))
        if (entry.is_socket()) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(EndpointTest, IsASocketNamedByClassAndProcessInAPrivateFolderOfItsDesktop)
{
    auto endpoint = Endpoint::Open("Lumivue", false, kAccepted);
    ASSERT_TRUE(endpoint);
    const HWND handle = endpoint->Handle();
    // The socket name begins with class, process id and a dot; what follows the last dot is not
    // checked.
    const std::string expected = "Lumivue." + std::to_string(::getpid()) + ".";
    ASSERT_EQ(SocketNames(Desktop::Default).size(), 1u);
    // rfind from position 0 returns 0 only when the name starts with the expected prefix.
    EXPECT_EQ(SocketNames(Desktop::Default)[0].rfind(expected, 0), 0u) << SocketNames(Desktop::Default)[0];
    // Both the runtime folder and the desktop folder inside it must allow their owner alone, with
    // permission bits exactly 0700.
    for (const std::string& folder : {QvPlatform::RuntimeFolder(), DesktopFolder(Desktop::Default)}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }

    EXPECT_TRUE(IsEndpointHandle(handle));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle) & 1, 1u) << "never the address of a window object";
    EXPECT_EQ(FindWindowA("LUMIVUE", nullptr), handle) << "classes match without case";
    char className[8];
    // With a buffer of 8 the whole seven-letter name fits and the count excludes the terminating
    // NUL.
    EXPECT_EQ(GetClassNameA(handle, className, sizeof className), 7);
    EXPECT_STREQ(className, "Lumivue");
    // A buffer of 4 holds three letters plus the NUL, so the name is cut to "Lum" and 3 is
    // returned.
    EXPECT_EQ(GetClassNameA(handle, className, 4), 3);
    EXPECT_STREQ(className, "Lum");
    const auto entries = ListEndpoints(Desktop::Default);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].handle, handle);
    EXPECT_EQ(entries[0].processId, static_cast<DWORD>(::getpid()));

    // Closing the endpoint removes its socket file, after which the same handle is unknown to
    // every lookup.
    endpoint.reset();
    EXPECT_TRUE(SocketNames(Desktop::Default).empty());
    EXPECT_EQ(FindWindowA("Lumivue", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    EXPECT_EQ(GetClassNameA(handle, className, sizeof className), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(EndpointTest, FindWindowSearchesOnlyTheCallersDesktop)
{
    SetCurrentDesktop(Desktop::ScreenSaver);
    auto saver = Endpoint::Open("WindowsScreenSaverClass", false, kAccepted);
    ASSERT_TRUE(saver);
    // Opened while the screen saver desktop is current, the endpoint's socket lies in that
    // desktop's folder.
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", nullptr), saver->Handle());

    SetCurrentDesktop(Desktop::Default);
    // From the default desktop the same class is not found, while listing the screen saver desktop
    // by name still shows it.
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", nullptr), nullptr);
    const auto entries = ListEndpoints(Desktop::ScreenSaver);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].className, "WindowsScreenSaverClass");
    EXPECT_TRUE(ListEndpoints(Desktop::Default).empty());
}

TEST_F(EndpointTest, ASingleInstanceClassHasOneEndpointUntilItCloses)
{
    auto first = Endpoint::Open("Lumivue", true, kAccepted);
    ASSERT_TRUE(first);
    // The last error is cleared first so that ERROR_ALREADY_EXISTS can only come from the refused
    // open.
    SetLastError(0);
    EXPECT_EQ(Endpoint::Open("Lumivue", true, kAccepted), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only a second single-instance open is refused; a plain endpoint of the same class coexists
    // with the instance.
    auto shared = Endpoint::Open("Lumivue", false, kAccepted);
    EXPECT_TRUE(shared) << "a window of the class without the instance check still opens";

    first.reset();
    // The endpoint is a temporary here, so it closes again at once; the check is only that the
    // name is free.
    EXPECT_TRUE(Endpoint::Open("Lumivue", true, kAccepted));
}

TEST_F(EndpointTest, OpeningRemovesTheStaleSocketsOfEndedProcessesOnly)
{
    // Creates the desktop folder before any endpoint exists, so the planted files have somewhere
    // to go.
    ASSERT_TRUE(QvPlatform::EnsurePrivateFolder(DesktopFolder(Desktop::Default)));
    const fs::path folder = DesktopFolder(Desktop::Default);
    // Named like an endpoint of process 4000000 but with no receiver bound, this file is what
    // opening should remove.
    MakeStaleSocket(folder / "Lumivue.4000000.7");
    MakeStaleSocket(folder / "Lumivue"); // the well-known name of a killed instance
    QvTest::WriteFile(folder / "notes.txt", "not a socket");
    // A socket file with no receiver is not reported as a window of its class.
    EXPECT_EQ(FindWindowA("Lumivue", nullptr), nullptr) << "a stale socket is no window";
    // A live endpoint of another class, which the cleanup that opening runs must leave alone.
    auto live = Endpoint::Open("VEYRAND", false, kAccepted);
    ASSERT_TRUE(live);

    // Opening as a single instance succeeds although a stale socket holds the class's well-known
    // name.
    auto endpoint = Endpoint::Open("Lumivue", true, kAccepted);
    ASSERT_TRUE(endpoint) << GetLastError();
    EXPECT_FALSE(fs::exists(folder / "Lumivue.4000000.7"));
    // Files that are not sockets are never removed; the test deletes its own file at the end.
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_EQ(FindWindowA("VEYRAND", nullptr), live->Handle());
    fs::remove(folder / "notes.txt");
}

TEST_F(EndpointTest, RefusesClassNamesThatCannotNameASocket)
{
    // The empty name, a name with a slash, "..", and a three-byte name with a NUL inside, each of
    // which cannot stand as a socket file name.
    for (const std::string_view name : {std::string_view(""), std::string_view("a/b"), std::string_view(".."),
                                        std::string_view("a\0b", 3)}) {
        SetLastError(0);
        EXPECT_EQ(Endpoint::Open(name, false, kAccepted), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
    }
    // FindWindowA needs a class name, and a window title is not supported; only the error of the
    // second call is checked.
    EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
    EXPECT_EQ(FindWindowA("Lumivue", "title"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(EndpointTest, RefusesARuntimeFolderOfAnotherUser)
{
    // Making the folder another user's takes chown, which only root may do.
    if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
    auto endpoint = Endpoint::Open("Lumivue", false, kAccepted); // makes the folders
    endpoint.reset();
    const std::string folder = QvPlatform::RuntimeFolder();
    // Hands the runtime folder to user 65534; the owner is set back to root afterwards so that
    // later tests can use it.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    SetLastError(0);
    EXPECT_EQ(Endpoint::Open("Lumivue", false, kAccepted), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
}

TEST_F(EndpointTest, APostedMessageReachesTheAttachedWindowsQueue)
{
    auto endpoint = Endpoint::Open("Lumivue", false, kAccepted);
    ASSERT_TRUE(endpoint);
    // A window of this thread that no endpoint is attached to maps to no endpoint handle.
    EXPECT_EQ(EndpointHandleOf(m_window), nullptr);
    // Posted before a window is attached: it waits in the socket.
    ASSERT_TRUE(PostToWindow(endpoint->Handle(), kMessage, 1, 2));
    endpoint->Attach(m_window);
    // After Attach both the window and the endpoint's own handle map to the endpoint handle.
    EXPECT_EQ(EndpointHandleOf(m_window), endpoint->Handle());
    EXPECT_EQ(EndpointHandleOf(endpoint->Handle()), endpoint->Handle());
    // A value using all 64 bits, which checks that wParam crosses the socket without being cut to
    // 32 bits.
    const WPARAM wide = static_cast<WPARAM>(0xFEDCBA9876543210ull);
    ASSERT_TRUE(PostToWindow(endpoint->Handle(), kMessage + 1, wide, -5));

    const auto first = QvTest::NextMessage();
    ASSERT_TRUE(first);
    // Delivered messages carry the attached window's handle, not the endpoint handle they were
    // posted to.
    EXPECT_EQ(first->hwnd, m_window);
    EXPECT_EQ(first->message, kMessage);
    EXPECT_EQ(first->wParam, 1u);
    EXPECT_EQ(first->lParam, 2);
    const auto second = QvTest::NextMessage();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, kMessage + 1);
    EXPECT_EQ(second->wParam, wide);
    // A negative lParam keeps its sign, and both messages arrive in the order posted.
    EXPECT_EQ(second->lParam, -5);
}

// The well-known name of a single instance ("VEYRAND", as the README names
// it) takes messages as the endpoint does: a sender to it reaches the
// window, and its queue never fills while the instance lives.
TEST_F(EndpointTest, MessagesSentToTheInstanceNameReachTheWindow)
{
    auto endpoint = Endpoint::Open("VEYRAND", true, kAccepted);
    ASSERT_TRUE(endpoint);
    endpoint->Attach(m_window);
    // The socket at the bare class name, which only a single-instance endpoint holds.
    const fs::path name = fs::path(DesktopFolder(Desktop::Default)) / "VEYRAND";
    const sockaddr_un address = Address(name);
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    // More than a queue holds (net.unix.max_dgram_qlen is 10 by default),
    // each taken before the next is sent.
    for (WPARAM i = 0; i < 40; ++i) {
        const auto record = EncodeMessageRecord(MessageRecord{kMessage, i, 0, 0});
        // MSG_DONTWAIT makes sendto fail rather than block, so a queue that was not being emptied
        // would stop the loop before 40.
        ASSERT_EQ(::sendto(sender, record.data(), record.size(), MSG_DONTWAIT,
                           reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(record.size()))
            << i;
        // Taking each message before sending the next keeps the socket's queue from ever holding
        // more than one record.
        const auto message = QvTest::NextMessage();
        ASSERT_TRUE(message) << i;
        EXPECT_EQ(message->message, kMessage);
        EXPECT_EQ(message->wParam, i);
    }
    ::close(sender);
}

// A post never waits for a receiver that takes nothing: it fails, and what
// the queue holds arrives once the window is attached.
TEST_F(EndpointTest, APostToAFullQueueFailsAndTheQueuedMessagesArrive)
{
    auto endpoint = Endpoint::Open("Lumivue", false, kAccepted);
    ASSERT_TRUE(endpoint);
    WPARAM posted = 0;
    SetLastError(0);
    // Posts until one fails, capped at 1000 so that a queue that never fills cannot loop forever.
    while (posted < 1000 && PostToWindow(endpoint->Handle(), kMessage, posted, 0))
        ++posted;
    EXPECT_GT(posted, 0u);
    ASSERT_LT(posted, 1000u) << "the queue of an endpoint that takes nothing fills";
    // The failing post reports ERROR_BUSY rather than blocking until space frees up.
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    endpoint->Attach(m_window);
    // Every post that succeeded arrives after Attach, in order, as its wParam counter shows.
    for (WPARAM i = 0; i < posted; ++i) {
        const auto message = QvTest::NextMessage();
        ASSERT_TRUE(message) << i;
        EXPECT_EQ(message->wParam, i);
    }
}

TEST_F(EndpointTest, PostingToAClosedEndpointFails)
{
    auto endpoint = Endpoint::Open("WindowsScreenSaverClass", false, kAccepted);
    ASSERT_TRUE(endpoint);
    const HWND handle = endpoint->Handle();
    ASSERT_TRUE(PostToWindow(handle, kMessage, 0, 0)); // this process now knows the endpoint's socket
    endpoint.reset();
    SetLastError(0);
    // Once the endpoint has closed, its handle is no longer valid even though this process had
    // posted to it.
    EXPECT_FALSE(PostToWindow(handle, kMessage, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // 0x10 has a clear low bit, so it is no endpoint handle; as no window of this process has it,
    // the post fails.
    EXPECT_FALSE(PostToWindow(reinterpret_cast<HWND>(std::uintptr_t{0x10}), kMessage, 0, 0))
        << "anything else is a window of this process";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(EndpointTest, DropsDatagramsThatAreNoMessageAndGoesOn)
{
    Notices notices;
    auto endpoint = Endpoint::Open("VEYRAND", false, kAccepted, notices.Sink());
    ASSERT_TRUE(endpoint);
    endpoint->Attach(m_window);
    // Five zero bytes, too short to be a message record.
    const std::byte junk[5] = {};
    ASSERT_EQ(QvTest::SendDatagram(endpoint->Handle(), junk), 5);
    // Reported with its own size, not with what was read of it.
    const std::vector<std::byte> large(100);
    // 100 bytes, longer than one 32-byte record.
    ASSERT_EQ(QvTest::SendDatagram(endpoint->Handle(), large), 100);
    // Posted after the junk, this message is the first delivered only if both junk datagrams
    // posted nothing.
    ASSERT_TRUE(PostToWindow(endpoint->Handle(), kMessage, 7, 0));

    const auto message = QvTest::NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, 7u) << "the junk posted nothing";
    EXPECT_EQ(notices.Lines(), (std::vector<std::string>{"Endpoint: dropped a datagram of 5 bytes that is no message",
                                                         "Endpoint: dropped a datagram of 100 bytes that is no message"}));
}

// Any process of the user can post any number: what other processes do not
// send (a pointer in a parameter, a window's own lifecycle) is dropped.
TEST_F(EndpointTest, OnlyTheAcceptedMessagesReachTheWindow)
{
    Notices notices;
    auto endpoint = Endpoint::Open("Lumivue", false, kAccepted, notices.Sink());
    ASSERT_TRUE(endpoint);
    endpoint->Attach(m_window);
    // Two window lifecycle messages, the first number past kAccepted, and the largest 32-bit
    // number.
    const UINT refused[] = {WM_CREATE, WM_DESTROY, kMessage + 2, 0xFFFFFFFFu};
    for (const UINT message : refused)
        ASSERT_TRUE(PostToWindow(endpoint->Handle(), message, 0, 0x1234));
    ASSERT_TRUE(PostToWindow(endpoint->Handle(), kMessage, 7, 0));

    const auto message = QvTest::NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, kMessage);
    // The refused messages were sent first, so by the time the accepted one arrives all four have
    // been dropped and none waits behind it.
    EXPECT_FALSE(QvTest::WaitingMessage());
    std::vector<std::string> expected;
    for (const UINT number : refused)
        expected.push_back("Endpoint: dropped message " + std::to_string(number) + " of process " +
                           std::to_string(::getpid()) + ", which other processes do not send");
    EXPECT_EQ(notices.Lines(), expected);
}

// A flood of junk fills no log: a few lines a minute, then their count.
TEST_F(EndpointTest, DroppedDatagramsAreReportedAFewTimesAMinuteThenCounted)
{
    // The manual clock, installed for this scope, lets the test move the time on by exactly one
    // minute.
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    Notices notices;
    auto endpoint = Endpoint::Open("VEYRAND", false, kAccepted, notices.Sink());
    ASSERT_TRUE(endpoint);
    endpoint->Attach(m_window);
    const std::byte junk[3] = {};
    // Sends count junk datagrams, then a real message; receiving that message proves the junk
    // before it was handled and reported.
    const auto sendJunk = [&](int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(QvTest::SendDatagram(endpoint->Handle(), junk), 3);
        // Taken after the junk: the junk has been dealt with once it is here.
        ASSERT_TRUE(PostToWindow(endpoint->Handle(), kMessage, 0, 0));
        ASSERT_TRUE(QvTest::NextMessage());
    };
    const std::string line = "Endpoint: dropped a datagram of 3 bytes that is no message";

    // Of the 20 junk datagrams only kLinesPerInterval are reported within the first minute.
    sendJunk(20);
    EXPECT_EQ(notices.Lines(), std::vector<std::string>(QvPlatform::LineLimit::kLinesPerInterval, line));
    clock.Advance(std::chrono::minutes(1));
    sendJunk(1);
    std::vector<std::string> expected(QvPlatform::LineLimit::kLinesPerInterval, line);
    // A minute later the count of the unreported comes first: with 20 sent and 15 unreported, the
    // limit is 5 lines.
    expected.push_back("Endpoint: 15 more dropped datagrams were not reported");
    expected.push_back(line);
    EXPECT_EQ(notices.Lines(), expected);
}

TEST_F(EndpointTest, DropsAndReportsAMessageOfAnotherUser)
{
    Notices notices;
    auto endpoint = Endpoint::Open("VEYRAND", false, kAccepted, notices.Sink());
    ASSERT_TRUE(endpoint);
    endpoint->Attach(m_window);
    // 1024 is one of the accepted numbers, so only the sender's user decides whether this record
    // is delivered.
    const auto bytes = EncodeMessageRecord(MessageRecord{1024, 0, 0, 0});
    const ucred other{::getpid(), 65534, 65534};
    // Attaches credentials naming user 65534; the kernel refuses with EPERM unless the sender runs
    // as root.
    if (QvTest::SendDatagram(endpoint->Handle(), bytes, &other) < 0) {
        ASSERT_EQ(errno, EPERM);
        GTEST_SKIP() << "sending another user's credentials needs root; AcceptsSender covers the rule";
    }
    // The same record with the process's own user, which must be delivered.
    const ucred own{::getpid(), ::geteuid(), ::getegid()};
    ASSERT_EQ(QvTest::SendDatagram(endpoint->Handle(), bytes, &own), static_cast<ssize_t>(bytes.size()));

    const auto message = QvTest::NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, 1024u);
    // The other user's record was sent first, so it was dropped before the own one arrived.
    EXPECT_FALSE(QvTest::WaitingMessage()) << "only the own user's message was posted";
    EXPECT_EQ(notices.Lines(), std::vector<std::string>{"Endpoint: dropped a message of user 65534 (process " +
                                                        std::to_string(::getpid()) + ")"});
}

namespace {

// A socket bound at the path that stays live while the object lives: what a
// running process of the user holds.
class LiveSocket {
public:
    // The socket stays open, so the file at the path counts as a live endpoint until the object is
    // destroyed.
    explicit LiveSocket(const fs::path& path) : m_fd(::socket(AF_UNIX, SOCK_DGRAM, 0))
    {
        const sockaddr_un address = Address(path);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    // Closing leaves the socket file in place; the tests remove or discard it themselves.
    ~LiveSocket() { ::close(m_fd); }
    // Not copyable, so the descriptor is closed exactly once.
    LiveSocket(const LiveSocket&) = delete;
    LiveSocket& operator=(const LiveSocket&) = delete;

private:
    int m_fd;
};

// Builds a handle in the layout the handle test accepts: process id above bit 20, number from bit
// 1, low bit set.
HWND EndpointHandle(std::uint64_t processId, std::uint64_t number)
{
    // For process 1234 and number 1 this is 1234 << 20 = 1293942784, plus 2 and 1, giving
    // 1293942787; numbers below 2^19 keep clear of the process id bits.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>((processId << 20) | (number << 1) | 1));
}

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Only the permission bits, without the file type.
    return st.st_mode & 0777;
}

} // namespace

// Something planted where the runtime folder belongs is refused, and
// nothing uses it: no window is found in it, nothing is posted to it, no
// endpoint is opened in it, and a link's target keeps its mode.
TEST_F(EndpointTest, ARefusedRuntimeFolderIsNeitherUsedNorChanged)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& run, const fs::path& elsewhere)> plant;
        const char* reason;
    };
    // Each case plants something at the runtime folder's path and gives the reason
    // RuntimeFolderRefusal must report for it.
    const Case cases[] = {
        {"a link to a folder of the user",
         [](const fs::path& run, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, run); },
         "it is no folder (a link or a file)"},
        {"a file", [](const fs::path& run, const fs::path&) { QvTest::WriteFile(run, "x"); },
         "it is no folder (a link or a file)"},
        {"a folder of another user",
         [](const fs::path& run, const fs::path& elsewhere) {
             // Moves the user's own folder, with the live socket inside, into place, then gives it
             // to user 65534.
             fs::rename(elsewhere, run);
             ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
         },
         "it belongs to user 65534"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third case needs chown, so without root it is left out.
        if (std::string_view(c.what) == "a folder of another user" && ::geteuid() != 0) continue; // needs root
        QvTest::TempDir home;
        const QvTest::ScopedEnv env("QV_HOME", home.path().string());
        const fs::path elsewhere = home / "elsewhere";
        fs::create_directories(elsewhere / "default");
        ::chmod(elsewhere.c_str(), 0755);
        // A live socket named like an endpoint of process 1234, so any lookup that went through
        // the planted path would find it.
        const LiveSocket planted(elsewhere / "default" / "Lumivue.1234.1");
        c.plant(home / "run", elsewhere);

        EXPECT_EQ(FindWindowA("Lumivue", nullptr), nullptr);
        EXPECT_TRUE(ListEndpoints(Desktop::Default).empty());
        char className[16];
        // The handle names that planted socket, so a failed lookup shows the refused folder was
        // not searched.
        EXPECT_EQ(GetClassNameA(EndpointHandle(1234, 1), className, sizeof className), 0);
        EXPECT_FALSE(PostToWindow(EndpointHandle(1234, 1), kMessage, 0, 0));
        SetLastError(0);
        EXPECT_EQ(Endpoint::Open("Lumivue", true, kAccepted), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        const auto refusal = RuntimeFolderRefusal();
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, (home / "run").string() + ": " + c.reason);
        // After the rename in the third case the folder no longer exists at its old path, so its
        // mode is checked only when it does.
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(ModeOf(elsewhere), 0755u) << "the link's target was changed";
        }
        if (::geteuid() == 0) ::chown((home / "run").c_str(), 0, 0); // so that the folder can go
    }
}

TEST_F(EndpointTest, AFolderOfTheUserThatOthersMayEnterIsMadePrivate)
{
    QvTest::TempDir home;
    const QvTest::ScopedEnv env("QV_HOME", home.path().string());
    fs::create_directories(home / "run" / "default");
    ::chmod((home / "run").c_str(), 0777);
    ::chmod((home / "run" / "default").c_str(), 0775);
    // A folder of the own user is not refused for loose permissions; they are only tightened.
    EXPECT_FALSE(RuntimeFolderRefusal());
    EXPECT_TRUE(Endpoint::Open("Lumivue", false, kAccepted));
    // Opening changes both levels to 0700, the runtime folder and the desktop folder inside it.
    EXPECT_EQ(ModeOf(home / "run"), 0700u);
    EXPECT_EQ(ModeOf(home / "run" / "default"), 0700u);
}

TEST_F(EndpointTest, TheLockIsNeverALinksTarget)
{
    QvTest::TempDir home;
    const QvTest::ScopedEnv env("QV_HOME", home.path().string());
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    // The lock's path inside the runtime folder is a link to a file that does not exist.
    fs::create_symlink(home / "victim", home / "run" / "lock");
    SetLastError(0);
    EXPECT_EQ(Endpoint::Open("Lumivue", false, kAccepted), nullptr);
    // Any error code is accepted; only the failure and the untouched target are required.
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_FALSE(fs::exists(home / "victim")) << "the lock was made at the link's target";
}

// Nothing but a live instance keeps a single instance's name: a file left
// there is replaced as a stale socket is; what cannot be removed blocks it.
TEST_F(EndpointTest, AFileHoldingTheInstanceNameIsReplacedAndAFolderBlocksIt)
{
    // The temporary endpoint closes at once; it only creates the folders.
    ASSERT_TRUE(Endpoint::Open("VEYRAND", false, kAccepted)); // makes the folders
    const fs::path name = fs::path(DesktopFolder(Desktop::Default)) / "Lumivue";
    QvTest::WriteFile(name, "left behind");
    Notices notices;
    auto endpoint = Endpoint::Open("Lumivue", true, kAccepted, notices.Sink());
    ASSERT_TRUE(endpoint) << GetLastError();
    // symlink_status looks at the path itself, so this checks that a socket replaced the file.
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(name)));
    EXPECT_EQ(notices.Lines(), std::vector<std::string>{"Endpoint: removed a file that held the instance name Lumivue"});
    endpoint.reset();

    // A folder at the instance name is not removed as a stale file is.
    fs::create_directory(name);
    SetLastError(0);
    EXPECT_EQ(Endpoint::Open("Lumivue", true, kAccepted), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    fs::remove(name);
}

TEST_F(EndpointTest, EntriesOfAnotherOwnerAreIgnored)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
    ASSERT_TRUE(Endpoint::Open("VEYRAND", false, kAccepted)); // makes the folders
    const fs::path folder = DesktopFolder(Desktop::Default);
    // A live socket of process 4000000, then given to user 65534; lchown changes the socket file
    // itself.
    const LiveSocket foreign(folder / "Lumivue.4000000.1");
    ASSERT_EQ(::lchown((folder / "Lumivue.4000000.1").c_str(), 65534, 65534), 0);
    // A stale socket of another process, given to that same other user.
    MakeStaleSocket(folder / "Lumivue.4000001.1");
    ASSERT_EQ(::lchown((folder / "Lumivue.4000001.1").c_str(), 65534, 65534), 0);

    EXPECT_EQ(FindWindowA("Lumivue", nullptr), nullptr);
    // The live socket of the other user cannot be posted to through its handle.
    EXPECT_FALSE(PostToWindow(EndpointHandle(4000000, 1), kMessage, 0, 0));
    ASSERT_TRUE(Endpoint::Open("Lumivue", false, kAccepted));
    // The cleanup that opening runs removes stale sockets of the own user only, so this file of
    // another owner must still be there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "Lumivue.4000001.1"))) << "another owner's file was removed";
    fs::remove(folder / "Lumivue.4000000.1");
    fs::remove(folder / "Lumivue.4000001.1");
}

TEST(EndpointSender, OnlyTheOwnUserIsAccepted)
{
    const uid_t own = ::geteuid();
    EXPECT_TRUE(AcceptsSender(own));
    // Three values chosen so that none equals the own user id, whatever that id is.
    for (const uid_t other : {own + 1, own == 0 ? 1000u : 0u, 65534u == own ? 65533u : 65534u})
        EXPECT_FALSE(AcceptsSender(other)) << other;
}

TEST(EndpointHandle, TellsEndpointHandlesFromOtherHandles)
{
    EXPECT_FALSE(IsEndpointHandle(nullptr));
    EXPECT_FALSE(IsEndpointHandle(HWND_MESSAGE));
    // Odd, yet refused: a set low bit alone does not make an endpoint handle.
    EXPECT_FALSE(IsEndpointHandle(reinterpret_cast<HWND>(std::uintptr_t{0xFFFF}))); // HWND_BROADCAST
    // An even value, such as the address of an object, is never an endpoint handle.
    EXPECT_FALSE(IsEndpointHandle(reinterpret_cast<HWND>(std::uintptr_t{0x55d0c0de1230})));
    // Process 1234, number 5: 1293942784 + 10 + 1 = 1293942795.
    EXPECT_TRUE(IsEndpointHandle(reinterpret_cast<HWND>((std::uintptr_t{1234} << 20) | (5 << 1) | 1)));
}
