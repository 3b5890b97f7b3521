// Messages between this test process and a peer process started from
// peer/IpcPeer.cpp.
#include "Platform/Ipc/Endpoint.h"

#include "support/IpcWindows.h"
#include "support/PeerProcess.h"
#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace QvPlatform::Ipc;
using QvTest::PeerProcess;

namespace {

// What this process's endpoints take from the peer.
constexpr UINT kAccepted[] = {1038, 1056};

// Each test gets its own receiver window; TearDown destroys it and then calls
// QvTest::WaitingMessage until it reports none, so nothing still queued from one test reaches the
// next.
class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override { m_window = QvTest::CreateReceiverWindow(); }
    void TearDown() override
    {
        DestroyWindow(m_window);
        while (QvTest::WaitingMessage()) {
        }
    }

    // Set in SetUp; of these tests only AMessagePostedByThePeerReachesThisWindow attaches an
    // endpoint to it.
    HWND m_window = nullptr;
};

// Socket files sit in the desktop's folder, and the match is a plain substring test: a process
// with pid 4120 counts as having a socket when any file name there contains ".4120.".
bool HasSocketOfProcess(Desktop desktop, pid_t pid)
{
    const std::string mark = "." + std::to_string(pid) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(DesktopFolder(desktop)))
        if (entry.path().filename().string().find(mark) != std::string::npos) return true;
    return false;
}

} // namespace

TEST_F(TwoProcesses, AMessagePostedHereIsDispatchedInThePeer)
{
    PeerProcess peer(QV_IPC_PEER, {"listen", "default", "Lumivue"});
    // HandleLine takes the handle from the peer's "ready" line, and it must be the same window
    // that FindWindowA finds by the class the peer was given.
    const HWND handle = QvTest::HandleLine(peer, "ready");
    ASSERT_EQ(FindWindowA("Lumivue", nullptr), handle);

    // The peer prints wParam as unsigned decimal, so the 48-bit 0x123456789ABC comes back as
    // 20015998343868, which shows that the full value crossed to the other process.
    ASSERT_TRUE(PostToWindow(handle, 1048, static_cast<WPARAM>(0x123456789ABCull), 2));
    // An lParam of -1 must come back signed, as "-1".
    ASSERT_TRUE(PostToWindow(handle, 1038, 0, -1));
    EXPECT_EQ(peer.ReadLine(), "msg 1048 20015998343868 2");
    EXPECT_EQ(peer.ReadLine(), "msg 1038 0 -1");
    // Closing the peer's stdin ends its listen loop, so it exits with 0; after that normal end its
    // socket must be gone.
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_FALSE(HasSocketOfProcess(Desktop::Default, peer.Pid())) << "a peer that ends removes its socket";
}

// The peer's window takes 1038, 1048 and 1056 from other processes: a slide
// pointer (1041) or the window's end (WM_DESTROY) sent from here is dropped
// there and reported, and what follows still arrives.
TEST_F(TwoProcesses, ThePeerTakesOnlyTheMessagesItAccepts)
{
    PeerProcess peer(QV_IPC_PEER, {"listen", "default", "Lumivue"});
    const HWND handle = QvTest::HandleLine(peer, "ready");
    ASSERT_TRUE(PostToWindow(handle, 1041, 0, 0x41414141));
    ASSERT_TRUE(PostToWindow(handle, WM_DESTROY, 0, 0));
    ASSERT_TRUE(PostToWindow(handle, 1038, 0, 0));
    // Each notice names the sender's pid, so the expected text is built from this process's own
    // pid: for pid 812 it reads "... of process 812, which other processes do not send".
    const std::string from = " of process " + std::to_string(::getpid()) + ", which other processes do not send";
    EXPECT_EQ(peer.ReadLine(), "notice Endpoint: dropped message 1041" + from);
    EXPECT_EQ(peer.ReadLine(), "notice Endpoint: dropped message 2" + from);
    EXPECT_EQ(peer.ReadLine(), "msg 1038 0 0");
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(TwoProcesses, AMessagePostedByThePeerReachesThisWindow)
{
    // This time the process itself receives: the flag false is the one the peer sets with
    // "single", and only 1038 and 1056 are accepted here.
    auto endpoint = Endpoint::Open("VEYRAND", false, kAccepted);
    ASSERT_TRUE(endpoint);
    endpoint->Attach(m_window);
    // The handle goes to the peer as a decimal number, the form that its post command reads with
    // strtoull.
    const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(endpoint->Handle()));

    PeerProcess peer(QV_IPC_PEER, {"post", handle, "1056", "1", "0"});
    // Exit code 0 means the peer's post succeeded; the message must then show up at m_window, the
    // window given to Attach, with 1056 and wParam 1 as posted.
    ASSERT_EQ(peer.Wait(), 0);
    const auto message = QvTest::NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->hwnd, m_window);
    EXPECT_EQ(message->message, 1056u);
    EXPECT_EQ(message->wParam, 1u);
}

