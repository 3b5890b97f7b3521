// The smart-card watcher over the real PC/SC stack: a pcscd of the test's
// own with the virtual reader driver (vpcd), and the virtual card (vicc)
// that connects to it, so that pulling the card is ending that process.
//
// pcscd 1.9.9 has its socket folder built in (/run/pcscd) and takes no other
// from its environment; only the client library reads PCSCLITE_CSOCK_NAME.
// The daemon therefore runs in a user and mount namespace of its own (as
// root or not) in which /run is a folder of the test: the socket lands at a
// path the test owns, the machine's own daemon is never touched, and several
// test processes run at once. The reader's port (vpcd listens on it and the
// next one, one per slot) is a free pair chosen per daemon.
#include "Lumivue/SmartCardManager.h"
#include "../SmartCardWatcherFixture.h"

#include "support/TestEnvironment.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using QvLumivue::ISmartCardSource;
using QvLumivue::WinSmartCardManager;
namespace fs = std::filesystem;

constexpr auto kBound = std::chrono::seconds(20);
constexpr auto kPollPause = std::chrono::milliseconds(20);
constexpr const char* kReader = "Virtual PCD 00 00";

// Polls until done holds, at most kBound; the pause only spares the CPU.
template <class Done> bool PollUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

// The folder that stands in for /run in the daemon's namespace. The client
// library reads the socket's name once per process, so every daemon of this
// process serves at the same path, one after the other.
const fs::path& RunFolder()
{
    static const fs::path folder = [] {
        const fs::path run = QvTest::Home() / "pcscd-run";
        fs::create_directories(run);
        ::setenv("PCSCLITE_CSOCK_NAME", (run / "pcscd" / "pcscd.comm").c_str(), 1);
        return run;
    }();
    return folder;
}

bool Bindable(int port, in_addr_t address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(address);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    return bound;
}

// A port whose successor is free too (vpcd listens on every address).
int FreePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        const bool named = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                           ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0;
        ::close(fd);
        const int port = named ? ntohs(at.sin_port) : 0;
        if (port > 0 && port < 65535 && Bindable(port, INADDR_ANY) && Bindable(port + 1, INADDR_ANY)) return port;
    }
    return 0;
}

// Starts a program with its output in a file; the pid, or -1.
pid_t Spawn(std::vector<std::string> args, const fs::path& output, const std::vector<std::string>& extraEnvironment = {})
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Stop(pid_t& pid)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// False once the process has ended; an ended one is reaped and forgotten.
bool Running(pid_t& pid)
{
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, WNOHANG) != 0) pid = -1;
    return pid > 0;
}

// The readers' states as the program's own PC/SC source reports them now,
// on a context of its own; empty when the daemon does not answer.
std::vector<ISmartCardSource::ReaderState> CurrentStates()
{
    auto source = QvLumivue::MakePcscSmartCardSource();
    if (source->EstablishContext() != ISmartCardSource::kSuccess) return {};
    std::uint32_t size = 0;
    if (source->ListReaders(nullptr, size) != ISmartCardSource::kSuccess) return {};
    std::string names(size, '\0');
    if (source->ListReaders(names.data(), size) != ISmartCardSource::kSuccess) return {};
    std::vector<ISmartCardSource::ReaderState> states;
    for (std::size_t at = 0; at < names.size() && names[at] != '\0'; at = names.find('\0', at) + 1)
        states.push_back({names.c_str() + at, ISmartCardSource::kStateUnaware, 0});
    // Unaware of any state, the wait answers at once.
    if (source->GetStatusChange(0, states) != ISmartCardSource::kSuccess) return {};
    return states;
}

bool CardIn(const std::vector<ISmartCardSource::ReaderState>& states, bool present)
{
    for (const auto& state : states)
        if (state.reader == kReader)
            return (state.eventState & (present ? ISmartCardSource::kStatePresent : ISmartCardSource::kStateEmpty)) != 0;
    return false;
}

