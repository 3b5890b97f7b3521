/*
 * Starts a Python test server from QV_TEST_SERVERS_DIR under python3, handing it a fresh journal
 * file, and takes its port from the first line it prints. Journal and JournalWhere read that file
 * back line by line, with JournalField pulling one quoted or bare value from a line. The
 * destructor stops the server with SIGTERM, waits for it and deletes the journal. RunProgram and
 * MakeTestCertificates build a test CA and certificates with openssl.
 */
#include "servers/LocalServer.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QvTest {
namespace {

// A fresh empty file for a journal.
std::filesystem::path NewJournal()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-journal-XXXXXX").string();
    // mkstemp fills in the XXXXXX and creates the file; only the name is kept, so the server can
    // open it itself.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    return pattern;
}

// The pointers point into the strings of args, so args must outlive the result and must not change
// size; the trailing nullptr ends argv for posix_spawn.
std::vector<char*> ArgumentVector(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

LocalServer::LocalServer(std::string_view script, std::vector<std::string> arguments)
    : m_journal(NewJournal())
{
    std::vector<std::string> args{"/usr/bin/python3", (std::filesystem::path(QV_TEST_SERVERS_DIR) / script).string(),
                                  "--journal", m_journal.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = ArgumentVector(args);

    int pipeEnds[2];
    // On a failed pipe or spawn the constructor returns before m_pid is set.
    if (::pipe(pipeEnds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child holds only the write end as its stdout.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (rc != 0) {
        ::close(pipeEnds[0]);
        return;
    }
    m_pid = pid;
    // The first line is the port; reading it waits exactly until the server listens.
    std::string line;
    char c = 0;
    // Byte by byte up to the newline, so nothing past the port is consumed; for "8443\n" the port
    // is 8443, and for no line atoi("") gives 0.
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(pipeEnds[0]);
    m_port = std::atoi(line.c_str());
}

LocalServer::~LocalServer()
{
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // The error_code overload keeps a missing journal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove(m_journal, ec);
}

std::vector<std::string> LocalServer::Journal() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_journal);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> LocalServer::JournalWhere(std::string_view name, std::string_view value) const
{
    std::vector<std::string> lines;
    for (std::string& line : Journal())
        if (JournalField(line, name) == value) lines.push_back(std::move(line));
    return lines;
}

// The temporary stream empties the file and closes it at the end of the statement.
void LocalServer::ClearJournal() const { std::ofstream(m_journal, std::ios::trunc); }

std::string JournalField(std::string_view line, std::string_view name)
{
    // For the line {"path": "/a", "code": 200}, name "code" gives "200" and name "path" gives
    // "/a"; a missing key gives an empty string.
    const std::string key = "\"" + std::string(name) + "\": ";
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return {};
    at += key.size();
    // Without a following comma or brace the length overflows, and substr takes the rest of the
    // line.
    if (line.substr(at, 1) != "\"") return std::string(line.substr(at, line.find_first_of(",}", at) - at));
    std::string value;
    for (std::size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        // A backslash makes the next character literal, so \" yields a quote inside the value.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

bool RunProgram(const std::vector<std::string>& command)
{
    std::vector<std::string> args = command;
    std::vector<char*> argv = ArgumentVector(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The program is looked up on PATH and its output discarded; success means a normal exit with
    // status 0.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeTestCertificates(const std::filesystem::path& folder)
{
    auto at = [&](const char* name) { return (folder / name).string(); };
    auto signedFor = [&](const char* base, const std::string& names) {
        const std::string ext = at((std::string(base) + ".ext").c_str());
        std::ofstream(ext) << "subjectAltName=" << names << "\n";
        return RunProgram({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
                           at((std::string(base) + ".key").c_str()), "-out", at((std::string(base) + ".csr").c_str()),
                           "-subj", "/CN=" + std::string(base)}) &&
               RunProgram({"openssl", "x509", "-req", "-in", at((std::string(base) + ".csr").c_str()), "-CA",
                           at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial", "-days", "2", "-out",
                           at((std::string(base) + ".pem").c_str()), "-extfile", ext});
    };
    // The CA must exist before signedFor uses ca.pem and ca.key, and && stops at the first failing
    // step.
    return RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("ca.key"), "-out",
                       at("ca.pem"), "-days", "2", "-subj", "/CN=Test CA"}) &&
           signedFor("server", "IP:127.0.0.1,DNS:localhost") && signedFor("other", "DNS:elsewhere.example") &&
           RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("self.key"), "-out",
                       at("self.pem"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1"});
}

} // namespace QvTest
