// Local servers for the transfer tests: a script of tests/servers run under
// /usr/bin/python3 on 127.0.0.1 at a free port, with a journal of the
// requests it saw (one JSON object per line, written before each answer).
// The server is stopped and reaped by the destructor. Used by the tests and
// by the transfer benchmark, so it needs nothing of the test framework.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace QvTest {

class LocalServer {
public:
    // script: a file name in tests/servers; arguments follow "--journal FILE".
    LocalServer(std::string_view script, std::vector<std::string> arguments);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // 0 when the server did not start.
    int Port() const { return m_port; }
    // The journal's lines, oldest first.
    std::vector<std::string> Journal() const;
    // The lines whose text member name has the value (e.g. "method", "HEAD").
    std::vector<std::string> JournalWhere(std::string_view name, std::string_view value) const;
    void ClearJournal() const;

private:
    std::filesystem::path m_journal;
    int m_pid = -1;
    int m_port = 0;
};

// The value of a JSON member of one journal line: the text of a string, the
// digits of a number, "null", or empty when the line has no such member.
std::string JournalField(std::string_view line, std::string_view name);

// Runs a program (looked up in PATH) with the arguments and waits for it;
// true when it ended with 0.
bool RunProgram(const std::vector<std::string>& argv);

// TLS files made with openssl in folder: ca.pem (a CA), server.pem and
// server.key (signed by the CA, for 127.0.0.1 and localhost), other.pem and
// other.key (signed by the CA, for another host name only), self.pem and
// self.key (self-signed for 127.0.0.1). False when openssl failed.
bool MakeTestCertificates(const std::filesystem::path& folder);

} // namespace QvTest
