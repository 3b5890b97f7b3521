// A small http server inside a benchmark's process, for figures that must
// measure the client and not the server: HTTP/1.1 on 127.0.0.1 at a free
// port, GET and HEAD of the files of one folder (Content-Length and
// Last-Modified from the file, 404 for anything else), connections kept
// until the client closes them, each on a thread of its own. A latency
// holds back every answer, as a server across a network would. It counts
// the requests of each method and the connections it accepted.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace QvBench {

class FolderHttpServer {
public:
    FolderHttpServer(std::filesystem::path root, std::chrono::microseconds latency = {})
        : m_root(std::move(root)), m_latency(latency)
    {
        // sin_port stays 0, so bind picks a free port; getsockname then reads back the port it
        // chose.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 128) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the benchmark's http server did not start");
        m_port = ntohs(address.sin_port);
        // Started last, once m_port is set, because Accept runs on this thread from here on.
        m_acceptor = std::thread([this] { Accept(); });
    }
    // Shutdown is ordered: m_stopping is set under the lock that Accept takes after accept4
    // returns, and shutting down the listener wakes that blocked accept4. Shutting down each open
    // connection makes its recv return 0, so its Serve ends through Close.
    ~FolderHttpServer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            ::shutdown(m_listener, SHUT_RDWR);
            // Close also takes m_mutex before it erases, so this set cannot change under the loop.
            for (const int connection : m_open)
                ::shutdown(connection, SHUT_RDWR);
        }
        // Accept can still append to m_connections until it returns, so it is joined before that
        // vector is walked.
        m_acceptor.join();
        ::close(m_listener);
        for (std::thread& connection : m_connections)
            connection.join();
    }
    FolderHttpServer(const FolderHttpServer&) = delete;
    FolderHttpServer& operator=(const FolderHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }
    // The counters are atomics, so they can be read or cleared from the benchmark's thread while
    // connections are being served.
    long Gets() const { return m_gets; }
    long Heads() const { return m_heads; }
    long Connections() const { return m_accepted; }
    void ClearCounts()
    {
        m_gets = 0;
        m_heads = 0;
        m_accepted = 0;
    }

private:
    void Accept()
    {
        for (;;) {
            // Blocks outside the lock, so the destructor can take the lock and shut the listener
            // down meanwhile.
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const std::lock_guard lock(m_mutex);
            if (m_stopping) {
                if (connection >= 0) ::close(connection);
                return;
            }
            // A failed accept is retried unless the server is stopping.
            if (connection < 0) continue;
            // Disables Nagle's delay, so a small answer leaves at once and only the client and
            // m_latency shape the timing.
            const int on = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ++m_accepted;
            m_open.insert(connection);
            // Each connection's thread is kept until the destructor joins it; none is detached.
            m_connections.emplace_back([this, connection] { Serve(connection); });
        }
    }

    // Answers the requests of one connection until the client closes it.
    void Serve(int connection)
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            std::size_t end;
            // Reads until a whole head has arrived; bytes past the blank line, such as a pipelined
            // next request, stay in pending for the next round.
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                // recv gives 0 when the client closes or the destructor shuts the socket down.
                if (got <= 0) return Close(connection);
                pending.append(buffer, static_cast<std::size_t>(got));
            }
            const std::string head = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            // The delay falls on each request, not on each connection.
            if (m_latency.count() > 0) std::this_thread::sleep_for(m_latency);
            const std::string answer = Answer(head);
            if (!SendAll(connection, answer) || Holds(head, "connection: close")) return Close(connection);
        }
    }

    std::string Answer(const std::string& head)
    {
        // For "GET /a.bin?x=1 HTTP/1.1", methodEnd is 3 and targetEnd is 14, so target is
        // "/a.bin?x=1" and, after the query is cut, "/a.bin".
        const std::size_t methodEnd = head.find(' ');
        const std::size_t targetEnd = head.find(' ', methodEnd + 1);
        // A head with no space gives an empty method, which the check below answers with 404.
        const std::string_view method(head.data(), methodEnd == std::string::npos ? 0 : methodEnd);
        std::string target =
            targetEnd == std::string::npos ? std::string() : head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
        target = target.substr(0, target.find('?'));
        const bool get = method == "GET";
        const bool head_ = method == "HEAD";
        // Counted before the checks, so a GET answered with 404 still counts.
        if (get) ++m_gets;
        if (head_) ++m_heads;

        // Drops the leading slash; a name with slashes reaches into subfolders of m_root, and any
        // name holding ".." is refused.
        const std::string name = target.empty() ? std::string() : target.substr(1);
        struct stat status {};
        const std::filesystem::path path = m_root / name;
        if ((!get && !head_) || name.empty() || name.find("..") != std::string::npos ||
            ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        // Content-Length comes from stat, so a HEAD gets the same headers as a GET, just without
        // the body.
        std::string answer = "HTTP/1.1 200 OK\r\nDate: " + HttpTime(std::time(nullptr)) +
                             "\r\nLast-Modified: " + HttpTime(status.st_mtime) +
                             "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(status.st_size) + "\r\n\r\n";
        if (get) {
            std::ifstream file(path, std::ios::binary);
            // The whole file is read into the answer, which SendAll then sends in one go.
            answer.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        return answer;
    }

    // Whether the request's head holds the text, in any case.
    static bool Holds(const std::string& head, std::string_view text)
    {
        std::string lower(head);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return lower.find(text) != std::string::npos;
    }

    // "Sun, 06 Nov 1994 08:49:37 GMT", whatever the locale.
    static std::string HttpTime(std::time_t time)
    {
        static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // gmtime_r gives UTC, and the names come from the tables, so no locale is consulted.
        std::tm parts{};
        ::gmtime_r(&time, &parts);
        char text[64];
        std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                      kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
        return text;
    }

    static bool SendAll(int connection, const std::string& data)
    {
        for (std::size_t sent = 0; sent < data.size();) {
            // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
            // that would end the process.
            const ssize_t put = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        return true;
    }

    // Erasing under the lock keeps the destructor from shutting down a descriptor after it has
    // been closed.
    void Close(int connection)
    {
        const std::lock_guard lock(m_mutex);
        m_open.erase(connection);
        ::close(connection);
    }

    std::filesystem::path m_root;
    std::chrono::microseconds m_latency;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<long> m_gets{0};
    std::atomic<long> m_heads{0};
    std::atomic<long> m_accepted{0};
    // Guards m_stopping, m_open and m_connections, shared between the acceptor, the connection
    // threads and the destructor.
    std::mutex m_mutex;
    bool m_stopping = false;
    std::set<int> m_open;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

} // namespace QvBench