TEST_F(TwoProcesses, ThePeersDesktopIsSearchedOnlyWhenAsked)
{
    // The peer listens on the screen-saver desktop, so FindWindowA from this process finds
    // nothing, and ListEndpoints for that desktop must list only the peer's endpoint, with its
    // handle and pid.
    PeerProcess peer(QV_IPC_PEER, {"listen", "screen-saver", "WindowsScreenSaverClass"});
    const HWND handle = QvTest::HandleLine(peer, "ready");
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", nullptr), nullptr) << "this process is on the default desktop";
    const auto entries = ListEndpoints(Desktop::ScreenSaver);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].handle, handle);
    EXPECT_EQ(entries[0].processId, static_cast<DWORD>(peer.Pid()));
}

TEST_F(TwoProcesses, OfSeveralInstancesStartedAtOnceExactlyOneGoesOn)
{
    std::vector<std::unique_ptr<PeerProcess>> peers;
    // Six peers start together, all asking to be the single instance of "Lumivue"; each one that
    // loses prints "busy" with its error and exits with 3.
    for (int i = 0; i < 6; ++i)
        peers.push_back(std::make_unique<PeerProcess>(
            QV_IPC_PEER, std::vector<std::string>{"listen", "default", "Lumivue", "single"}));
    int running = 0;
    for (auto& peer : peers) {
        const std::string line = peer->ReadLine();
        // rfind from position 0 checks only a prefix, so this holds for a line that starts with
        // "ready ".
        if (line.rfind("ready ", 0) == 0) {
            ++running;
        } else {
            EXPECT_EQ(line, "busy 183"); // ERROR_ALREADY_EXISTS
            EXPECT_EQ(peer->Wait(), 3);
        }
    }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(ListEndpoints(Desktop::Default).size(), 1u);
}

TEST_F(TwoProcesses, AKilledInstanceIsTakenOverByTheNextStart)
{
    PeerProcess peer(QV_IPC_PEER, {"listen", "default", "Lumivue", "single"});
    const HWND stale = QvTest::HandleLine(peer, "ready");
    // While the single-instance peer holds "Lumivue", opening it here must fail with
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(Endpoint::Open("Lumivue", true, kAccepted), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // After SIGKILL, Wait reports 128 + SIGKILL (137). The socket file stays behind, but the
    // window is gone, so a post to the old handle fails with ERROR_INVALID_WINDOW_HANDLE.
    peer.Kill(SIGKILL);
    ASSERT_EQ(peer.Wait(), 128 + SIGKILL);
    ASSERT_TRUE(HasSocketOfProcess(Desktop::Default, peer.Pid())) << "a killed process leaves its socket";
    EXPECT_EQ(FindWindowA("Lumivue", nullptr), nullptr);
    EXPECT_FALSE(PostToWindow(stale, 1038, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // The next single-instance open succeeds despite the socket left behind and removes it;
    // FindWindowA then finds the new endpoint's handle.
    auto next = Endpoint::Open("Lumivue", true, kAccepted);
    ASSERT_TRUE(next) << GetLastError();
    EXPECT_FALSE(HasSocketOfProcess(Desktop::Default, peer.Pid()));
    EXPECT_EQ(FindWindowA("Lumivue", nullptr), next->Handle());
}