// A pcscd of the test's own in the foreground, with the virtual reader or
// with none.
class PrivatePcscd {
public:
    explicit PrivatePcscd(bool withReader) : m_port(withReader ? FreePortPair() : 0)
    {
        const fs::path config = m_folder / "reader.conf";
        std::string text;
        if (withReader) {
            char channel[16];
            std::snprintf(channel, sizeof channel, "0x%X", m_port);
            text = std::string("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:") + channel +
                   "\nLIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID " + channel + "\n";
        }
        QvTest::WriteFile(config, text);
        // The mount is made inside the namespace, before pcscd replaces the
        // shell (same process, so the test's signal reaches the daemon).
        m_pid = Spawn({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                       "mount --bind \"$0\" /run && exec /usr/sbin/pcscd --foreground --debug --config \"$1\"",
                       RunFolder().string(), config.string()},
                      Output());
    }
    ~PrivatePcscd() { Stop(m_pid); }
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    // Waits until the daemon answers (with a reader list when it has one);
    // false when it ended or did not answer in time.
    bool Ready()
    {
        return PollUntil([&] {
                   if (!Running(m_pid)) return true;
                   if (m_port == 0) {
                       auto probe = QvLumivue::MakePcscSmartCardSource();
                       return probe->EstablishContext() == ISmartCardSource::kSuccess;
                   }
                   return !CurrentStates().empty();
               }) &&
               Running(m_pid);
    }
    // Namespaces are refused where the kernel or a container forbids them.
    bool RefusedNamespace() const { return OutputText().rfind("unshare:", 0) == 0; }

    int Port() const { return m_port; }
    fs::path Output() const { return m_folder / "pcscd.out"; }
    std::string OutputText() const { return QvTest::ReadFile(Output()); }
    // The status-change waits the daemon has seen begin and end so far. The
    // client library announces every wait, also one that answers at once,
    // and ends it with a stop.
    struct Waits {
        std::size_t begun = 0;
        std::size_t ended = 0;
    };
    Waits WaitsSeen() const
    {
        const std::string text = OutputText();
        auto count = [&](const std::string& command) {
            const std::string line = "Received command: " + command + " ";
            std::size_t found = 0;
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
            return found;
        };
        return {count("CMD_WAIT_READER_STATE_CHANGE"), count("CMD_STOP_WAITING_READER_STATE_CHANGE")};
    }
    // True once the one client since before has ended its first wait (which
    // learns the states and answers at once) and is in its second.
    bool InSecondWait(const Waits& before) const
    {
        const Waits now = WaitsSeen();
        const std::size_t begun = now.begun - before.begun, ended = now.ended - before.ended;
        return begun == 2 && ended == 1;
    }

private:
    QvTest::TempDir m_folder;
    int m_port;
    pid_t m_pid = -1;
};

// The virtual card in the virtual reader: inserted by starting vicc, pulled
// by ending it. Debian 12's vicc finds neither its own package (installed
// below site-packages/virtualsmartcard) nor its cipher module under the name
// it imports (python3-pycryptodome installs Cryptodome, vicc imports Crypto);
// both are put on the interpreter's path here.
class VirtualCard {
public:
    VirtualCard(int port, const fs::path& output)
    {
        const fs::path shim = m_folder / "modules";
        fs::create_directories(shim);
        std::error_code ec;
        fs::create_directory_symlink("/usr/lib/python3/dist-packages/Cryptodome", shim / "Crypto", ec);
        m_pid = Spawn({"/usr/bin/python3", "/usr/bin/vicc", "--hostname", "127.0.0.1", "--port", std::to_string(port)},
                      output, {"PYTHONPATH=/usr/lib/python3/site-packages/virtualsmartcard:" + shim.string()});
    }
    ~VirtualCard() { Pull(); }
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

    void Pull() { Stop(m_pid); }

private:
    QvTest::TempDir m_folder;
    pid_t m_pid = -1;
};

class SmartCardReaders : public QvLumivueTest::SmartCardWatcherTest {
protected:
    void SetUp() override
    {
        SmartCardWatcherTest::SetUp();
        RunFolder();
    }

    // Starts the daemon; false (with the test failed or skipped) when it
    // does not serve.
    bool StartDaemon(bool withReader)
    {
        m_daemon = std::make_unique<PrivatePcscd>(withReader);
        if (m_daemon->Ready()) return true;
        if (m_daemon->RefusedNamespace())
            ADD_FAILURE() << "no user and mount namespace for a private pcscd here:\n" << m_daemon->OutputText();
        else
            ADD_FAILURE() << "pcscd did not serve:\n" << m_daemon->OutputText();
        return false;
    }

    bool InsertCard()
    {
        m_card = std::make_unique<VirtualCard>(m_daemon->Port(), m_dir / "vicc.out");
        const bool in = PollUntil([] { return CardIn(CurrentStates(), true); });
        if (!in) ADD_FAILURE() << "the virtual card did not arrive:\n" << QvTest::ReadFile(m_dir / "vicc.out");
        return in;
    }

    std::unique_ptr<PrivatePcscd> m_daemon;
    std::unique_ptr<VirtualCard> m_card;
};

TEST_F(SmartCardReaders, ACardPresentAtTheStartClosesNothingAndPullingItClosesOnce)
{
    ASSERT_TRUE(StartDaemon(true));
    ASSERT_TRUE(InsertCard());
    const PrivatePcscd::Waits before = m_daemon->WaitsSeen();

    auto manager = std::make_unique<WinSmartCardManager>(m_window);
    ASSERT_TRUE(manager->IsWatching());
    // Once the watcher waits for a change, it has learnt the present card
    // and let it pass.
    ASSERT_TRUE(PollUntil([&] { return m_daemon->InSecondWait(before); })) << m_daemon->OutputText();
    EXPECT_EQ(Closes(), 0);

    m_card->Pull();
    ASSERT_TRUE(PollUntil([&] { return Closes() > 0; })) << Log();
    manager.reset();
    EXPECT_EQ(Closes(), 1);
    EXPECT_TRUE(CardIn(CurrentStates(), false));

    const std::string log = Log();
    EXPECT_NE(log.find(std::string("WinSmartCardManager::PrintReaderStates: Name: ") + kReader), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Thread ends"), std::string::npos) << "the close ends the thread without a line\n" << log;
}

TEST_F(SmartCardReaders, DestructionInTheMiddleOfTheWaitEndsTheThread)
{
    ASSERT_TRUE(StartDaemon(true));
    const PrivatePcscd::Waits before = m_daemon->WaitsSeen();
    auto manager = std::make_unique<WinSmartCardManager>(m_window);
    ASSERT_TRUE(manager->IsWatching());
    ASSERT_TRUE(PollUntil([&] { return m_daemon->InSecondWait(before); })) << m_daemon->OutputText();

    manager.reset(); // returns once the cancelled thread has ended
    EXPECT_EQ(Closes(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:SCardGetStatusChangeW failed with errorcode 80100002"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:Thread ends"), std::string::npos) << log;
}

TEST_F(SmartCardReaders, ADaemonWithoutReadersStartsNoThread)
{
    ASSERT_TRUE(StartDaemon(false));
    auto manager = std::make_unique<WinSmartCardManager>(m_window);
    EXPECT_FALSE(manager->IsWatching());
    manager.reset();
    const std::string log = Log();
    EXPECT_NE(log.find("WinSmartCardManager::WinSmartCardManager:SCardListReaders failed to read buffer size with "
                       "errorcode 8010002E"),
              std::string::npos)
        << log;
}

// The same socket path after the daemon has gone: the machine without the
// smart-card service.
TEST_F(SmartCardReaders, WithoutTheDaemonTheContextFailsAndNoThreadStarts)
{
    ASSERT_TRUE(StartDaemon(true));
    m_daemon.reset();
    ASSERT_FALSE(fs::exists(RunFolder() / "pcscd" / "pcscd.comm")) << "the daemon removes its socket as it ends";

    auto manager = std::make_unique<WinSmartCardManager>(m_window);
    EXPECT_FALSE(manager->IsWatching());
    manager.reset();
    EXPECT_EQ(Closes(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("WinSmartCardManager::WinSmartCardManager:SCardEstablishContext failed with errorcode 8010001D"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Thread starts"), std::string::npos) << log;
}

} // namespace
